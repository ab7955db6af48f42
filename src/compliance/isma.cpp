// ISMA compliance: an MPEG-4 systems layer (object-descriptor and scene
// streams) over a file's MPEG-4 audio and video, and the initial object
// descriptor that an ISMA streaming session announces in its SDP text,
// carrying both systems streams' first access units inline as data URLs.
//
// Descriptors and commands are built as descriptor objects and written into
// memory buffers. Where a descriptor must carry a list that belongs to the
// file (a track's ES descriptor, a track's decoder configuration), the list
// is borrowed into the descriptor's property slot for the write only and
// given back on every path, so that deleting the descriptor never deletes
// what the file still owns.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "mp4/mp4.h"
#include "src/descriptor/descriptor.h"
#include "src/descriptor/mpeg4_descriptors.h"
#include "src/descriptor/od_commands.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "src/util/log.h"
#include "src/util/owned.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// Object descriptor ids of the two media streams in the OD commands.
constexpr uint16_t kAudioODId = 10;
constexpr uint16_t kVideoODId = 20;

// ES ids of the descriptor built from parameters alone.
constexpr uint32_t kParamsAudioEsId = 10;
constexpr uint32_t kParamsVideoEsId = 20;
constexpr uint32_t kParamsODEsId = 101;
constexpr uint32_t kParamsSceneEsId = 201;

// The scene stream's decoder-specific information.
constexpr uint8_t kSceneDecoderConfig[] = {0x00, 0x00, 0x60};

// The scene access units: one BIFS command each, by the streams present.
constexpr uint8_t kBifsAudioVideo[] = {0xC0, 0x10, 0x12, 0x81, 0x30, 0x2A, 0x05, 0x6D, 0x26, 0x10, 0x41, 0xFC,
                                       0x00, 0x00, 0x01, 0xFC, 0x00, 0x00, 0x04, 0x42, 0x82, 0x28, 0x29, 0xF8};
constexpr uint8_t kBifsAudioOnly[] = {0xC0, 0x10, 0x12, 0x81, 0x30, 0x2A, 0x05, 0x6D, 0xC0};
constexpr uint8_t kBifsVideoOnly[] = {0xC0, 0x10, 0x12, 0x61, 0x04, 0x1F, 0xC0, 0x00, 0x00, 0x1F,
                                      0xC0, 0x00, 0x00, 0x44, 0x28, 0x22, 0x82, 0x9F, 0x80};

constexpr const char* kComplianceLine = "a=isma-compliance:1,1.0,1\r\n";

// An internal check with the text it reports, for checks whose natural form
// would need casts between property pointer types.
#define ISMA_CHECK(condition, text)                                           \
    do {                                                                      \
        if (!(condition))                                                     \
            THROW_EXCEPTION(std::string("assert failure: (") + (text) + ")"); \
    } while (0)

// Base64 text of a block; the empty text for no bytes.
std::string Base64(const uint8_t* pBytes, uint64_t numBytes)
{
    MP4Block<char> text(MP4EncodeBase64(pBytes, uint32_t(numBytes)));
    return text ? std::string(text.get()) : std::string();
}

// Sets an integer field of a descriptor, which must have it.
void SetDescriptorInteger(MP4Descriptor& descriptor, const char* name, uint64_t value)
{
    MP4Property* pProperty = nullptr;
    if (!descriptor.FindProperty(name, &pProperty) || !pProperty || !IsIntegerKind(pProperty))
        THROW_EXCEPTION(std::string("no such property - ") + name);
    static_cast<MP4IntegerProperty*>(pProperty)->SetValue(value);
}

void SetDescriptorString(MP4Descriptor& descriptor, const char* name, const char* value)
{
    MP4Property* pProperty = nullptr;
    if (!descriptor.FindProperty(name, &pProperty) || !pProperty || pProperty->GetType() != KindString)
        THROW_EXCEPTION(std::string("no such property - ") + name);
    static_cast<MP4StringProperty*>(pProperty)->SetValue(value);
}

MP4DescriptorProperty* FindDescriptorList(MP4Descriptor& descriptor, const char* name)
{
    MP4Property* pProperty = nullptr;
    if (!descriptor.FindProperty(name, &pProperty) || !pProperty || pProperty->GetType() != DescriptorProperty)
        return nullptr;
    return static_cast<MP4DescriptorProperty*>(pProperty);
}

// The unnamed list of an OD update command (its only field).
MP4DescriptorProperty& CommandList(MP4Descriptor& command)
{
    ASSERT(command.GetNumberOfProperties() > 0 && command.GetProperty(0)->GetType() == DescriptorProperty);
    return *static_cast<MP4DescriptorProperty*>(command.GetProperty(0));
}

// The property slots of a descriptor. A derived class may name the
// protected member through itself; the member pointer then reaches the slots
// of any descriptor.
struct DescriptorSlots : MP4Descriptor {
    static MP4PropertyArray& Of(MP4Descriptor& descriptor) { return descriptor.*(&DescriptorSlots::m_pProperties); }
};

// Puts a list the file owns into a descriptor's slot in place of the
// descriptor's own list, and puts the own list back when it goes out of
// scope, whatever happened meanwhile. It must end before the descriptor is
// deleted.
class BorrowedList {
public:
    BorrowedList(MP4Descriptor& descriptor, MP4Property* pOwn, MP4Property* pBorrowed)
        : m_slots(DescriptorSlots::Of(descriptor)), m_pOwn(pOwn)
    {
        for (uint32_t i = 0; i < m_slots.Size(); i++) {
            if (m_slots[i] == pOwn) {
                m_index = i;
                break;
            }
        }
        ASSERT(m_index != kNone);
        m_slots[m_index] = pBorrowed;
    }
    ~BorrowedList() { m_slots[m_index] = m_pOwn; }
    BorrowedList(const BorrowedList&) = delete;
    BorrowedList& operator=(const BorrowedList&) = delete;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    MP4PropertyArray& m_slots;
    MP4Property* m_pOwn;
    uint32_t m_index = kNone;
};

// A step of the rewrite whose library failure is logged and read as
// `failed`, so that the rewrite goes on, or gives up, by the result alone.
template <typename T, typename Step>
T OrLogged(T failed, Step&& step)
{
    try {
        return step();
    } catch (Exception* x) {
        OwnedException owned(x);
        globalLog.printException(*owned);
        return failed;
    }
}

// The video profile level the initial object descriptor holds, or else the
// one the track's MPEG-4 Visual configuration names; 0 for neither.
uint8_t VideoProfileLevel(MP4File& file, uint32_t trackId)
{
    try {
        return file.GetVideoProfileLevel();
    } catch (Exception* x) {
        OwnedException ignored(x);
    }
    try {
        if (file.GetTrackEsdsObjectTypeId(trackId) != 0x20)
            return 0;
        uint8_t* pConfig = nullptr;
        uint32_t configSize = 0;
        file.GetTrackESConfiguration(trackId, &pConfig, &configSize);
        MP4Block<> config(pConfig);
        return MP4File::VisualProfileLevelInConfig(pConfig, configSize);
    } catch (Exception* x) {
        OwnedException ignored(x);
        return 0;
    }
}

// The log verbosity for the scope's lifetime; the old one comes back on
// every path.
class VerbosityScope {
public:
    explicit VerbosityScope(MP4LogLevel verbosity) : m_saved(globalLog.verbosity) { globalLog.setVerbosity(verbosity); }
    ~VerbosityScope() { globalLog.setVerbosity(m_saved); }
    VerbosityScope(const VerbosityScope&) = delete;
    VerbosityScope& operator=(const VerbosityScope&) = delete;

private:
    MP4LogLevel m_saved;
};

// The sync layer settings of a track's ES descriptor that the inline OD
// command changes, given back when the scope ends: ESID 0, predefined 2 and
// the access-unit end flag as it was.
class InlineEsdSettings {
public:
    InlineEsdSettings() = default;
    InlineEsdSettings(const InlineEsdSettings&) = delete;
    InlineEsdSettings& operator=(const InlineEsdSettings&) = delete;

    ~InlineEsdSettings()
    {
        // Restoring plain integer fields cannot fail once they were found.
        try {
            if (m_pPredefined)
                m_pPredefined->SetValue(2);
            if (m_pEsId)
                m_pEsId->SetValue(0);
            if (m_pAuEndFlag)
                m_pAuEndFlag->SetValue(m_auEndFlag);
        } catch (Exception* x) {
            OwnedException ignored(x);
        }
    }

    void Adjust(MP4DescriptorProperty& esd, uint32_t trackId, bool isVideo)
    {
        MP4Property* pProperty = nullptr;
        if (isVideo) {
            ISMA_CHECK(esd.FindProperty("ESID", &pProperty),
                       "pVideoEsd->FindProperty(\"ESID\", (MP4Property**)&pVideoEsdId)");
            ISMA_CHECK(pProperty && IsIntegerKind(pProperty), "pVideoEsdId");
        } else {
            ISMA_CHECK(esd.FindProperty("ESID", &pProperty),
                       "pAudioEsd->FindProperty(\"ESID\", (MP4Property**)&pAudioEsdId)");
            ISMA_CHECK(pProperty && IsIntegerKind(pProperty), "pAudioEsdId");
        }
        m_pEsId = static_cast<MP4IntegerProperty*>(pProperty);
        m_pEsId->SetValue(trackId);

        pProperty = nullptr;
        bool hasPredefined = esd.FindProperty("slConfigDescr.predefined", &pProperty);
        if (isVideo)
            ISMA_CHECK(hasPredefined,
                       "pVideoEsd->FindProperty(\"slConfigDescr.predefined\", (MP4Property **)&pVideoSLConfigPredef)");
        if (hasPredefined) {
            ISMA_CHECK(pProperty && IsIntegerKind(pProperty),
                       isVideo ? "pVideoSLConfigPredef" : "pAudioSLConfigPredef");
            m_pPredefined = static_cast<MP4IntegerProperty*>(pProperty);
            m_pPredefined->SetValue(0);
        }

        pProperty = nullptr;
        if (esd.FindProperty("slConfigDescr.useAccessUnitEndFlag", &pProperty) && pProperty &&
            IsIntegerKind(pProperty)) {
            m_pAuEndFlag = static_cast<MP4IntegerProperty*>(pProperty);
            m_auEndFlag = m_pAuEndFlag->GetValue();
            m_pAuEndFlag->SetValue(1);
        }
    }

private:
    MP4IntegerProperty* m_pEsId = nullptr;
    MP4IntegerProperty* m_pPredefined = nullptr;
    MP4IntegerProperty* m_pAuEndFlag = nullptr;
    uint64_t m_auEndFlag = 0;
};

// Whether a sample entry type is one of the two given four-character codes.
bool IsEntryType(const char* name, const char* a, const char* b)
{
    if (!name || std::strlen(name) != 4)
        return false;
    return std::memcmp(name, a, 4) == 0 || std::memcmp(name, b, 4) == 0;
}

}  // namespace

// ---- Building blocks of both descriptor builders -------------------------------------------

void MP4File::MakeIsmaSceneUnit(bool hasAudio, bool hasVideo, uint8_t** ppBytes, uint64_t* pNumBytes)
{
    const uint8_t* pUnit = nullptr;
    uint64_t size = 0;
    if (hasAudio && hasVideo) {
        pUnit = kBifsAudioVideo;
        size = sizeof kBifsAudioVideo;
    } else if (hasAudio) {
        pUnit = kBifsAudioOnly;
        size = sizeof kBifsAudioOnly;
    } else if (hasVideo) {
        pUnit = kBifsVideoOnly;
        size = sizeof kBifsVideoOnly;
    }
    *ppBytes = nullptr;
    *pNumBytes = 0;
    if (size == 0)
        return;
    *ppBytes = static_cast<uint8_t*>(MP4Malloc(size));
    std::memcpy(*ppBytes, pUnit, size);
    *pNumBytes = size;
}

void MP4File::AddIsmaESDescriptor(MP4DescriptorProperty* pEsProperty, uint32_t esId, uint8_t objectType,
                                  uint8_t streamType, uint32_t bufferSize, uint32_t bitrate, const uint8_t* pConfig,
                                  uint32_t configLength, const char* url)
{
    MP4Descriptor* pEsd = pEsProperty->AddDescriptor(0x03);
    ASSERT(pEsd);
    pEsd->Generate();
    SetDescriptorInteger(*pEsd, "ESID", esId);
    SetDescriptorInteger(*pEsd, "decConfigDescr.objectTypeId", objectType);
    SetDescriptorInteger(*pEsd, "decConfigDescr.streamType", streamType);
    SetDescriptorInteger(*pEsd, "decConfigDescr.bufferSizeDB", bufferSize);
    SetDescriptorInteger(*pEsd, "decConfigDescr.maxBitrate", bitrate);
    SetDescriptorInteger(*pEsd, "decConfigDescr.avgBitrate", bitrate);

    MP4DescriptorProperty* pInfoList = FindDescriptorList(*pEsd, "decConfigDescr.decSpecificInfo");
    ASSERT(pInfoList);
    MP4Descriptor* pInfo = pInfoList->AddDescriptor(0x05);
    ASSERT(pInfo);
    pInfo->Generate();
    MP4Property* pBytesProperty = nullptr;
    ASSERT(pInfo->FindProperty("info", &pBytesProperty) && pBytesProperty && pBytesProperty->GetType() == KindBytes);
    static_cast<MP4BytesProperty*>(pBytesProperty)->SetValue(pConfig, pConfig ? configLength : 0);

    SetDescriptorInteger(*pEsd, "slConfigDescr.predefined", 0);
    SetDescriptorInteger(*pEsd, "slConfigDescr.useAccessUnitEndFlag", 1);

    if (url) {
        SetDescriptorInteger(*pEsd, "URLFlag", 1);
        SetDescriptorString(*pEsd, "URL", url);
    }
}

void MP4File::CreateStreamODUpdateCommand(MP4DescriptorProperty* pAudioEsdProperty,
                                          MP4DescriptorProperty* pVideoEsdProperty, uint8_t** ppBytes,
                                          uint64_t* pNumBytes)
{
    MP4Atom tempAtom(*this);
    std::unique_ptr<MP4Descriptor> pCommand(MakeODCommand(tempAtom, 0x01));
    ASSERT(pCommand);
    pCommand->Generate();

    MP4DescriptorProperty& odList = CommandList(*pCommand);
    odList.SetTags(0x01);

    // Declared after the command, so that the lists go back to their owners
    // before the command is deleted.
    std::optional<BorrowedList> borrowed[2];
    MP4DescriptorProperty* lists[2] = {pAudioEsdProperty, pVideoEsdProperty};
    const uint16_t ids[2] = {kAudioODId, kVideoODId};
    for (int i = 0; i < 2; i++) {
        if (!lists[i])
            continue;
        MP4Descriptor* pOd = odList.AddDescriptor(0x01);
        ASSERT(pOd);
        pOd->Generate();
        SetDescriptorInteger(*pOd, "objectDescriptorId", ids[i]);
        MP4DescriptorProperty* pOwnEsIds = FindDescriptorList(*pOd, "esIds");
        ASSERT(pOwnEsIds);
        borrowed[i].emplace(*pOd, pOwnEsIds, lists[i]);
    }

    pCommand->WriteToMemory(*this, ppBytes, pNumBytes);
}

// ---- The OD update commands of a file's streams ------------------------------------------------

void MP4File::CreateIsmaODUpdateCommandFromFileForFile(uint32_t odTrackId, uint32_t audioTrackId, uint32_t videoTrackId,
                                                       uint8_t** ppBytes, uint64_t* pNumBytes)
{
    MP4Atom tempAtom(*this);
    std::unique_ptr<MP4Descriptor> pCommand(MakeODCommand(tempAtom, 0x01));
    ASSERT(pCommand);
    pCommand->Generate();

    const uint32_t trackIds[2] = {audioTrackId, videoTrackId};
    const uint16_t odIds[2] = {kAudioODId, kVideoODId};
    for (int i = 0; i < 2; i++) {
        if (!trackIds[i])
            continue;
        MP4DescriptorProperty& odList = CommandList(*pCommand);
        odList.SetTags(0x11);
        MP4Descriptor* pOd = odList.AddDescriptor(0x11);
        ASSERT(pOd);
        pOd->Generate();
        SetDescriptorInteger(*pOd, "objectDescriptorId", odIds[i]);

        MP4Property* pEsIdsDescriptorProperty = nullptr;
        ISMA_CHECK(pOd->FindProperty("esIds", &pEsIdsDescriptorProperty),
                   "pOd->FindProperty(\"esIds\", (MP4Property**)&pEsIdsDescriptorProperty)");
        ISMA_CHECK(pEsIdsDescriptorProperty && pEsIdsDescriptorProperty->GetType() == DescriptorProperty,
                   "pEsIdsDescriptorProperty");
        auto* pEsIds = static_cast<MP4DescriptorProperty*>(pEsIdsDescriptorProperty);
        pEsIds->SetTags(0x0F);
        MP4Descriptor* pRefDescriptor = pEsIds->AddDescriptor(0x0F);
        ASSERT(pRefDescriptor);
        pRefDescriptor->Generate();

        MP4Property* pRefIndexProperty = nullptr;
        ISMA_CHECK(pRefDescriptor->FindProperty("refIndex", &pRefIndexProperty),
                   "pRefDescriptor->FindProperty(\"refIndex\", (MP4Property**)&pRefIndexProperty)");
        ISMA_CHECK(pRefIndexProperty && IsIntegerKind(pRefIndexProperty), "pRefIndexProperty");

        uint32_t mpodIndex = FindTrackReferenceEntry(MakeTrackName(odTrackId, "tref.mpod"), trackIds[i]);
        ASSERT(mpodIndex != 0);
        static_cast<MP4IntegerProperty*>(pRefIndexProperty)->SetValue(mpodIndex);
    }

    pCommand->WriteToMemory(*this, ppBytes, pNumBytes);
}

void MP4File::CreateIsmaODUpdateCommandFromFileForStream(uint32_t audioTrackId, uint32_t videoTrackId,
                                                         uint8_t** ppBytes, uint64_t* pNumBytes)
{
    // The tracks' ES descriptors are written as they stand, with the sync
    // layer the inline form needs; every change is undone when this ends.
    InlineEsdSettings audioSettings;
    InlineEsdSettings videoSettings;
    MP4DescriptorProperty* pAudioEsd = nullptr;
    MP4DescriptorProperty* pVideoEsd = nullptr;

    const uint32_t trackIds[2] = {audioTrackId, videoTrackId};
    MP4DescriptorProperty** esds[2] = {&pAudioEsd, &pVideoEsd};
    InlineEsdSettings* settings[2] = {&audioSettings, &videoSettings};
    for (int i = 0; i < 2; i++) {
        if (!trackIds[i])
            continue;
        MP4Atom* pEsdsAtom = FindAtom(MakeTrackName(trackIds[i], "mdia.minf.stbl.stsd.*.esds"));
        ASSERT(pEsdsAtom);
        MP4Property* pList = nullptr;
        for (uint32_t p = 0; p < pEsdsAtom->GetNumberOfProperties(); p++) {
            if (pEsdsAtom->GetProperty(p)->GetType() == DescriptorProperty) {
                pList = pEsdsAtom->GetProperty(p);
                break;
            }
        }
        ASSERT(pList);
        *esds[i] = static_cast<MP4DescriptorProperty*>(pList);
        settings[i]->Adjust(**esds[i], trackIds[i], i == 1);
    }

    CreateStreamODUpdateCommand(pAudioEsd, pVideoEsd, ppBytes, pNumBytes);

    globalLog.hexDump(0, MP4_LOG_VERBOSE1, *ppBytes, uint32_t(*pNumBytes),
                      "\"%s\": After CreateImsaODUpdateCommandForStream len %llu", GetLogName(),
                      static_cast<unsigned long long>(*pNumBytes));
}

// ---- The initial object descriptors ---------------------------------------------------------------

void MP4File::CreateIsmaIodFromFile(uint32_t odTrackId, uint32_t sceneTrackId, uint32_t audioTrackId,
                                    uint32_t videoTrackId, uint8_t** ppBytes, uint64_t* pNumBytes)
{
    MP4Atom* pIodsAtom = FindAtom("moov.iods");
    ASSERT(pIodsAtom);

    std::unique_ptr<MP4Descriptor> pIod(new MP4IODescriptor(*pIodsAtom));
    pIod->SetTag(0x02);
    pIod->Generate();

    static const char* const kCopied[] = {"objectDescriptorId",  "ODProfileLevelId",     "sceneProfileLevelId",
                                          "audioProfileLevelId", "visualProfileLevelId", "graphicsProfileLevelId"};
    for (const char* name : kCopied) {
        std::string path = std::string("iods.") + name;
        MP4Property* pSource = nullptr;
        MP4Property* pTarget = nullptr;
        if (pIodsAtom->FindProperty(path.c_str(), &pSource) && pSource && IsIntegerKind(pSource) &&
            pIod->FindProperty(name, &pTarget) && pTarget && IsIntegerKind(pTarget))
            static_cast<MP4IntegerProperty*>(pTarget)->SetValue(static_cast<MP4IntegerProperty*>(pSource)->GetValue());
    }

    MP4DescriptorProperty* pEsIds = FindDescriptorList(*pIod, "esIds");
    ASSERT(pEsIds);
    pEsIds->SetTags(0x03);

    // Declared after the descriptor: the decoder configurations go back to
    // their tracks before it is deleted.
    std::optional<BorrowedList> odDecConfig;
    std::optional<BorrowedList> sceneDecConfig;

    // The object-descriptor stream, its one access unit inline.
    MP4Descriptor* pOdEsd = pEsIds->AddDescriptor(0x03);
    ASSERT(pOdEsd);
    pOdEsd->Generate();
    SetDescriptorInteger(*pOdEsd, "ESID", odTrackId);
    SetDescriptorInteger(*pOdEsd, "URLFlag", 1);
    {
        uint8_t* pCommandBytes = nullptr;
        uint64_t numCommandBytes = 0;
        CreateIsmaODUpdateCommandFromFileForStream(audioTrackId, videoTrackId, &pCommandBytes, &numCommandBytes);
        MP4Block<> command(pCommandBytes);
        globalLog.hexDump(0, MP4_LOG_VERBOSE1, command.get(), uint32_t(numCommandBytes), "\"%s\": OD data",
                          GetLogName());
        std::string url = "data:application/mpeg4-od-au;base64," + Base64(command.get(), numCommandBytes);
        globalLog.printVerbose1("\"%s\": OD data URL = \"%s\"", GetLogName(), url.c_str());
        SetDescriptorString(*pOdEsd, "URL", url.c_str());

        MP4Property* pSrcDcd = nullptr;
        FindProperty(MakeTrackName(odTrackId, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr"), &pSrcDcd);
        ISMA_CHECK(pSrcDcd && pSrcDcd->GetType() == DescriptorProperty, "pSrcDcd");
        odDecConfig.emplace(*pOdEsd, FindDescriptorList(*pOdEsd, "decConfigDescr"), pSrcDcd);

        // Through the borrowed configuration: the track's own buffer size.
        MP4Property* pBufferSizeProperty = nullptr;
        pOdEsd->FindProperty("decConfigDescr.bufferSizeDB", &pBufferSizeProperty);
        ISMA_CHECK(pBufferSizeProperty && IsIntegerKind(pBufferSizeProperty), "pBufferSizeProperty");
        static_cast<MP4IntegerProperty*>(pBufferSizeProperty)->SetValue(numCommandBytes);
        SetDescriptorInteger(*pOdEsd, "slConfigDescr.predefined", 1);
    }

    // The scene stream, its one access unit inline.
    MP4Descriptor* pSceneEsd = pEsIds->AddDescriptor(0x03);
    ASSERT(pSceneEsd);
    pSceneEsd->Generate();
    SetDescriptorInteger(*pSceneEsd, "ESID", sceneTrackId);
    SetDescriptorInteger(*pSceneEsd, "URLFlag", 1);
    {
        uint8_t* pUnitBytes = nullptr;
        uint64_t numUnitBytes = 0;
        MakeIsmaSceneUnit(audioTrackId != 0, videoTrackId != 0, &pUnitBytes, &numUnitBytes);
        MP4Block<> unit(pUnitBytes);
        globalLog.hexDump(0, MP4_LOG_VERBOSE1, unit.get(), uint32_t(numUnitBytes), "\"%s\": Scene data", GetLogName());
        std::string url = "data:application/mpeg4-bifs-au;base64," + Base64(unit.get(), numUnitBytes);
        globalLog.printVerbose1("\"%s\": Scene data URL = \"%s\"", GetLogName(), url.c_str());
        SetDescriptorString(*pSceneEsd, "URL", url.c_str());

        MP4Property* pSrcDcd = nullptr;
        ISMA_CHECK(FindProperty(MakeTrackName(sceneTrackId, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr"), &pSrcDcd),
                   "FindProperty(MakeTrackName(sceneTrackId, \"mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr\"), "
                   "(MP4Property**)&pSrcDcd)");
        ISMA_CHECK(pSrcDcd && pSrcDcd->GetType() == DescriptorProperty, "pSrcDcd");
        sceneDecConfig.emplace(*pSceneEsd, FindDescriptorList(*pSceneEsd, "decConfigDescr"), pSrcDcd);

        MP4Property* pBufferSizeProperty = nullptr;
        pSceneEsd->FindProperty("decConfigDescr.bufferSizeDB", &pBufferSizeProperty);
        ISMA_CHECK(pBufferSizeProperty && IsIntegerKind(pBufferSizeProperty), "pBufferSizeProperty");
        static_cast<MP4IntegerProperty*>(pBufferSizeProperty)->SetValue(numUnitBytes);
        SetDescriptorInteger(*pSceneEsd, "slConfigDescr.predefined", 1);
    }

    pIod->WriteToMemory(*this, ppBytes, pNumBytes);
    globalLog.hexDump(0, MP4_LOG_VERBOSE1, *ppBytes, uint32_t(*pNumBytes), "\"%s\": IOD data", GetLogName());
}

void MP4File::BuildIsmaIodFromParams(uint8_t videoProfile, uint32_t videoBitrate, const uint8_t* videoConfig,
                                     uint32_t videoConfigLength, uint8_t audioProfile, uint32_t audioBitrate,
                                     const uint8_t* audioConfig, uint32_t audioConfigLength, uint8_t** ppBytes,
                                     uint64_t* pNumBytes)
{
    MP4Atom tempAtom(*this);
    std::unique_ptr<MP4Descriptor> pIod(new MP4IODescriptor(tempAtom));
    pIod->SetTag(0x02);
    pIod->Generate();
    SetDescriptorInteger(*pIod, "audioProfileLevelId", audioProfile);
    SetDescriptorInteger(*pIod, "visualProfileLevelId", videoProfile);

    MP4DescriptorProperty* pEsIds = FindDescriptorList(*pIod, "esIds");
    ASSERT(pEsIds);
    pEsIds->SetTags(0x03);

    // The scene stream first.
    {
        uint8_t* pUnitBytes = nullptr;
        uint64_t numUnitBytes = 0;
        MakeIsmaSceneUnit(audioProfile != 0xFF, videoProfile != 0xFF, &pUnitBytes, &numUnitBytes);
        MP4Block<> unit(pUnitBytes);
        globalLog.hexDump(0, MP4_LOG_VERBOSE1, unit.get(), uint32_t(numUnitBytes), "\"%s\": Scene data", GetLogName());
        std::string url = "data:application/mpeg4-bifs-au;base64," + Base64(unit.get(), numUnitBytes);
        globalLog.printVerbose1("\"%s\": Scene data URL = \"%s\"", GetLogName(), url.c_str());
        AddIsmaESDescriptor(pEsIds, kParamsSceneEsId, 2, 3, uint32_t(numUnitBytes), uint32_t(numUnitBytes * 8),
                            kSceneDecoderConfig, sizeof kSceneDecoderConfig, url.c_str());
    }

    // Then the object-descriptor stream, whose one access unit names both
    // media streams whatever the profile levels say.
    {
        MP4DescriptorProperty videoEsd(tempAtom, nullptr, 0x03);
        MP4DescriptorProperty audioEsd(tempAtom, nullptr, 0x03);
        AddIsmaESDescriptor(&videoEsd, kParamsVideoEsId, 0x20, 4, videoBitrate / 8, videoBitrate, videoConfig,
                            videoConfigLength, nullptr);
        AddIsmaESDescriptor(&audioEsd, kParamsAudioEsId, 0x40, 5, audioBitrate / 8, audioBitrate, audioConfig,
                            audioConfigLength, nullptr);

        uint8_t* pCommandBytes = nullptr;
        uint64_t numCommandBytes = 0;
        CreateStreamODUpdateCommand(&audioEsd, &videoEsd, &pCommandBytes, &numCommandBytes);
        MP4Block<> command(pCommandBytes);
        globalLog.hexDump(0, MP4_LOG_VERBOSE1, command.get(), uint32_t(numCommandBytes), "\"%s\": OD data = %llu bytes",
                          GetLogName(), static_cast<unsigned long long>(numCommandBytes));
        std::string url = "data:application/mpeg4-od-au;base64," + Base64(command.get(), numCommandBytes);
        globalLog.printVerbose1("\"%s\": OD data URL = \"%s\"", GetLogName(), url.c_str());
        AddIsmaESDescriptor(pEsIds, kParamsODEsId, 1, 1, uint32_t(numCommandBytes), uint32_t(numCommandBytes * 8),
                            nullptr, 0, url.c_str());
    }

    pIod->WriteToMemory(*this, ppBytes, pNumBytes);
    globalLog.hexDump(0, MP4_LOG_VERBOSE1, *ppBytes, uint32_t(*pNumBytes), "\"%s\": IOD data", GetLogName());
}

// ---- The rewriting ------------------------------------------------------------------------------------

void MP4File::MakeIsmaCompliant(bool addIsmaComplianceSdp)
{
    CheckWriteAccess(__FILE__, __LINE__, __FUNCTION__);
    if (m_useIsma)
        return;

    // The first audio and video tracks; a missing one is logged and counts as none.
    auto firstTrackOf = [this](const char* type) {
        return OrLogged(uint32_t(MP4_INVALID_TRACK_ID), [&] { return FindTrackId(0, type); });
    };
    uint32_t audioTrackId = firstTrackOf("soun");
    uint32_t videoTrackId = firstTrackOf("vide");
    if (audioTrackId == MP4_INVALID_TRACK_ID && videoTrackId == MP4_INVALID_TRACK_ID)
        return;

    // The audio track first: MPEG-4 audio only, clear or encrypted.
    const struct {
        uint32_t trackId;
        const char* type1;
        const char* type2;
    } media[2] = {{audioTrackId, "mp4a", "enca"}, {videoTrackId, "mp4v", "encv"}};
    for (const auto& m : media) {
        if (!m.trackId)
            continue;
        const char* name = OrLogged<const char*>(nullptr, [&] { return GetTrackMediaDataName(m.trackId); });
        if (!IsEntryType(name, m.type1, m.type2)) {
            // Without a name (a sample description table of other than one
            // entry, already reported) the track cannot be vouched for either.
            globalLog.printError("%s: \"%s\": can't make ISMA compliant when file contains an %s track", __FUNCTION__,
                                 GetLogName(), name ? name : "unidentified");
            return;
        }
    }

    uint8_t videoProfile = 0xFF;
    if (videoTrackId) {
        // A file without an initial object descriptor is the usual case
        // here: the level then comes from the video configuration, and the
        // failed lookup is not worth a line.
        VerbosityScope quiet(MP4_LOG_NONE);
        videoProfile = VideoProfileLevel(*this, videoTrackId);
    }

    m_useIsma = true;

    uint64_t duration = ConvertFromMovieDuration(GetDuration(), 1000);

    if (m_odTrackId)
        DeleteTrack(m_odTrackId);
    if (!FindAtom("moov.iods"))
        AddChildAtom("moov", "iods");

    uint32_t odTrackId = AddODTrack();
    SetODProfileLevel(0xFF);

    if (audioTrackId) {
        AddTrackToOdTrack(audioTrackId);
        OrLogged(false, [&] {
            SetAudioProfileLevel(0x0F);
            return true;
        });
    }
    if (videoTrackId) {
        AddTrackToOdTrack(videoTrackId);
        OrLogged(false, [&] {
            SetVideoProfileLevel(videoProfile);
            return true;
        });
    }

    if (uint32_t oldSceneTrackId = firstTrackOf("sdsm"))
        DeleteTrack(oldSceneTrackId);
    uint32_t sceneTrackId = AddSceneDescriptionTrack();
    SetSceneProfileLevel(0xFF);
    SetGraphicsProfileLevel(0xFF);
    SetTrackIntegerValue(sceneTrackId, "mdia.minf.stbl.stsd.mp4s.esds.decConfigDescr.objectTypeId", 2);
    SetTrackESConfiguration(sceneTrackId, kSceneDecoderConfig, sizeof kSceneDecoderConfig);

    {
        uint8_t* pBytes = nullptr;
        uint64_t numBytes = 0;
        CreateIsmaODUpdateCommandFromFileForFile(odTrackId, audioTrackId, videoTrackId, &pBytes, &numBytes);
        MP4Block<> command(pBytes);
        WriteSample(odTrackId, command.get(), uint32_t(numBytes), duration, 0, true);
    }
    {
        uint8_t* pBytes = nullptr;
        uint64_t numBytes = 0;
        MakeIsmaSceneUnit(audioTrackId != 0, videoTrackId != 0, &pBytes, &numBytes);
        MP4Block<> unit(pBytes);
        WriteSample(sceneTrackId, unit.get(), uint32_t(numBytes), duration, 0, true);
    }

    uint8_t* pIodBytes = nullptr;
    uint64_t numIodBytes = 0;
    CreateIsmaIodFromFile(odTrackId, sceneTrackId, audioTrackId, videoTrackId, &pIodBytes, &numIodBytes);
    MP4Block<> iod(pIodBytes);

    std::string base64 = Base64(iod.get(), numIodBytes);
    std::string sdp;
    if (addIsmaComplianceSdp)
        sdp = kComplianceLine;
    sdp += "a=mpeg4-iod: \"data:application/mpeg4-iod;base64," + base64 + "\"\r\n";

    SetSessionSdp(sdp.c_str());
    globalLog.printVerbose1("\"%s\": IOD SDP = %s", GetLogName(), sdp.c_str());
}

}  // namespace mp4::impl
