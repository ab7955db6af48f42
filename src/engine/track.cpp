// MP4Track: construction, the bindings of the track's header and
// sample-table fields, and the plain accessors.
#include "src/engine/track.h"

#include <string>

#include "platform/io.h"
#include "src/engine/atom.h"
#include "src/engine/property.h"
#include "src/util/array.h"
#include "src/util/exception.h"
#include "src/util/utilities.h"

namespace mp4::impl {

namespace {

// The result is stored even when the lookup fails, so a field whose path is missing ends up null
// and the return value says the same. The constructor relies on this to try one box and fall back
// to another.
bool BindInteger(MP4Atom* pAtom, const char* path, MP4IntegerProperty** ppProperty)
{
    *ppProperty = FindIntegerField(pAtom, path);
    return *ppProperty != nullptr;
}

bool BindInteger32(MP4Atom* pAtom, const char* path, MP4Integer32Property** ppProperty)
{
    *ppProperty = FindInteger32Field(pAtom, path);
    return *ppProperty != nullptr;
}

}  // namespace

// Failed lookups are gathered in valid and reported together after the bindings. Once construction
// succeeds, the mandatory references are non-null, which is why the accessors use them without a
// test.
MP4Track::MP4Track(MP4File& file, MP4Atom& trakAtom) : m_pFile(&file), m_pTrakAtom(&trakAtom)
{
    MP4Atom* trak = m_pTrakAtom;
    bool valid = true;

    MP4Integer32Property* pTrackIdProperty = nullptr;
    bool haveTrackId = BindInteger32(trak, "trak.tkhd.trackId", &pTrackIdProperty);
    if (haveTrackId)
        m_trackId = pTrackIdProperty->GetValue(0);
    // The &= operator does not short-circuit: in the lines below the bind on the right still runs
    // after an earlier one has failed.
    valid &= haveTrackId;

    bool haveTimeScale = BindInteger32(trak, "trak.mdia.mdhd.timeScale", &m_pTimeScaleProperty);
    // A chunk's default target is one second of media, because the time scale is the number of
    // units per second: at 48000 a chunk is full once its samples add up to 48000 units.
    if (haveTimeScale && haveTrackId)
        m_durationPerChunk = m_pTimeScaleProperty->GetValue(0);
    valid &= haveTimeScale;

    valid &= BindInteger(trak, "trak.tkhd.duration", &m_pTrackDurationProperty);
    valid &= BindInteger(trak, "trak.mdia.mdhd.duration", &m_pMediaDurationProperty);
    valid &= BindInteger(trak, "trak.tkhd.modificationTime", &m_pTrackModificationProperty);
    valid &= BindInteger(trak, "trak.mdia.mdhd.modificationTime", &m_pMediaModificationProperty);
    m_pTypeProperty = FindStringField(trak, "trak.mdia.hdlr.handlerType");
    valid &= m_pTypeProperty != nullptr;

    // Sample sizes: the plain box, else the compact one.
    if (BindInteger32(trak, "trak.mdia.minf.stbl.stsz.sampleSize", &m_pStszFixedSizeProperty)) {
        valid &= BindInteger32(trak, "trak.mdia.minf.stbl.stsz.sampleCount", &m_pStszSampleCountProperty);
        valid &= BindInteger(trak, "trak.mdia.minf.stbl.stsz.entries.entrySize", &m_pStszSampleSizeProperty);
        m_stszSampleBits = 32;
    } else {
        // On this path m_pStszFixedSizeProperty is null, since the failed bind above stored that.
        // The count and the size column go into the same fields as for "stsz", and
        // m_stszSampleBits tells the entry widths apart.
        valid &= BindInteger32(trak, "trak.mdia.minf.stbl.stz2.sampleCount", &m_pStszSampleCountProperty);
        valid &= BindInteger(trak, "trak.mdia.minf.stbl.stz2.entries.entrySize", &m_pStszSampleSizeProperty);
        MP4IntegerProperty* pFieldSize = nullptr;
        if (BindInteger(trak, "trak.mdia.minf.stbl.stz2.fieldSize", &pFieldSize)) {
            m_stszSampleBits = uint8_t(pFieldSize->GetValue(0));
            m_haveStz2PendingNibble = false;
        } else {
            valid = false;
        }
    }

    valid &= BindInteger32(trak, "trak.mdia.minf.stbl.stsc.entryCount", &m_pStscCountProperty);
    valid &= BindInteger(trak, "trak.mdia.minf.stbl.stsc.entries.firstChunk", &m_pStscFirstChunkProperty);
    valid &= BindInteger(trak, "trak.mdia.minf.stbl.stsc.entries.samplesPerChunk", &m_pStscSamplesPerChunkProperty);
    valid &=
        BindInteger(trak, "trak.mdia.minf.stbl.stsc.entries.sampleDescriptionIndex", &m_pStscDescriptionIndexProperty);
    // This column holds the id of the first sample in each row's run and must grow with the other
    // three. If chunks 1 and 2 hold 10 samples each and a new row starts at chunk 3, its value is
    // 21.
    valid &= BindInteger(trak, "trak.mdia.minf.stbl.stsc.entries.firstSample", &m_pStscFirstSampleProperty);

    // Either offset box fills the same two fields. CheckChunkOffset later takes the column's width
    // from the property's type, so no separate flag is kept.
    if (BindInteger32(trak, "trak.mdia.minf.stbl.stco.entryCount", &m_pChunkCountProperty)) {
        valid &= BindInteger(trak, "trak.mdia.minf.stbl.stco.entries.chunkOffset", &m_pChunkOffsetProperty);
    } else {
        valid &= BindInteger32(trak, "trak.mdia.minf.stbl.co64.entryCount", &m_pChunkCountProperty);
        valid &= BindInteger(trak, "trak.mdia.minf.stbl.co64.entries.chunkOffset", &m_pChunkOffsetProperty);
    }

    valid &= BindInteger32(trak, "trak.mdia.minf.stbl.stts.entryCount", &m_pSttsCountProperty);
    valid &= BindInteger(trak, "trak.mdia.minf.stbl.stts.entries.sampleCount", &m_pSttsSampleCountProperty);
    valid &= BindInteger(trak, "trak.mdia.minf.stbl.stts.entries.sampleDelta", &m_pSttsSampleDeltaProperty);

    // Composition offsets and sync samples are optional, but a box that is
    // there must have its columns.
    if (BindInteger32(trak, "trak.mdia.minf.stbl.ctts.entryCount", &m_pCttsCountProperty)) {
        valid &= BindInteger(trak, "trak.mdia.minf.stbl.ctts.entries.sampleCount", &m_pCttsSampleCountProperty);
        valid &= BindInteger(trak, "trak.mdia.minf.stbl.ctts.entries.sampleOffset", &m_pCttsSampleOffsetProperty);
    }
    if (BindInteger32(trak, "trak.mdia.minf.stbl.stss.entryCount", &m_pStssCountProperty))
        valid &= BindInteger(trak, "trak.mdia.minf.stbl.stss.entries.sampleNumber", &m_pStssSampleProperty);

    // The result is ignored on purpose: a track without an edit list, or with an incomplete one,
    // is still valid.
    BindEditListProperties();

    // A throw here skips the destructor, but the track owns no buffer or external file yet, so
    // nothing is left behind.
    if (!valid)
        THROW_EXCEPTION("invalid track");

    ComputeBytesPerSample();

    if (MP4Atom* pSdtpAtom = trak->FindAtom("trak.mdia.minf.stbl.sdtp")) {
        // The cast below depends on this request for KindBytes.
        if (MP4Property* pData = FindFieldOfKind(pSdtpAtom, "sdtp.data", KindBytes, KindBytes)) {
            uint8_t* pBytes = nullptr;
            uint32_t size = 0;
            static_cast<MP4BytesProperty*>(pData)->GetValue(&pBytes, &size, 0);
            if (pBytes && size)
                m_dependencyFlags.assign(pBytes, pBytes + size);
        }
    }
}

MP4Track::~MP4Track()
{
    MP4ReleaseMemory(m_fragmentSample);
    MP4ReleaseMemory(m_pChunkBuffer);
    // InaccessibleFile() is a marker shared through a static function, not a file this track
    // opened, so it must not be deleted here.
    if (m_sampleFile && m_sampleFile != InaccessibleFile())
        delete m_sampleFile;
}

// The fields are cleared first, so a call made when the list no longer exists leaves nulls rather
// than references into a removed atom.
bool MP4Track::BindEditListProperties()
{
    m_pElstCountProperty = nullptr;
    m_pElstMediaTimeProperty = nullptr;
    m_pElstSegmentDurationProperty = nullptr;
    m_pElstMediaRateProperty = nullptr;
    m_pElstReservedProperty = nullptr;

    MP4Atom* pElstAtom = m_pTrakAtom->FindAtom("trak.edts.elst");
    if (!pElstAtom)
        return false;
    // Paths start at "elst" because the search begins at that atom. Single results are not tested
    // here; if one field is missing the method returns false, yet those found stay bound.
    BindInteger32(pElstAtom, "elst.entryCount", &m_pElstCountProperty);
    BindInteger(pElstAtom, "elst.entries.mediaTime", &m_pElstMediaTimeProperty);
    BindInteger(pElstAtom, "elst.entries.segmentDuration", &m_pElstSegmentDurationProperty);
    BindInteger(pElstAtom, "elst.entries.mediaRate", &m_pElstMediaRateProperty);
    BindInteger(pElstAtom, "elst.entries.reserved", &m_pElstReservedProperty);
    return m_pElstCountProperty && m_pElstMediaTimeProperty && m_pElstSegmentDurationProperty &&
           m_pElstMediaRateProperty && m_pElstReservedProperty;
}

void MP4Track::ComputeBytesPerSample()
{
    // Set before the checks, so that every early return leaves sizes counted in plain bytes.
    m_bytesPerSample = 1;
    MP4Atom* pStsdAtom = m_pTrakAtom->FindAtom("trak.mdia.minf.stbl.stsd");
    // With no entry or several there is no single frame size to apply to the whole track.
    if (!pStsdAtom || pStsdAtom->GetNumberOfChildAtoms() != 1)
        return;
    MP4Atom* pEntry = pStsdAtom->GetChildAtom(0);
    uint32_t code = MP4FourCCToInt(pEntry->GetType());
    if (code != MP4FourCCToInt("twos") && code != MP4FourCCToInt("sowt"))
        return;

    // The entry's own type is the first part of its field paths, giving "twos.channels" or
    // "sowt.channels".
    std::string type(pEntry->GetType());
    MP4IntegerProperty* pChannels = nullptr;
    MP4IntegerProperty* pSampleSize = nullptr;
    if (!BindInteger(pEntry, (type + ".channels").c_str(), &pChannels) ||
        !BindInteger(pEntry, (type + ".sampleSize").c_str(), &pSampleSize))
        return;
    // Stereo at 16 bits gives 2 * (16 / 8) = 4 bytes per frame. The division drops the remainder,
    // so 4 bits gives 0 and the fallback below applies.
    uint32_t bytes = uint32_t(pChannels->GetValue(0)) * (uint32_t(pSampleSize->GetValue(0)) / 8);
    // Fewer than 8 bits per sample, or no channels, would make every size
    // read as 0 and every size written a division by zero: such an entry
    // counts in bytes, like any other.
    m_bytesPerSample = bytes ? bytes : 1;
}

// ---- Accessors ----------------------------------------------------------------------------

const char* MP4Track::GetType()
{
    return m_pTypeProperty->GetValue(0);
}

void MP4Track::SetType(const char* type)
{
    m_pTypeProperty->SetValue(MP4CanonicalTrackType(type), 0);
}

uint32_t MP4Track::GetMediaTimeScale()
{
    return m_pTimeScaleProperty->GetValue(0);
}

uint64_t MP4Track::GetDuration()
{
    return m_pMediaDurationProperty->GetValue(0);
}

uint32_t MP4Track::GetNumberOfSamples()
{
    return m_pStszSampleCountProperty->GetValue(0);
}

// One row means that all samples share its delta: a single row of 100 samples with delta 1024
// returns 1024. Two or more rows return MP4_INVALID_DURATION without their deltas being compared.
uint64_t MP4Track::GetFixedSampleDuration()
{
    uint32_t numStts = m_pSttsCountProperty->GetValue(0);
    if (numStts == 0)
        return m_fixedSampleDuration;
    if (numStts == 1)
        return m_pSttsSampleDeltaProperty->GetValue(0);
    return MP4_INVALID_DURATION;
}

void MP4Track::SetFixedSampleDuration(uint64_t duration)
{
    // Once "stts" has a row the call is silently ignored, as GetFixedSampleDuration then answers
    // from the table and no longer from this field.
    if (m_pSttsCountProperty->GetValue(0) == 0)
        m_fixedSampleDuration = duration;
}

}  // namespace mp4::impl
