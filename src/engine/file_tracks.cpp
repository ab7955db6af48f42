// MP4File: giving a track its place in the file. The per-track setters,
// creating an empty track (trak skeleton, id, handler, media time scale, data
// reference, track object), id allocation, the track reference tables, the
// initial object descriptor and the object-descriptor track, the MPEG-4
// systems tracks, and deleting a track.
//
// The trak-id list holds one id per "moov.trak" in the order of those boxes;
// every operation here that adds or removes a trak keeps it in step, so that
// a track's position in the list is its trak's index in "moov.trak[%u]".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "src/descriptor/descriptor.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/engine/track.h"
#include "src/rtp/hint.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/utilities.h"

namespace mp4::impl {

// ---- Per-track setters ------------------------------------------------------------------------

void MP4File::SetTrackIntegerValue(uint32_t trackId, const char* name, uint64_t value)
{
    // Like the three setters below, this only joins the track id and a name relative to the trak,
    // such as "tkhd.flags", into a file-wide path. The file's own setter for that kind of value
    // does the lookup and the store.
    SetIntegerProperty(MakeTrackName(trackId, name), value);
}

void MP4File::SetTrackFloatValue(uint32_t trackId, const char* name, float value)
{
    SetFloatProperty(MakeTrackName(trackId, name), value);
}

void MP4File::SetTrackStringValue(uint32_t trackId, const char* name, const char* value)
{
    SetStringProperty(MakeTrackName(trackId, name), value);
}

void MP4File::SetTrackBytesValue(uint32_t trackId, const char* name, const uint8_t* pValue, uint32_t valueSize)
{
    SetBytesProperty(MakeTrackName(trackId, name), pValue, valueSize);
}

// ---- Creating a track ---------------------------------------------------------------------------

uint32_t MP4File::AddTrack(const char* type, uint32_t timeScale)
{
    // Both checks stand ahead of the id allocation, because AllocTrackId may already move the
    // counter in "mvhd".
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    ASSERT(type);

    // The id comes first: when every id is taken nothing has been added.
    uint32_t trackId = AllocTrackId();

    MP4Atom* pMoovAtom = FindAtom("moov");
    // The insert index equals the present child count, so the new trak goes behind whatever "moov"
    // already holds: with 4 children it becomes child 4, counted from zero.
    MP4Atom* pTrakAtom = InsertChildAtom(pMoovAtom, "trak", pMoovAtom ? pMoovAtom->GetNumberOfChildAtoms() : 0);
    ASSERT(pTrakAtom);
    ListTrak(trackId, pTrakAtom);  // the movie's last trak, as it is the list's

    MP4Property* pInteger32Property = nullptr;
    pTrakAtom->FindProperty("trak.tkhd.trackId", &pInteger32Property);
    ASSERT(pInteger32Property);
    static_cast<MP4IntegerProperty*>(pInteger32Property)->SetValue(trackId);

    // The canonical form serves both the handler field and the "hint" comparison further down, so
    // the field written and the class of track object built come from the same text.
    const char* normType = MP4CanonicalTrackType(type);
    if (std::strlen(normType) > 4)
        globalLog.printWarning("%s: \"%s\": type truncated to four characters", "AddTrack", GetLogName());

    MP4Property* pStringProperty = nullptr;
    pTrakAtom->FindProperty("trak.mdia.hdlr.handlerType", &pStringProperty);
    ASSERT(pStringProperty);
    static_cast<MP4StringProperty*>(pStringProperty)->SetValue(normType);

    // Cleared so that the assert below tests this lookup. Left as it was, a failed search would
    // leave the trackId property here and the time scale would overwrite the id.
    pInteger32Property = nullptr;
    pTrakAtom->FindProperty("trak.mdia.mdhd.timeScale", &pInteger32Property);
    ASSERT(pInteger32Property);
    // A time scale of 0 is replaced: AddTrack(type, 0) stores 1000, AddTrack(type, 48000) stores
    // 48000.
    static_cast<MP4IntegerProperty*>(pInteger32Property)->SetValue(timeScale ? timeScale : 1000);

    // The track binds its fields at construction, so the id, handler and
    // time scale above are in place first. A "hint" track gets the RTP hint
    // track object.
    bool isHint = std::strcmp(normType, "hint") == 0;
    MP4Track* pTrack = isHint ? new MP4RtpHintTrack(*this, *pTrakAtom) : new MP4Track(*this, *pTrakAtom);
    // The track list takes ownership here; DeleteTrack is where the object leaves it again and is
    // deleted.
    ListTrack(pTrack);

    // In the ISO base media format bit 0 of the track header flags marks the track as enabled. A
    // hint track does not get it here.
    if (!isHint)
        SetTrackIntegerValue(trackId, "tkhd.flags", 1);

    // The null URL gives the new track one data reference entry without a location. It comes after
    // both lists are filled, because the entry is looked up by track id.
    AddDataReference(trackId, nullptr);
    return trackId;
}

// Takes the counter in "mvhd" if it is usable, else the lowest free id. With the counter at 5 and
// id 5 free it returns 5 and stores 6; with id 5 taken it scans from 1 and leaves the counter
// alone. The id is not reserved here: it counts as used once the caller has listed the trak.
uint32_t MP4File::AllocTrackId()
{
    // An id is taken when any trak names it: also a trak whose track object
    // could not be built, so that no two traks ever share an id.
    auto used = [this](uint32_t id) { return m_trakIndexById.count(id) || m_trackIndexById.count(id); };

    uint64_t nextTrackId = GetIntegerProperty("moov.mvhd.nextTrackId");
    // The range is tested on the 64-bit value before it is narrowed. After id 65535 has been
    // handed out the counter stands at 65536, fails this test and sends later calls to the scan.
    if (nextTrackId >= 1 && nextTrackId <= 0xFFFF && !used(uint32_t(nextTrackId))) {
        SetIntegerProperty("moov.mvhd.nextTrackId", nextTrackId + 1);
        return uint32_t(nextTrackId);
    }
    // The scan covers the same range of 1 to 65535, so the exception below is reached when not one
    // of those ids is free.
    for (uint32_t id = 1; id <= 0xFFFF; id++)
        if (!used(id))
            return id;
    THROW_EXCEPTION("too many existing tracks");
}

// Appends one "url " entry to the track's data reference box and keeps the box's entry count in
// step, since the count is a field apart from the child boxes.
void MP4File::AddDataReference(uint32_t trackId, const char* url)
{
    MP4Atom* pDrefAtom = FindTrackAtom(trackId, "mdia.minf.dinf.dref");
    ASSERT(pDrefAtom);
    MP4Property* pCountProperty = nullptr;
    pDrefAtom->FindProperty("dref.entryCount", &pCountProperty);
    ASSERT(pCountProperty);
    AdjustCount(pCountProperty, 1);

    MP4Atom* pUrlAtom = InsertChildAtom(pDrefAtom, "url ", pDrefAtom->GetNumberOfChildAtoms());
    // A null and an empty URL are treated alike. Bit 0 of the flags says that the media lies in
    // this same file, so no location is written; the other flag bits are kept.
    if (!url || !*url) {
        pUrlAtom->AssignFlags(pUrlAtom->CurrentFlags() | 1);
    } else {
        // An entry with a location must not claim that the media is in this file, so bit 0 is
        // cleared before the text is set.
        pUrlAtom->AssignFlags(pUrlAtom->CurrentFlags() & ~uint32_t(1));
        MP4Property* pUrlProperty = nullptr;
        pUrlAtom->FindProperty("url .location", &pUrlProperty);
        ASSERT(pUrlProperty);
        static_cast<MP4StringProperty*>(pUrlProperty)->SetValue(url);
    }
}

// ---- The initial object descriptor and the object-descriptor track ----------------------------------

void MP4File::AddTrackToIod(uint32_t trackId)
{
    MP4Property* pDescriptorProperty = nullptr;
    FindProperty("moov.iods.esIds", &pDescriptorProperty);
    ASSERT(pDescriptorProperty);
    // The cast below relies on this kind check. AddDescriptor in turn asserts that tag 0x0E lies
    // within the tag range of the list.
    ASSERT(pDescriptorProperty->GetType() == DescriptorProperty);

    MP4Descriptor* pDescriptor = static_cast<MP4DescriptorProperty*>(pDescriptorProperty)->AddDescriptor(0x0E);
    ASSERT(pDescriptor);
    MP4Property* pIdProperty = nullptr;
    pDescriptor->FindProperty("id", &pIdProperty);
    ASSERT(pIdProperty);
    static_cast<MP4IntegerProperty*>(pIdProperty)->SetValue(trackId);
}

// Adding asserts that the list exists, but removing accepts a movie without one and returns. It
// deletes the first entry that carries the id and then stops.
void MP4File::RemoveTrackFromIod(uint32_t trackId)
{
    MP4Property* pProperty = nullptr;
    if (!FindProperty("moov.iods.esIds", &pProperty) || !pProperty || pProperty->GetType() != DescriptorProperty)
        return;
    MP4DescriptorProperty* pDescriptorProperty = static_cast<MP4DescriptorProperty*>(pProperty);

    for (uint32_t i = 0; i < pDescriptorProperty->GetCount(); i++) {
        char name[32];
        // The list resolves an indexed path itself: i = 2 asks for "esIds[2].id". The longest such
        // name has 20 characters, so the buffer holds it.
        std::snprintf(name, sizeof(name), "esIds[%u].id", i);
        MP4Property* pIdProperty = nullptr;
        // An entry without an integer id cannot match and is passed over, which also keeps the
        // cast below valid.
        if (!pDescriptorProperty->FindProperty(name, &pIdProperty) || !pIdProperty || !IsIntegerKind(pIdProperty))
            continue;
        if (static_cast<MP4IntegerProperty*>(pIdProperty)->GetValue() == trackId) {
            pDescriptorProperty->RemoveDescriptor(i);
            return;
        }
    }
}

void MP4File::AddTrackToOdTrack(uint32_t trackId)
{
    if (!m_odTrackId)
        return;
    // The entry is added only if the "mpod" table can be found, which is why AddODTrack creates
    // that table as soon as the track exists.
    AddTrackReferenceEntry(MakeTrackName(m_odTrackId, "tref.mpod"), trackId);
}

void MP4File::RemoveTrackFromOdTrack(uint32_t trackId)
{
    if (!m_odTrackId)
        return;
    RemoveTrackReferenceEntry(MakeTrackName(m_odTrackId, "tref.mpod"), trackId);
}

// ---- Track reference tables --------------------------------------------------------------------------

void MP4File::FindTrackReferenceProperties(const char* refPath, MP4Property** ppCountProperty,
                                           MP4Property** ppTrackIdProperty)
{
    // Each result is set on its own and stays null if its field is absent or not an integer, so
    // callers must test the ones they use. A refPath ending in "tref.mpod" is searched as
    // "tref.mpod.entryCount" and "tref.mpod.entries.trackId".
    char propName[1024];

    *ppCountProperty = nullptr;
    *ppTrackIdProperty = nullptr;
    if (!refPath)
        return;
    std::snprintf(propName, sizeof(propName), "%s.%s", refPath, "entryCount");
    MP4Property* pProperty = nullptr;
    if (FindProperty(propName, &pProperty) && pProperty && IsIntegerKind(pProperty))
        *ppCountProperty = pProperty;

    std::snprintf(propName, sizeof(propName), "%s.%s", refPath, "entries.trackId");
    pProperty = nullptr;
    if (FindProperty(propName, &pProperty) && pProperty && IsIntegerKind(pProperty))
        *ppTrackIdProperty = pProperty;
}

// Appends a row without looking for an existing one, so adding the same id twice gives two rows.
// Without the table nothing happens and no error is raised.
void MP4File::AddTrackReferenceEntry(const char* refPath, uint32_t refTrackId)
{
    MP4Property* pCountProperty;
    MP4Property* pTrackIdProperty;
    FindTrackReferenceProperties(refPath, &pCountProperty, &pTrackIdProperty);
    if (!pCountProperty || !pTrackIdProperty)
        return;
    MP4IntegerProperty* pIds = static_cast<MP4IntegerProperty*>(pTrackIdProperty);
    // The id column and the count are separate properties: a row inserted without the count change
    // would make the table's Write fail on the mismatch.
    pIds->InsertValue(refTrackId, pIds->GetCount());
    AdjustCount(pCountProperty, 1);
}

void MP4File::RemoveTrackReferenceEntry(const char* refPath, uint32_t refTrackId)
{
    MP4Property* pCountProperty;
    MP4Property* pTrackIdProperty;
    FindTrackReferenceProperties(refPath, &pCountProperty, &pTrackIdProperty);
    if (!pCountProperty || !pTrackIdProperty)
        return;
    MP4IntegerProperty* pIds = static_cast<MP4IntegerProperty*>(pTrackIdProperty);
    // Every entry is examined, also the one that moves into a removed place.
    for (uint32_t i = 0; i < pIds->GetCount();) {
        if (pIds->GetValue(i) == refTrackId) {
            // The index stays put after a deletion. Removing 5 from 3, 5, 5, 7 deletes at index 1
            // twice, then steps over 7, and the count goes from 4 to 2.
            pIds->DeleteValue(i);
            AdjustCount(pCountProperty, -1);
        } else {
            i++;
        }
    }
}

// Returns the position counted from one, leaving 0 for "not found". In a table with ids 4 and 9,
// asking for 9 gives 2.
uint32_t MP4File::FindTrackReferenceEntry(const char* refPath, uint32_t refTrackId)
{
    MP4Property* pCountProperty;
    MP4Property* pTrackIdProperty;
    FindTrackReferenceProperties(refPath, &pCountProperty, &pTrackIdProperty);
    if (!pTrackIdProperty)
        return 0;
    MP4IntegerProperty* pIds = static_cast<MP4IntegerProperty*>(pTrackIdProperty);
    for (uint32_t i = 0; i < pIds->GetCount(); i++)
        if (pIds->GetValue(i) == refTrackId)
            return i + 1;
    return 0;
}

void MP4File::LinkTrackReference(const char* refName, uint32_t refTrackId, uint32_t trackId)
{
    // The boxes named by refName go under the trak of trackId, the track that refers; refTrackId
    // is the track referred to. They must exist first, because the entry call below does nothing
    // when it finds no table.
    MP4Atom* pTrakAtom = FindTrackAtom(trackId, nullptr);
    AddDescendantAtoms(pTrakAtom, refName);
    AddTrackReferenceEntry(MakeTrackName(trackId, refName), refTrackId);
}

void MP4File::RemoveAllTrackReferences(const char* refName, uint32_t trackId)
{
    // Id 0 stands for no track and is ignored, as is a track without this kind of reference.
    if (!trackId)
        return;
    MP4Atom* pRefAtom = FindTrackAtom(trackId, refName);
    if (!pRefAtom)
        return;
    // Only a reference box: a name that reaches the trak itself or another
    // box of it takes nothing away.
    MP4Atom* pTrefAtom = pRefAtom->GetParentAtom();
    if (!pTrefAtom || std::strcmp(pTrefAtom->GetType(), "tref") != 0)
        return;
    // Only this reference type goes: the track's other references (its
    // fallback or object-descriptor references, say) are kept. A "tref" left
    // without any reference goes with it.
    DestroyChildAtom(pTrefAtom, pRefAtom);
    // The trak is taken from the "tref" while that box still exists. The child count is read after
    // the removal, so 0 means that the last reference type has just gone.
    MP4Atom* pTrakAtom = pTrefAtom->GetParentAtom();
    if (pTrakAtom && pTrefAtom->GetNumberOfChildAtoms() == 0)
        DestroyChildAtom(pTrakAtom, pTrefAtom);
}

// ---- MPEG-4 systems tracks -----------------------------------------------------------------------------

uint8_t MP4File::GetSystemsStreamType(const char* type)
{
    // The comparison is exact, so the type must already be in canonical form: "sdsm" gives 0x03. A
    // null type or one not listed falls through to 0x20.
    static const struct {
        const char* type;
        uint8_t streamType;
    } kStreamTypes[] = {
        {"odsm", 0x01}, {"crsm", 0x02}, {"sdsm", 0x03}, {"m7sm", 0x06}, {"ipsm", 0x07}, {"ocsm", 0x08}, {"mjsm", 0x09},
    };
    if (type)
        for (const auto& entry : kStreamTypes)
            if (std::strcmp(type, entry.type) == 0)
                return entry.streamType;
    return 0x20;
}

uint32_t MP4File::AddMpeg4SystemsTrack(const char* type, uint32_t timeScale)
{
    const char* normType = MP4CanonicalTrackType(type);
    uint32_t trackId = AddTrack(normType, timeScale);

    // Index 0 puts the media header ahead of the boxes that the trak skeleton already placed in
    // "minf".
    InsertChildAtom(FindTrackAtom(trackId, "mdia.minf"), "nmhd", 0);
    AddChildAtom(MakeTrackName(trackId, "mdia.minf.stbl.stsd"), "mp4s");
    AddDescendantAtoms(FindTrackAtom(trackId, nullptr), "udta.name");

    MP4Property* pStsdCountProperty = nullptr;
    FindIntegerProperty(MakeTrackName(trackId, "mdia.minf.stbl.stsd.entryCount"), &pStsdCountProperty);
    // Adding the "mp4s" box does not touch the sample description count, so the count is raised by
    // hand.
    AdjustCount(pStsdCountProperty, 1);

    // These paths run through the "mp4s" box, so they can be set only after it has been added
    // above.
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.mp4s.esds.ESID", 0);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.objectTypeId", 1);
    SetTrackIntegerValue(trackId, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.streamType",
                         GetSystemsStreamType(normType));
    return trackId;
}

uint32_t MP4File::AddODTrack()
{
    if (m_odTrackId)
        THROW_EXCEPTION("object description track already exists");

    uint32_t trackId = AddMpeg4SystemsTrack("odsm", 1000);
    // From here on a non-zero member refuses a second object-descriptor track and switches on the
    // two "mpod" helpers.
    m_odTrackId = trackId;
    AddTrackToIod(trackId);
    // The table is made empty and at once, so that tracks added later find a place to be listed.
    AddDescendantAtoms(FindTrackAtom(trackId, nullptr), "tref.mpod");
    return trackId;
}

uint32_t MP4File::AddSceneDescriptionTrack()
{
    uint32_t trackId = AddMpeg4SystemsTrack("sdsm", 1000);
    AddTrackToIod(trackId);
    // Does nothing while there is no object-descriptor track, so the order in which the two tracks
    // are created decides whether this one is listed there.
    AddTrackToOdTrack(trackId);
    return trackId;
}

// ---- Deleting a track ------------------------------------------------------------------------------------

void MP4File::RemoveTrackFromAllReferences(uint32_t trackId)
{
    // Walks the boxes themselves and not the track list, so a trak that has no track object is
    // cleaned up too.
    MP4Atom* pMoovAtom = FindAtom("moov");
    if (!pMoovAtom)
        return;
    for (uint32_t t = 0; t < pMoovAtom->GetNumberOfChildAtoms(); t++) {
        MP4Atom* pTrakAtom = pMoovAtom->GetChildAtom(t);
        if (std::strcmp(pTrakAtom->GetType(), "trak") != 0)
            continue;
        MP4Atom* pTrefAtom = pTrakAtom->FindChild("tref");
        if (!pTrefAtom)
            continue;
        // The object-descriptor track keeps its (possibly empty) "mpod"
        // table: tracks added later are listed in it.
        bool isOdTrak = false;
        if (m_odTrackId) {
            MP4Property* pIdProperty = nullptr;
            isOdTrak = pTrakAtom->FindProperty("trak.tkhd.trackId", &pIdProperty) && pIdProperty &&
                       static_cast<MP4IntegerProperty*>(pIdProperty)->GetValue() == m_odTrackId;
        }

        for (uint32_t r = 0; r < pTrefAtom->GetNumberOfChildAtoms();) {
            MP4Atom* pRefAtom = pTrefAtom->GetChildAtom(r);
            char prefix[8];
            // Property names inside a box start with the box type, for example "hint.entryCount",
            // so the names searched for are built from the type found.
            std::snprintf(prefix, sizeof(prefix), "%s", pRefAtom->GetType());
            std::string countName = std::string(prefix) + ".entryCount";
            std::string idsName = std::string(prefix) + ".entries.trackId";
            MP4Property* pCountProperty = nullptr;
            MP4Property* pIdsProperty = nullptr;
            // A child of "tref" that lacks either integer field is not a table this code
            // understands, and it stays as it is.
            if (!pRefAtom->FindProperty(countName.c_str(), &pCountProperty) || !pCountProperty ||
                !pRefAtom->FindProperty(idsName.c_str(), &pIdsProperty) || !pIdsProperty ||
                !IsIntegerKind(pCountProperty) || !IsIntegerKind(pIdsProperty)) {
                r++;
                continue;
            }
            MP4IntegerProperty* pIds = static_cast<MP4IntegerProperty*>(pIdsProperty);
            bool removed = false;
            for (uint32_t i = 0; i < pIds->GetCount();) {
                if (pIds->GetValue(i) == trackId) {
                    pIds->DeleteValue(i);
                    AdjustCount(pCountProperty, -1);
                    removed = true;
                } else {
                    i++;
                }
            }
            bool keep = isOdTrak && std::strcmp(pRefAtom->GetType(), "mpod") == 0;
            // Only a table that this call has emptied is dropped; one that was empty before keeps
            // its box, because nothing was removed from it.
            if (removed && pIds->GetCount() == 0 && !keep)
                DestroyChildAtom(pTrefAtom, pRefAtom);  // the next box moves into place r
            else
                r++;
        }
        if (pTrefAtom->GetNumberOfChildAtoms() == 0)
            DestroyChildAtom(pTrakAtom, pTrefAtom);
    }
}

// Fills the id list, the box list and the index by id together. If two traks carry id 7 at
// positions 0 and 1, emplace keeps position 0 for lookups.
void MP4File::ListTrak(uint32_t trackId, MP4Atom* pTrakAtom)
{
    m_trakIdList.Add(trackId);
    m_trakAtoms.push_back(pTrakAtom);
    m_trakIndexById.emplace(trackId, m_trakIdList.Size() - 1);  // the first stays
}

void MP4File::ListTrack(MP4Track* pTrack)
{
    AddOwned(m_pTracks, pTrack);
    m_trackIndexById.emplace(pTrack->GetId(), m_pTracks.Size() - 1);
}

// The two indexes differ as soon as some trak has no track object, so both are passed in. The
// track list only lets go of the pointer; DeleteTrack deletes the object afterwards.
void MP4File::UnlistTrack(uint16_t trakIndex, uint16_t trackIndex, MP4Atom* pTrakAtom)
{
    m_trakIdList.Delete(trakIndex);
    std::erase(m_trakAtoms, pTrakAtom);
    m_pTracks.Delete(trackIndex);
    // Every later entry moved: the indexes are made again (a deletion is rare).
    m_trakIndexById.clear();
    // Running upwards with emplace lets the lowest position win for a repeated id, the same rule
    // as in ListTrak.
    for (uint32_t i = 0; i < m_trakIdList.Size(); i++)
        m_trakIndexById.emplace(m_trakIdList[i], i);
    m_trackIndexById.clear();
    for (uint32_t i = 0; i < m_pTracks.Size(); i++)
        m_trackIndexById.emplace(m_pTracks[i]->GetId(), i);
}

void MP4File::DeleteTrack(uint32_t trackId)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);

    // Indexes and pointers are all fetched before the first change, because the steps below alter
    // the very lists they come from.
    uint16_t trakIndex = FindTrakAtomIndex(trackId);
    uint16_t trackIndex = FindTrackIndex(trackId);
    MP4Track* pTrack = m_pTracks[trackIndex];
    MP4Atom* pTrakAtom = pTrack->GetTrakAtom();

    MP4Atom* pMoovAtom = FindAtom("moov");
    ASSERT(pMoovAtom);

    RemoveTrackFromIod(trackId);
    RemoveTrackFromOdTrack(trackId);
    // Cleared after the "mpod" removal, which needs the id to find its table, and before the sweep
    // over all references, which spares the table of the track named here.
    if (trackId == m_odTrackId)
        m_odTrackId = 0;
    // No other track goes on referring to a track that is gone.
    RemoveTrackFromAllReferences(trackId);

    for (uint32_t i = 0; i < pMoovAtom->GetNumberOfChildAtoms(); i++) {
        // The box is matched by address, so a second trak with the same id is left alone.
        // DeleteChildAtom only detaches it; the delete comes at the end.
        if (pMoovAtom->GetChildAtom(i) == pTrakAtom) {
            pMoovAtom->DeleteChildAtom(i);
            break;
        }
    }

    // Must come before the deletes: rebuilding the index asks every track still in the list for
    // its id.
    UnlistTrack(trakIndex, trackIndex, pTrakAtom);

    // The track was built with a reference to its trak box, so it goes before the box does.
    delete pTrack;
    delete pTrakAtom;
}

}  // namespace mp4::impl
