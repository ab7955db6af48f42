// Fuzz target of everything that follows the box reader, reached through the
// C interface alone: the bytes are opened as a file (the size from a
// temporary file, the bytes through in-memory callbacks), then every track is
// queried, every sample read and looked up by time, the edit lists, chapters,
// tags, generic items and RTP hint samples are read, and the file is closed.
//
// A hostile file may make any call fail, but only as a library exception
// that the interface logs and turns into its failure value. A failure of any
// other kind reaches the log as the guard's "failed" or "unknown exception"
// lines; the log handler aborts on those, so they are reported as crashes.
//
// The work per input is capped (samples, bytes, hint packets, edits), so that
// tables claiming billions of entries cannot make a run slow by themselves;
// the caps are counted by the calls made, not by the file's claims.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mp4/mp4.h"
#include "fuzz_support.h"

namespace {

// ---- Log ----------------------------------------------------------------------------

// The guard's lines for a failure that is not a library exception.
bool IsForeignFailure(const char* format)
{
    static const char* const kLines[] = {"%s: failed", "%s: \"%s\": failed", "unknown exception",
                                         "memory allocation error", "unable to allocate"};
    for (const char* line : kLines) {
        if (std::strstr(format, line))
            return true;
    }
    return false;
}

// Formats every message, as an application's handler would, and drops it.
void FormatAndDrop(MP4LogLevel level, const char* format, va_list args)
{
    char line[1024];
    std::vsnprintf(line, sizeof(line), format, args);
    if (level == MP4_LOG_ERROR && IsForeignFailure(format)) {
        std::fprintf(stderr, "non-library failure: %s\n", line);
        std::abort();
    }
}

// ---- The bytes as a file ----------------------------------------------------------------

struct Memory {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;
    bool open = false;
};

Memory g_memory;

void* MemoryOpen(const char*, int mode)
{
    if (mode != 1 || g_memory.open)
        return nullptr;
    g_memory.open = true;
    g_memory.position = 0;
    return &g_memory;
}

int MemorySeek(void* handle, uint64_t position)
{
    auto* memory = static_cast<Memory*>(handle);
    if (position > memory->size)
        return 1;
    memory->position = position;
    return 0;
}

int MemoryRead(void* handle, void* buffer, uint64_t size, uint64_t* transferred, uint64_t)
{
    auto* memory = static_cast<Memory*>(handle);
    uint64_t left = memory->size - memory->position;
    uint64_t n = size < left ? size : left;
    if (n)
        std::memcpy(buffer, memory->data + memory->position, size_t(n));
    memory->position += n;
    *transferred = n;
    return n == size ? 0 : 1;
}

int MemoryWrite(void*, const void*, uint64_t, uint64_t* transferred, uint64_t)
{
    *transferred = 0;
    return 1;
}

int MemoryClose(void* handle)
{
    static_cast<Memory*>(handle)->open = false;
    return 0;
}

const MP4ProviderCallbacks kMemoryCallbacks = {MemoryOpen, MemorySeek, MemoryRead, MemoryWrite, MemoryClose};

// The provider's file size comes from the name, so the bytes are also
// written to a file of that name.
const std::string& InputPath()
{
    static const std::string path = vantrel::fuzz::ProcessFilePath("mp4file");
    return path;
}

// ---- Work caps --------------------------------------------------------------------------

struct Budget {
    uint32_t samples = 4000;              // sample reads and sample lookups, all tracks
    uint64_t bytes = 8u << 20;            // sample bytes read
    uint32_t hintPackets = 2000;          // RTP packets assembled
    uint32_t timeLookups = 400;           // lookups by time
    uint32_t edits = 64;                  // edits per track

    bool TakeSample()
    {
        if (samples == 0)
            return false;
        samples--;
        return true;
    }
};

// Where the bytes read go, so that no read is optimised away.
volatile uint32_t g_sink = 0;

// Reads every byte of a block the library handed over, so that a wrong size
// shows as an out-of-bounds read.
void Touch(const void* block, uint64_t size)
{
    uint32_t sum = 0;
    auto* bytes = static_cast<const uint8_t*>(block);
    for (uint64_t i = 0; bytes && i < size; i++)
        sum += bytes[i];
    g_sink = g_sink + sum;
}

void TouchText(const char* text)
{
    if (text)
        g_sink = g_sink + uint32_t(std::strlen(text));
}

void TouchAndRelease(void* block, uint64_t size)
{
    Touch(block, size);
    MP4ReleaseMemory(block);
}

// ---- Per track ----------------------------------------------------------------------------

void QueryTrack(MP4FileRef file, MP4TrackId id)
{
    TouchText(MP4GetTrackType(file, id));
    TouchText(MP4GetTrackMediaDataName(file, id));
    MP4GetTrackTimeScale(file, id);
    MP4Duration duration = MP4GetTrackDuration(file, id);
    MP4GetTrackFixedSampleDuration(file, id);
    MP4GetTrackNumberOfSamples(file, id);
    MP4GetTrackBitRate(file, id);
    MP4GetTrackVideoWidth(file, id);
    MP4GetTrackVideoHeight(file, id);
    MP4GetTrackVideoFrameRate(file, id);
    MP4GetTrackAudioChannels(file, id);
    MP4GetTrackAudioMpeg4Type(file, id);
    MP4GetTrackEsdsObjectTypeId(file, id);
    MP4GetVideoProfileLevel(file, id);
    MP4GetTrackMaxSampleSize(file, id);
    MP4GetAmrModeSet(file, id);
    TouchText(MP4GetHrefTrackBaseUrl(file, id));
    MP4IsIsmaCrypMediaTrack(file, id);

    char format[5];
    MP4GetTrackMediaDataOriginalFormat(file, id, format, sizeof(format));

    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (MP4GetTrackESConfiguration(file, id, &bytes, &size))
        TouchAndRelease(bytes, size);
    bytes = nullptr;
    size = 0;
    if (MP4GetTrackVideoMetadata(file, id, &bytes, &size))
        TouchAndRelease(bytes, size);

    uint8_t profile = 0, level = 0;
    MP4GetTrackH264ProfileLevel(file, id, &profile, &level);
    uint32_t lengthSize = 0;
    MP4GetTrackH264LengthSize(file, id, &lengthSize);
    uint8_t** seq = nullptr;
    uint32_t* seqSize = nullptr;
    uint8_t** pict = nullptr;
    uint32_t* pictSize = nullptr;
    if (MP4GetTrackH264SeqPictHeaders(file, id, &seq, &seqSize, &pict, &pictSize)) {
        for (uint32_t i = 0; seq && seq[i]; i++)
            TouchAndRelease(seq[i], seqSize[i]);
        for (uint32_t i = 0; pict && pict[i]; i++)
            TouchAndRelease(pict[i], pictSize[i]);
        MP4ReleaseMemory(seq);
        MP4ReleaseMemory(seqSize);
        MP4ReleaseMemory(pict);
        MP4ReleaseMemory(pictSize);
    }

    char language[4];
    MP4GetTrackLanguage(file, id, language);
    char* name = nullptr;
    if (MP4GetTrackName(file, id, &name)) {
        TouchText(name);
        MP4ReleaseMemory(name);
    }
    MP4Duration perChunk = 0;
    MP4GetTrackDurationPerChunk(file, id, &perChunk);

    MP4HaveTrackAtom(file, id, "mdia.minf.stbl.ctts");
    uint64_t integer = 0;
    MP4GetTrackIntegerProperty(file, id, "mdia.mdhd.duration", &integer);
    MP4GetTrackIntegerProperty(file, id, "tkhd.flags", &integer);
    float real = 0;
    MP4GetTrackFloatProperty(file, id, "tkhd.width", &real);
    const char* text = nullptr;
    if (MP4GetTrackStringProperty(file, id, "mdia.hdlr.name", &text))
        TouchText(text);
    bytes = nullptr;
    size = 0;
    if (MP4GetTrackBytesProperty(file, id, "mdia.minf.stbl.stsd.*.esds.decConfigDescr.decSpecificInfo.info", &bytes,
                                 &size))
        TouchAndRelease(bytes, size);

    MP4ConvertFromTrackTimestamp(file, id, duration, 1000);
    MP4ConvertToTrackTimestamp(file, id, 1000, 90000);
    MP4ConvertFromTrackDuration(file, id, duration, 44100);
    MP4ConvertToTrackDuration(file, id, duration, 1);
}

// One sample read the way the interface offers it: into a new block (size
// from the file), or into a caller's buffer of fixed capacity.
bool ReadOneSample(MP4FileRef file, MP4TrackId id, MP4SampleId sampleId, Budget& budget)
{
    uint32_t claimed = MP4GetSampleSize(file, id, sampleId);
    MP4Timestamp start = 0;
    MP4Duration duration = 0, offset = 0;
    bool sync = false;

    static uint8_t fixed[4096];
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (claimed <= sizeof(fixed) && (sampleId & 1)) {
        bytes = fixed;
        size = sizeof(fixed);
        if (!MP4ReadSample(file, id, sampleId, &bytes, &size, &start, &duration, &offset, &sync))
            return false;
        Touch(bytes, size);
        return true;
    }
    // A claim beyond what is left of the byte cap is still asked for, once:
    // the library must refuse it before allocating. Further ones are skipped.
    if (claimed > budget.bytes) {
        if (budget.bytes == 0)
            return false;
        budget.bytes = 0;
    } else {
        budget.bytes -= claimed;
    }
    if (!MP4ReadSample(file, id, sampleId, &bytes, &size, &start, &duration, &offset, &sync)) {
        if (bytes)
            std::abort();  // a failed read hands out no block
        return false;
    }
    TouchAndRelease(bytes, size);
    return true;
}

void ReadSamples(MP4FileRef file, MP4TrackId id, Budget& budget)
{
    // A table that fails for one sample mostly fails for all the rest: after
    // a run of failures the track is left, which keeps a run fast.
    uint32_t count = MP4GetTrackNumberOfSamples(file, id);
    uint32_t failures = 0;
    for (MP4SampleId s = 1; s <= count && failures < 16 && budget.TakeSample(); s++) {
        bool read = ReadOneSample(file, id, s, budget);
        MP4GetSampleTime(file, id, s);
        MP4GetSampleDuration(file, id, s);
        MP4GetSampleRenderingOffset(file, id, s);
        MP4GetSampleSync(file, id, s);
        failures = read ? 0 : failures + 1;
    }
    // The ids just past each end.
    for (MP4SampleId s : {MP4SampleId(0), count, count + 1, MP4SampleId(0xFFFFFFFF)}) {
        if (!budget.TakeSample())
            break;
        MP4GetSampleSize(file, id, s);
        MP4GetSampleTime(file, id, s);
        MP4GetSampleSync(file, id, s);
        ReadOneSample(file, id, s, budget);
    }
}

void LookUpTimes(MP4FileRef file, MP4TrackId id, Budget& budget)
{
    MP4Duration duration = MP4GetTrackDuration(file, id);
    if (duration == MP4_INVALID_DURATION)
        duration = 0;
    const MP4Timestamp times[] = {0, 1, duration / 3, duration / 2, duration - 1, duration, duration + 1,
                                  MP4Timestamp(0xFFFFFFFF), MP4_INVALID_TIMESTAMP};
    for (MP4Timestamp when : times) {
        if (budget.timeLookups == 0)
            return;
        budget.timeLookups--;
        MP4GetSampleIdFromTime(file, id, when, false);
        MP4GetSampleIdFromTime(file, id, when, true);
        MP4Timestamp start = 0;
        MP4Duration length = 0;
        MP4GetSampleIdFromEditTime(file, id, when, &start, &length);

        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        if (budget.bytes > 0 && MP4ReadSampleFromTime(file, id, when, &bytes, &size, &start, &length, nullptr,
                                                      nullptr)) {
            budget.bytes -= size < budget.bytes ? size : budget.bytes;
            TouchAndRelease(bytes, size);
        }
        bytes = nullptr;
        size = 0;
        if (budget.bytes > 0 && MP4ReadSampleByEditTime(file, id, when, &bytes, &size, &start, &length, nullptr,
                                                        nullptr)) {
            budget.bytes -= size < budget.bytes ? size : budget.bytes;
            TouchAndRelease(bytes, size);
        }
    }
}

void ReadEdits(MP4FileRef file, MP4TrackId id, const Budget& budget)
{
    uint32_t count = MP4GetTrackNumberOfEdits(file, id);
    MP4GetTrackEditTotalDuration(file, id, 0);
    MP4GetTrackEditTotalDuration(file, id, count);
    for (MP4EditId e = 1; e <= count + 1 && e <= budget.edits; e++) {
        MP4GetTrackEditMediaStart(file, id, e);
        MP4GetTrackEditDuration(file, id, e);
        MP4GetTrackEditDwell(file, id, e);
        MP4GetTrackEditTotalDuration(file, id, e);
    }
}

void ReadHints(MP4FileRef file, MP4TrackId id, Budget& budget)
{
    char* payloadName = nullptr;
    char* encoding = nullptr;
    uint8_t payloadNumber = 0;
    uint16_t maxPayload = 0;
    if (MP4GetHintTrackRtpPayload(file, id, &payloadName, &payloadNumber, &maxPayload, &encoding)) {
        TouchText(payloadName);
        TouchText(encoding);
        MP4ReleaseMemory(payloadName);
        MP4ReleaseMemory(encoding);
    }
    TouchText(MP4GetHintTrackSdp(file, id));
    MP4GetHintTrackReferenceTrackId(file, id);
    MP4GetRtpTimestampStart(file, id);

    uint32_t count = MP4GetTrackNumberOfSamples(file, id);
    uint32_t failures = 0;
    for (MP4SampleId s = 1; s <= count + 1 && failures < 16 && budget.hintPackets > 0 && budget.TakeSample(); s++) {
        uint16_t packets = 0;
        if (!MP4ReadRtpHint(file, id, s, &packets)) {
            failures++;
            continue;
        }
        failures = 0;
        MP4GetRtpHintNumberOfPackets(file, id);
        for (uint32_t p = 0; p <= packets && budget.hintPackets > 0; p++) {
            budget.hintPackets--;
            uint16_t index = uint16_t(p);
            MP4GetRtpPacketBFrame(file, id, index);
            MP4GetRtpPacketTransmitOffset(file, id, index);
            uint8_t* bytes = nullptr;
            uint32_t size = 0;
            if (MP4ReadRtpPacket(file, id, index, &bytes, &size, 0x12345678, true, true))
                TouchAndRelease(bytes, size);
            uint8_t fixed[64];
            bytes = fixed;
            size = sizeof(fixed);
            MP4ReadRtpPacket(file, id, index, &bytes, &size, 0, false, true);
        }
    }
}

// ---- Whole file -------------------------------------------------------------------------

void ReadChapters(MP4FileRef file)
{
    for (MP4ChapterKind kind : {MP4ChapterKindAny, MP4ChapterKindQuickTime, MP4ChapterKindNero, MP4ChapterKindNone}) {
        MP4ChapterRecord* list = nullptr;
        uint32_t count = 0;
        MP4GetChapters(file, &list, &count, kind);
        for (uint32_t i = 0; list && i < count; i++) {
            if (list[i].titleLength >= sizeof(list[i].title) || list[i].title[list[i].titleLength] != '\0')
                std::abort();  // a title the record cannot hold
            TouchText(list[i].title);
        }
        MP4ReleaseMemory(list);
    }
}

void ReadTags(MP4FileRef file)
{
    const MP4Tags* tags = MP4TagsAlloc();
    if (!tags)
        return;
    if (MP4TagsFetch(tags, file)) {
        for (const char* text : {tags->name, tags->artist, tags->album, tags->genre, tags->comments, tags->lyrics,
                                 tags->copyright, tags->encodingTool, tags->xid, tags->iTunesAccount})
            TouchText(text);
        for (uint32_t i = 0; i < tags->artworkCount; i++)
            Touch(tags->artwork[i].data, tags->artwork[i].size);
        if (tags->track)
            Touch(tags->track, sizeof(*tags->track));
        if (tags->playlistID)
            Touch(tags->playlistID, sizeof(*tags->playlistID));
        bool hasItems = false;
        MP4TagsHasItems(tags, &hasItems);
    }
    MP4TagsFree(tags);

    auto touchList = [](MP4ItmfItemList* list) {
        if (!list)
            return;
        for (uint32_t i = 0; i < list->count; i++) {
            const MP4ItmfItem& item = list->items[i];
            TouchText(item.code);
            TouchText(item.mean);
            TouchText(item.name);
            for (uint32_t d = 0; d < item.dataCount; d++)
                Touch(item.dataEntries[d].value, item.dataEntries[d].valueSize);
        }
        MP4ItmfFreeItemList(list);
    };
    touchList(MP4ItmfGetItems(file));
    touchList(MP4ItmfGetItemsByCode(file, "covr"));
    touchList(MP4ItmfGetItemsByMeaning(file, "com.apple.iTunes", nullptr));
    touchList(MP4ItmfGetItemsByMeaning(file, "com.apple.iTunes", "iTunNORM"));
}

void QueryMovie(MP4FileRef file)
{
    TouchText(MP4GetFilename(file));
    MP4Duration duration = MP4GetDuration(file);
    MP4GetTimeScale(file);
    MP4ConvertFromMovieDuration(file, duration, 1000);
    MP4GetODProfileLevel(file);
    MP4GetSceneProfileLevel(file);
    MP4GetAudioProfileLevel(file);
    MP4GetGraphicsProfileLevel(file);
    TouchText(MP4GetSessionSdp(file));
    MP4HaveAtom(file, "moov.udta.meta.ilst");
    uint64_t integer = 0;
    MP4GetIntegerProperty(file, "moov.mvhd.nextTrackId", &integer);
    MP4GetIntegerProperty(file, "moov.trak[1].mdia.minf.stbl.stts.entries[1].sampleDelta", &integer);
    float real = 0;
    MP4GetFloatProperty(file, "moov.mvhd.rate", &real);
    const char* brand = nullptr;
    if (MP4GetStringProperty(file, "ftyp.majorBrand", &brand))
        TouchText(brand);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (MP4GetBytesProperty(file, "moov.iods.ODProfileLevelId", &bytes, &size))
        TouchAndRelease(bytes, size);
}

void Exercise(MP4FileRef file)
{
    Budget budget;
    QueryMovie(file);

    uint32_t tracks = MP4GetNumberOfTracks(file, nullptr, 0);
    MP4GetNumberOfTracks(file, "vide", 0);
    MP4GetNumberOfTracks(file, "audio", 0x40);
    MP4FindTrackId(file, 0, "hint", 0);
    for (uint32_t i = 0; i <= tracks && i < 0xFFFF; i++) {
        MP4TrackId id = MP4FindTrackId(file, uint16_t(i), nullptr, 0);
        if (id == MP4_INVALID_TRACK_ID)
            continue;
        MP4FindTrackIndex(file, id);
        QueryTrack(file, id);
        ReadSamples(file, id, budget);
        LookUpTimes(file, id, budget);
        ReadEdits(file, id, budget);
        const char* type = MP4GetTrackType(file, id);
        if (type && std::strcmp(type, "hint") == 0)
            ReadHints(file, id, budget);
    }
    // A track id no track has.
    QueryTrack(file, 0xFFFF);

    ReadChapters(file);
    ReadTags(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!vantrel::fuzz::QuietStandardOutput())
        return 1;
    MP4SetLogHandler(FormatAndDrop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!vantrel::fuzz::WriteInput(InputPath(), data, size))
        return 0;

    // Small inputs have every line formatted; large ones (the seeds of real
    // files) keep to errors and warnings, which is fast.
    MP4SetLogVerbosity(size < 4096 ? MP4_LOG_VERBOSE4 : MP4_LOG_WARNING);

    g_memory = Memory{data, size, 0, false};
    MP4FileRef file = MP4ReadProvider(InputPath().c_str(), &kMemoryCallbacks);
    // Only opening looks at the named file; the bytes come from memory. A
    // run that is stopped (a worker ended by its time limit) leaves nothing.
    std::remove(InputPath().c_str());
    if (file) {
        Exercise(file);
        MP4Close(file, 0);
    }
    if (g_memory.open)
        std::abort();  // the file was not closed
    return 0;
}
