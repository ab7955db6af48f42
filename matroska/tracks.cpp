// Track entries: every value that later code trusts is checked here, and a
// zlib-compressed CodecPrivate is inflated so that users see plain bytes.
#include "matroska/matroska_internal.h"

#include <zlib.h>

#include <cstring>

namespace mkv {

namespace {

// The entry cannot be used; it is passed over without a message.
struct TrackDropped {};

// An exclusive bound for values that must fit in 32 bits: 4294967295 passes, 4294967296 does not.
constexpr uint64_t below32 = uint64_t{1} << 32;

// One track entry while it is read; the variable parts live in temporary
// blocks until the entry is finished.
struct Entry {
    // The owners get the file so that their blocks go back to the allocator they came from, on a
    // normal return as well as when an exception leaves parseTrackEntry.
    explicit Entry(MatroskaFile *mf) : name(mf), codecId(mf), codecPrivate(mf), compSettings(mf) {}
    TrackInfo track{};
    Owned name;
    Owned codecId;
    Owned codecPrivate;
    Owned compSettings;
    // Kept apart from the codecPrivate block because an empty CodecPrivate leaves that block null,
    // and a second element must still be noticed.
    bool haveCodecPrivate = false;
    int encodings = 0;
    // Bit 1 says the frames are encoded, bit 2 the codec private data; 3 means both. Frames alone
    // is the default.
    uint64_t scope = 1;
};

uint32_t readUInt32(MatroskaFile *mf, uint64_t size, const char *message) {
    uint64_t value = readUInt(mf, size);
    // The message goes through "%s" so that it is never itself read as a format string.
    if (value >= below32)
        raiseError(mf, "%s", message);
    return static_cast<uint32_t>(value);
}

// The display size falls back to the pixel size whichever order the elements come in. With
// PixelWidth 1920 alone, displayWidth becomes 1920. With DisplayWidth 1024 as well, it ends as
// 1024: read later, it overwrites the fallback; read earlier, its flag keeps PixelWidth from
// replacing it.
void parseVideo(MatroskaFile *mf, uint64_t size, MatroskaVideoInfo &video) {
    bool haveDisplayWidth = false;
    bool haveDisplayHeight = false;
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::PixelWidth:
            video.pixelWidth = readUInt32(mf, childSize, "PixelWidth is too large");
            if (!haveDisplayWidth)
                video.displayWidth = video.pixelWidth;
            break;
        case id::PixelHeight:
            video.pixelHeight = readUInt32(mf, childSize, "PixelHeight is too large");
            if (!haveDisplayHeight)
                video.displayHeight = video.pixelHeight;
            break;
        case id::DisplayWidth:
            video.displayWidth = readUInt32(mf, childSize, "DisplayWidth is too large");
            haveDisplayWidth = true;
            break;
        case id::DisplayHeight:
            video.displayHeight = readUInt32(mf, childSize, "DisplayHeight is too large");
            haveDisplayHeight = true;
            break;
        case id::PixelCropLeft: video.cropLeft = readUInt32(mf, childSize, "PixelCropLeft is too large"); break;
        case id::PixelCropTop: video.cropTop = readUInt32(mf, childSize, "PixelCropTop is too large"); break;
        case id::PixelCropRight: video.cropRight = readUInt32(mf, childSize, "PixelCropRight is too large"); break;
        case id::PixelCropBottom: video.cropBottom = readUInt32(mf, childSize, "PixelCropBottom is too large"); break;
        case id::StereoMode: {
            uint64_t mode = readUInt(mf, childSize);
            // Checked on the full 64-bit value, before the cast could fold a large number into the
            // valid range.
            if (mode > 3)
                raiseError(mf, "Invalid stereo mode");
            video.stereoMode = static_cast<uint8_t>(mode);
            break;
        }
        case id::DisplayUnit: video.displayUnit = static_cast<uint8_t>(readUInt(mf, childSize)); break;
        case id::AspectRatioType: video.aspectRatioType = static_cast<uint8_t>(readUInt(mf, childSize)); break;
        case id::ColourSpace:
            // A four-byte code; an element of any other size means nothing.
            if (childSize == 4)
                video.colourSpace = static_cast<uint32_t>(readUInt(mf, 4));
            else
                skipBytes(mf, childSize);
            break;
        case id::GammaValue: video.gammaValue = readFloat(mf, childSize); break;
        case id::FlagInterlaced: video.interlaced = readUInt(mf, childSize) != 0; break;
        default: skipBytes(mf, childSize); break;
        }
    });
}

// Defaults are filled in after the loop, once it is known which elements were present, because the
// children may come in any order.
void parseAudio(MatroskaFile *mf, uint64_t size, MatroskaAudioInfo &audio) {
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::SamplingFrequency: audio.samplingFreq = readFloat(mf, childSize); break;
        case id::OutputSamplingFrequency: audio.outputSamplingFreq = readFloat(mf, childSize); break;
        case id::Channels: {
            uint64_t channels = readUInt(mf, childSize);
            if (channels == 0 || channels > 255)
                raiseError(mf, "Invalid Channels value");
            audio.channels = static_cast<uint8_t>(channels);
            break;
        }
        case id::BitDepth: audio.bitDepth = static_cast<uint8_t>(readUInt(mf, childSize)); break;
        default: skipBytes(mf, childSize); break;
        }
    });
    // A stored zero has already raised an error, so zero here means that the element was absent.
    if (audio.channels == 0)
        audio.channels = 1;
    // Rates are fixed point with 32 fraction bits, so 8000 << 32 is 8000.0. The test looks at the
    // whole part, so a rate of 0.5 is replaced too.
    if (matroskaFixedInt(audio.samplingFreq) == 0)
        audio.samplingFreq = int64_t{8000} << 32;
    // Must follow the line above: when both rates are missing, the output rate then also becomes
    // 8000.0 instead of staying zero.
    if (matroskaFixedInt(audio.outputSamplingFreq) == 0)
        audio.outputSamplingFreq = audio.samplingFreq;
}

void parseCompression(MatroskaFile *mf, uint64_t size, Entry &entry) {
    forEachChild(mf, size, [&](uint32_t childId, uint64_t childSize) {
        switch (childId) {
        case id::ContentCompAlgo: {
            entry.track.compressed = 1;
            uint64_t algo = readUInt(mf, childSize);
            // An algorithm outside this list drops the track alone, while the other tracks stay
            // usable. An error raised here would not be caught by parseTrackEntry.
            if (algo != 0 && algo != 1 && algo != 3)
                throw TrackDropped{};
            entry.track.compAlgo = static_cast<uint32_t>(algo);
            break;
        }
        case id::ContentCompSettings: {
            // The size is checked before the allocation and before the casts to 32 bits below.
            if (childSize > limit::compSettingsBytes)
                throw TrackDropped{};
            // A size of zero asks for no block, so a null pointer counts as a failed allocation
            // only when there was something to allocate.
            entry.compSettings.reset(childSize ? allocate(mf, childSize) : nullptr);
            if (childSize && !entry.compSettings.get())
                raiseError(mf, "Out of memory");
            readBytes(mf, entry.compSettings.get(), static_cast<int32_t>(childSize));
            entry.track.compSettingsSize = static_cast<uint32_t>(childSize);
            break;
        }
        default: skipBytes(mf, childSize); break;
        }
    });
}

void parseEncodings(MatroskaFile *mf, uint64_t size, Entry &entry) {
    forEachChild(mf, size, id::ContentEncoding, [&](uint64_t childSize) {
        // One encoding is all the frame reader can undo.
        if (++entry.encodings > 1)
            throw TrackDropped{};
        // These are the values for an encoding that leaves its details out. One without a
        // ContentCompression child therefore counts as compressed with algorithm 0, which
        // inflateCodecPrivate handles, and applies to frames.
        entry.track.compressed = 1;
        entry.track.compAlgo = 0;
        entry.scope = 1;
        forEachChild(mf, childSize, [&](uint32_t encId, uint64_t encSize) {
            switch (encId) {
            case id::ContentEncodingOrder: readUInt(mf, encSize); break;
            case id::ContentEncodingScope: entry.scope = readUInt(mf, encSize); break;
            case id::ContentEncodingType:
                if (readUInt(mf, encSize) != 0)
                    throw TrackDropped{};  // encrypted
                break;
            case id::ContentCompression: parseCompression(mf, encSize, entry); break;
            default: skipBytes(mf, encSize); break;
            }
        });
    });
}

voidpf zAlloc(voidpf opaque, uInt items, uInt size) {
    // The product is formed in 64 bits, since two 32-bit factors could wrap and yield a block that
    // is too small.
    return allocate(static_cast<MatroskaFile *>(opaque), uint64_t{items} * size);
}

void zFree(voidpf opaque, voidpf block) { release(static_cast<MatroskaFile *>(opaque), block); }

// raiseError leaves by exception, so the zlib state is freed by a destructor and not at each exit.
// Create it only after inflateInit has succeeded.
struct InflateGuard {
    z_stream *stream;
    ~InflateGuard() { inflateEnd(stream); }
};

// Inflates the codec private data in place of the stored bytes. The output
// size is learnt first, with a cap, so a tiny input cannot ask for a huge
// block.
void inflateCodecPrivate(MatroskaFile *mf, Entry &entry) {
    z_stream z{};
    // The hooks must be in place before inflateInit, which already allocates through them; opaque
    // hands the file to zAlloc and zFree.
    z.zalloc = zAlloc;
    z.zfree = zFree;
    z.opaque = mf;
    if (inflateInit(&z) != Z_OK)
        raiseError(mf, "inflateInit failed");
    InflateGuard guard{&z};

    // The first pass only counts, so each round overwrites the same scratch bytes. For 100 bytes
    // of output, the first round fills all 64 and the second writes 36, leaving avail_out at 28,
    // which makes total 64 + 36 = 100.
    uint8_t scratch[64];
    uint64_t total = 0;
    z.next_in = static_cast<Bytef *>(entry.codecPrivate.get());
    z.avail_in = entry.track.codecPrivateSize;
    for (;;) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        int result = inflate(&z, Z_NO_FLUSH);
        total += sizeof scratch - z.avail_out;
        // Tested in every round, so the work stops at most one scratch buffer past the cap and not
        // at the end of the data.
        if (total > limit::inflatedCodecPrivateBytes)
            raiseError(mf, "CodecPrivate inflates to more than %d bytes",
                       static_cast<int>(limit::inflatedCodecPrivateBytes));
        if (result == Z_STREAM_END)
            break;
        // This also ends the loop on truncated input: once inflate can make no progress it returns
        // Z_BUF_ERROR, which is not Z_OK.
        if (result != Z_OK)
            raiseError(mf, "invalid compressed data in CodecPrivate");
    }

    // Rewinds the decoder but keeps its allocated state. The input pointer and count are not part
    // of that, so they are set again below for the second pass.
    inflateReset(&z);
    // An empty result still gets one byte, so that null can only mean a failed allocation.
    Owned output(mf, allocate(mf, total ? total : 1));
    if (!output.get())
        raiseError(mf, "Out of memory");
    z.next_in = static_cast<Bytef *>(entry.codecPrivate.get());
    z.avail_in = entry.track.codecPrivateSize;
    z.next_out = static_cast<Bytef *>(output.get());
    z.avail_out = static_cast<uInt>(total);
    // Z_FINISH asks for everything in one call. The output block has exactly the counted size, so
    // anything but Z_STREAM_END means that the two passes disagree.
    if (inflate(&z, Z_FINISH) != Z_STREAM_END)
        raiseError(mf, "inflate failed");
    // The compressed block is replaced only now because it was the input until the line above.
    // Size and block must change together, as storeTrack copies by the size.
    entry.codecPrivate.reset(output.take());
    entry.track.codecPrivateSize = static_cast<uint32_t>(total);
}

// Handles one child of a track entry. A repeated name, codec ID or codec private element is an
// error, while a repeated plain number or flag overwrites the earlier one. Range checks come
// before the narrowing casts.
void readEntryChild(MatroskaFile *mf, uint32_t childId, uint64_t childSize, Entry &entry) {
    TrackInfo &t = entry.track;
    switch (childId) {
    case id::TrackNumber: {
        uint64_t number = readUInt(mf, childSize);
        if (number > limit::maxTrackNumber)
            raiseError(mf, "Track number is >255 (%d)", static_cast<int>(number));
        t.number = static_cast<uint8_t>(number);
        break;
    }
    case id::TrackType: {
        uint64_t type = readUInt(mf, childSize);
        // Leaves 1 to 254 as valid types.
        if (type == 0 || type >= 255)
            raiseError(mf, "Invalid track type: %d", static_cast<int>(type));
        t.type = static_cast<uint8_t>(type);
        break;
    }
    case id::TrackOverlay: {
        uint64_t overlay = readUInt(mf, childSize);
        if (overlay > 255)
            raiseError(mf, "Track number in TrackOverlay is too large: %d", static_cast<int>(overlay));
        t.trackOverlay = static_cast<uint8_t>(overlay);
        break;
    }
    case id::TrackUID: t.uid = readUInt(mf, childSize); break;
    case id::DefaultDuration: t.defaultDuration = readUInt(mf, childSize); break;
    case id::MinCache:
        t.minCache = readUInt(mf, childSize);
        if (t.minCache >= below32)
            raiseError(mf, "MinCache is too large");
        break;
    case id::MaxCache:
        t.maxCache = readUInt(mf, childSize);
        if (t.maxCache >= below32)
            raiseError(mf, "MaxCache is too large");
        break;
    case id::TrackTimecodeScale: t.timecodeScale = readFloat(mf, childSize); break;
    case id::MaxBlockAdditionID: t.maxBlockAdditionId = static_cast<uint32_t>(readUInt(mf, childSize)); break;
    case id::FlagEnabled: t.enabled = readUInt(mf, childSize) != 0; break;
    case id::FlagDefault: t.isDefault = readUInt(mf, childSize) != 0; break;
    case id::FlagLacing: t.lacing = readUInt(mf, childSize) != 0; break;
    case id::CodecDecodeAll: t.decodeAll = readUInt(mf, childSize) != 0; break;
    case id::Name:
        if (entry.name.get())
            raiseError(mf, "Duplicate Track Name");
        entry.name.reset(readText(mf, childSize));
        break;
    case id::CodecID:
        if (entry.codecId.get())
            raiseError(mf, "Duplicate CodecID");
        entry.codecId.reset(readText(mf, childSize));
        break;
    case id::CodecPrivate:
        if (entry.haveCodecPrivate)
            raiseError(mf, "Duplicate CodecPrivate");
        // The size is clamped for the message only, to fit %d: an element of 5000000000 bytes is
        // reported as 2147483647.
        if (childSize > limit::codecPrivateBytes)
            raiseError(mf, "CodecPrivate is too large: %d", static_cast<int>(childSize > 0x7FFFFFFF ? 0x7FFFFFFF : childSize));
        entry.haveCodecPrivate = true;
        if (childSize) {
            entry.codecPrivate.reset(allocate(mf, childSize));
            if (!entry.codecPrivate.get())
                raiseError(mf, "Out of memory");
            readBytes(mf, entry.codecPrivate.get(), static_cast<int32_t>(childSize));
        }
        t.codecPrivateSize = static_cast<uint32_t>(childSize);
        break;
    case id::Language: readLanguage(mf, childSize, t.language); break;
    case id::Video: parseVideo(mf, childSize, t.video); break;
    case id::Audio: parseAudio(mf, childSize, t.audio); break;
    case id::ContentEncodings: parseEncodings(mf, childSize, entry); break;
    default: skipBytes(mf, childSize); break;
    }
}

// Copies the finished entry into its one block and stores it.
void storeTrack(MatroskaFile *mf, Entry &entry) {
    TrackInfo &t = entry.track;
    if (mf->tracks.count >= limit::maxTracks)
        raiseError(mf, "Too many tracks.");
    // An absent name counts 0 bytes and an empty one 1, for its terminator. That keeps them apart
    // in the stored track: a null pointer against an empty string.
    size_t nameBytes = entry.name.get() ? strlen(static_cast<char *>(entry.name.get())) + 1 : 0;
    // Needs a codec ID to be present; parseTrackEntry has checked that before it calls here.
    size_t idBytes = strlen(static_cast<char *>(entry.codecId.get())) + 1;
    // The struct and its variable parts share one block, summed in 64 bits so that large sizes
    // cannot wrap. With 40 bytes of private data, no settings, a name of 4 letters and an ID of 6,
    // the tail is 40 + 0 + 5 + 7 = 52 bytes.
    uint64_t bytes = sizeof(TrackInfo) + uint64_t{t.codecPrivateSize} + t.compSettingsSize + nameBytes + idBytes;

    // Room in the list is made before the block is allocated. Nothing after the allocation check
    // can then fail and leave the block without an owner.
    reserveOne(mf, mf->tracks);
    auto *block = static_cast<uint8_t *>(allocate(mf, bytes));
    if (!block)
        raiseError(mf, "Out of memory");
    auto *stored = reinterpret_cast<TrackInfo *>(block);
    *stored = t;
    // tail marks the next free byte behind the struct. The parts must be copied in full agreement
    // with the sum above: a part added to one and not the other would overrun the block.
    uint8_t *tail = block + sizeof(TrackInfo);
    stored->codecPrivate = nullptr;
    if (t.codecPrivateSize) {
        memcpy(tail, entry.codecPrivate.get(), t.codecPrivateSize);
        stored->codecPrivate = tail;
        tail += t.codecPrivateSize;
    }
    stored->compSettings = nullptr;
    if (t.compSettingsSize) {
        memcpy(tail, entry.compSettings.get(), t.compSettingsSize);
        stored->compSettings = tail;
        tail += t.compSettingsSize;
    }
    stored->name = nullptr;
    if (nameBytes) {
        memcpy(tail, entry.name.get(), nameBytes);
        stored->name = reinterpret_cast<char *>(tail);
        tail += nameBytes;
    }
    memcpy(tail, entry.codecId.get(), idBytes);
    stored->codecId = reinterpret_cast<char *>(tail);
    // An empty language means none was stored in the entry. The 4 bytes include the terminator.
    if (stored->language[0] == '\0')
        memcpy(stored->language, "eng", 4);
    mf->tracks.items[mf->tracks.count++] = stored;
}

// Reads one entry into temporaries, settles its compression and stores it. A dropped or duplicate
// track leaves nothing behind, as the temporaries free themselves.
void parseTrackEntry(MatroskaFile *mf, uint64_t size) {
    // Computed before any child is read, while the stream stands at the start of the entry's data.
    uint64_t end = addPosition(readPosition(mf), size);
    Entry entry(mf);
    TrackInfo &t = entry.track;
    // Values for elements that the entry leaves out. The scale is fixed point like the sampling
    // rates, so 1 << 32 is 1.0.
    t.enabled = t.isDefault = t.lacing = t.decodeAll = 1;
    t.timecodeScale = int64_t{1} << 32;

    try {
        forEachChild(mf, size,
                     [&](uint32_t childId, uint64_t childSize) { readEntryChild(mf, childId, childSize, entry); });
    } catch (const TrackDropped &) {
        // TrackDropped may be thrown in the middle of a nested element. Without this seek, the
        // caller would look for the next entry inside the dropped one.
        seekTo(mf, end);
        return;
    }

    if (!entry.codecId.get())
        raiseError(mf, "Track has no Codec ID");
    // A UID of zero means none was given, so tracks without one are never taken for duplicates. No
    // seek is needed on the return below, because the loop has read the whole entry.
    if (t.uid != 0) {
        for (uint32_t i = 0; i < mf->tracks.count; ++i)
            if (mf->tracks.items[i]->uid == t.uid)
                return;  // the same track twice: the first one stands
    }
    // Must run before the next step, which can clear the compressed flag tested here. With
    // algorithm 0, scope 1 leaves the private data as stored, scope 2 inflates it and then marks
    // the frames plain, and scope 3 inflates it and keeps the frames marked as compressed.
    if (t.compressed && t.compAlgo == 0 && (entry.scope & 2) && t.codecPrivateSize)
        inflateCodecPrivate(mf, entry);
    if (t.compressed && !(entry.scope & 1)) {
        // Only the codec private data was compressed: frames are plain.
        t.compressed = 0;
        entry.compSettings.reset(nullptr);
        t.compSettingsSize = 0;
    }
    storeTrack(mf, entry);
}

}  // namespace

void parseTracks(MatroskaFile *mf, uint64_t size) {
    // Set before the entries are read, so the mark stands even if an error ends the section early.
    mf->sectionMarks |= markTracks;
    forEachChild(mf, size, id::TrackEntry, [&](uint64_t childSize) { parseTrackEntry(mf, childSize); });
}

}  // namespace mkv
