/*
 * Opens a movie by reading it twice: QTMovie::open finds the movie box and parses it from memory,
 * while an mp4v2 handle on the same file supplies time scales, durations, sample counts and sample
 * data. readMovieBox joins both into the track list, matching them by track ID, and then settles
 * the chapter track and the user data. The free functions interpret one sample description at a
 * time and need no open movie. chapters() reads samples through the handle, which stays open until
 * the movie is destroyed. Box offsets are relative to the byte array they were parsed from, and
 * sizes are checked before fields are read.
 */
#include "importers/quicktime/QTMovie.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <bit>

#include "framework/base/KRMacRoman.h"

namespace {

// No movie box of a real movie comes near this; a larger one is damage.
constexpr uint64_t kMaxMovieBoxSize = uint64_t(512) << 20;
// The size of a sample entry's header (size, type, 6 reserved bytes, data
// reference index), and of the fields of image and sound descriptions.
constexpr qsizetype kEntryHeaderSize = 16;
// Counted from the end of the 16-byte entry header, so the extension boxes of an image description
// start at byte 86, and those of a sound description at 36, 52 or 72 by version.
constexpr qsizetype kImageFieldsSize = 70;
constexpr qsizetype kSoundFieldsV0 = 20;
constexpr qsizetype kSoundFieldsV1 = 36;
constexpr qsizetype kSoundFieldsV2 = 56;

// The big-endian readers check no bounds; the caller must have made sure that the bytes are there.
// The casts to uint8_t keep a byte such as 0xA9 from being sign-extended where char is signed.
uint16_t be16(const QByteArray& b, qsizetype at)
{
    return uint16_t(uint8_t(b[at]) << 8 | uint8_t(b[at + 1]));
}

uint32_t be32(const QByteArray& b, qsizetype at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

uint64_t be64(const QByteArray& b, qsizetype at)
{
    return uint64_t(be32(b, at)) << 32 | be32(b, at + 4);
}

// One box inside a byte range: its type and its payload's place.
struct Box {
    // Holds offsets, not data, so a Box means something only together with the byte array it was
    // found in.
    uint32_t type = 0;
    qsizetype payload = 0;  // offset of the payload
    qsizetype size = 0;     // payload bytes
};

// The boxes of bytes[from, to), in order; stops at the first box whose size
// does not fit the range (or a size of 0, which only a top-level box may
// use). A QuickTime terminator (four zero bytes) ends the run too.
std::vector<Box> children(const QByteArray& bytes, qsizetype from, qsizetype to)
{
    std::vector<Box> boxes;
    qsizetype at = from;
    while (to - at >= 8) {
        uint64_t size = be32(bytes, at);
        const uint32_t type = be32(bytes, at + 4);
        qsizetype header = 8;
        // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1) {
            if (to - at < 16)
                break;
            size = be64(bytes, at + 8);
            header = 16;
        }
        // Refusing sizes below the header length also guarantees progress: a size of 0 would
        // otherwise keep the loop in place. A box of size 24 at offset 0 gives payload 8 and size
        // 16, and the next box is looked for at 24.
        if (size < uint64_t(header) || size > uint64_t(to - at))
            break;
        boxes.push_back({type, at + header, qsizetype(size) - header});
        at += qsizetype(size);
    }
    return boxes;
}

// The first box of the type wins. The pointer leads into the given vector and is valid only as
// long as that vector is unchanged.
const Box* find(const std::vector<Box>& boxes, uint32_t type)
{
    for (const Box& box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

std::vector<Box> childrenOf(const QByteArray& bytes, const Box& box)
{
    return children(bytes, box.payload, box.payload + box.size);
}

// A box found along a path of types from a list of boxes.
std::optional<Box> path(const QByteArray& bytes, const std::vector<Box>& from, std::initializer_list<uint32_t> types)
{
    const std::vector<Box>* level = &from;
    std::vector<Box> next;
    std::optional<Box> found;
    for (uint32_t type : types) {
        const Box* box = find(*level, type);
        if (!box)
            return std::nullopt;
        // The copy has to come before the next line, which replaces the vector that box points
        // into from the second level on.
        found = *box;
        next = childrenOf(bytes, *box);
        level = &next;
    }
    return found;
}

// Reads 16.16 fixed point: 0x07800000 is 1920.0.
double fixed16(uint32_t value)
{
    return double(value) / 65536.0;
}

// A text of QuickTime user data or of a chapter sample: UTF-16 behind a
// byte-order mark, else UTF-8, and bytes that are no UTF-8 as the Mac OS
// Roman text that older movies hold.
QString decodeText(const QByteArray& bytes)
{
    if (bytes.size() >= 2 && ((uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF) ||
                              (uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE))) {
        QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder(bytes));
    }
    // Stateless makes a sequence cut off at the end count as an error too, instead of being held
    // back for a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result converts only when it is turned into a QString, so the text must exist
    // before hasError is asked. A lone 0x8E, which is é in Mac OS Roman, fails here and takes the
    // fallback.
    QString text = utf8(bytes);
    if (utf8.hasError())
        return macRomanToString(bytes);
    return text;
}

}  // namespace

std::optional<QByteArray> QTSampleDescription::extension(uint32_t type) const
{
    const auto it = extensions.find(type);
    if (it == extensions.end())
        return std::nullopt;
    return it->second;
}

// Prefers the size from the track's clean aperture box; without one, the size in the track header
// serves.
std::pair<double, double> QTTrack::cleanDimensions() const
{
    if (cleanApertureDimensions)
        return *cleanApertureDimensions;
    return {trackWidth, trackHeight};
}

// Gives payloads without their box headers. When a type occurs twice the first box is kept, since
// emplace does not overwrite. An offset outside the bytes gives an empty map.
std::map<uint32_t, QByteArray> qtReadBoxes(const QByteArray& bytes, qsizetype from)
{
    std::map<uint32_t, QByteArray> boxes;
    if (from < 0 || from > bytes.size())
        return boxes;
    for (const Box& box : children(bytes, from, bytes.size()))
        boxes.emplace(box.type, bytes.mid(box.payload, box.size));
    return boxes;
}

// Takes the whole entry with its size and type in front. The output is written only on success, so
// a false answer leaves the caller's description as it was. Media types other than video and sound
// get just the data format and the raw entry.
bool qtReadSampleDescription(uint32_t mediaType, const QByteArray& entry, QTSampleDescription* description)
{
    if (entry.size() < kEntryHeaderSize)
        return false;
    QTSampleDescription d;
    d.dataFormat = be32(entry, 4);
    d.entry = entry;
    const qsizetype fields = kEntryHeaderSize;
    if (mediaType == qtFourCC("vide")) {
        if (entry.size() < fields + kImageFieldsSize)
            return false;
        d.width = be16(entry, fields + 16);
        d.height = be16(entry, fields + 18);
        d.extensions = qtReadBoxes(entry, fields + kImageFieldsSize);
    } else if (mediaType == qtFourCC("soun")) {
        if (entry.size() < fields + kSoundFieldsV0)
            return false;
        d.soundVersion = be16(entry, fields);
        d.channels = be16(entry, fields + 8);
        d.sampleSize = be16(entry, fields + 10);
        // The rate is 16.16 fixed point, so 0xAC440000 is 44100; its integer part ends at 65535.
        d.sampleRate = fixed16(be32(entry, fields + 16));
        qsizetype extensionsAt = fields + kSoundFieldsV0;
        // A version other than 1 or 2 is read like version 0, with its extensions right after the
        // 20 bytes of basic fields.
        if (d.soundVersion == 1) {
            if (entry.size() < fields + kSoundFieldsV1)
                return false;
            d.samplesPerPacket = be32(entry, fields + 20);
            d.bytesPerPacket = be32(entry, fields + 24);
            d.bytesPerFrame = be32(entry, fields + 28);
            extensionsAt = fields + kSoundFieldsV1;
        } else if (d.soundVersion == 2) {
            if (entry.size() < fields + kSoundFieldsV2)
                return false;
            // The sample rate as a double, the channel count, the bits per
            // channel, the format flags, then bytes and frames per packet.
            d.sampleRate = std::bit_cast<double>(be64(entry, fields + 24));
            // Capped rather than cut to 16 bits: 70000 becomes 65535, where a plain cast would
            // give 4464.
            d.channels = uint16_t(std::min<uint32_t>(be32(entry, fields + 32), 0xFFFF));
            d.sampleSize = uint16_t(std::min<uint32_t>(be32(entry, fields + 40), 0xFFFF));
            d.formatSpecificFlags = be32(entry, fields + 44);
            d.bytesPerFrame = be32(entry, fields + 48);
            d.samplesPerPacket = be32(entry, fields + 52);
            extensionsAt = fields + kSoundFieldsV2;
        }
        d.extensions = qtReadBoxes(entry, extensionsAt);
    }
    *description = std::move(d);
    return true;
}

// A layout tag holds the layout number in its upper 16 bits and the channel count in the lower 16.
// Two channels give 0x00650002 and six give 0x00930006. The count must fit in 16 bits, or it would
// run into the layout number.
uint32_t qtLayoutTagForChannels(uint32_t channels)
{
    switch (channels) {
    case 0:
        return 0;
    case 1:
        return 100u << 16 | 1;
    case 2:
        return 101u << 16 | 2;
    default:
        return 147u << 16 | channels;  // the discrete-in-order layout
    }
}

std::optional<QTChannelLayout> qtChannelLayout(const QTSampleDescription& description)
{
    // The payload starts with 4 bytes of version and flags, then come the tag, the channel bitmap
    // and the number of channel descriptions. A box shorter than these 16 bytes is passed over,
    // and the channel count decides instead.
    if (const auto chan = description.extension(qtFourCC("chan")); chan && chan->size() >= 16) {
        return QTChannelLayout{be32(*chan, 4), be32(*chan, 8), be32(*chan, 12)};
    }
    // What a description without a layout box plays.
    if (description.channels == 0)
        return std::nullopt;
    return QTChannelLayout{qtLayoutTagForChannels(description.channels), 0, 0};
}

// Looks up the layout number alone and ignores the channel count in the lower half. The bitmap is
// written only when the answer is true. The discrete layout 147 has no row, so a tag that
// qtLayoutTagForChannels made for three or more channels gives false.
bool qtChannelBitmapForLayoutTag(uint32_t tag, uint32_t* bitmap)
{
    // One bit per speaker. A bitmap says which speakers play but not in which order, so layouts
    // 121 to 124 all give 63.
    constexpr uint32_t L = 1, R = 2, C = 4, LFE = 8, Ls = 16, Rs = 32, Cs = 256, Rls = 512, Rrs = 1024;
    struct Row {
        uint32_t layout;
        uint32_t bitmap;
    };
    // The layouts of the channel orders that sources use, by layout number.
    static constexpr Row rows[] = {
        {100, C},                         // mono
        {101, L | R},                     // stereo
        {102, L | R},                     // stereo headphones
        {103, L | R},                     // matrix stereo
        {113, L | R | C},                 // MPEG 3.0 A
        {114, L | R | C},                 // MPEG 3.0 B
        {115, L | R | C | Cs},            // MPEG 4.0 A
        {116, L | R | C | Cs},            // MPEG 4.0 B
        {117, L | R | C | Ls | Rs},       // MPEG 5.0 A
        {118, L | R | C | Ls | Rs},       // MPEG 5.0 B
        {119, L | R | C | Ls | Rs},       // MPEG 5.0 C
        {120, L | R | C | Ls | Rs},       // MPEG 5.0 D
        {121, L | R | C | LFE | Ls | Rs},  // MPEG 5.1 A
        {122, L | R | C | LFE | Ls | Rs},  // MPEG 5.1 B
        {123, L | R | C | LFE | Ls | Rs},  // MPEG 5.1 C
        {124, L | R | C | LFE | Ls | Rs},  // MPEG 5.1 D
        {125, L | R | C | LFE | Ls | Rs | Cs},  // MPEG 6.1 A
        {126, L | R | C | LFE | Ls | Rs | Rls | Rrs},  // MPEG 7.1 A
        {127, L | R | C | LFE | Ls | Rs | Rls | Rrs},  // MPEG 7.1 B
        {128, L | R | C | LFE | Ls | Rs | Rls | Rrs},  // MPEG 7.1 C
        {131, L | R | Cs},                // ITU 2.1
        {132, L | R | Ls | Rs},           // ITU 2.2
        {149, L | R | C | LFE},           // DVD 10 (3.1)
        {137, L | R | C},                 // AC-3 3.0
        {138, L | R | C | Cs},            // AC-3 3.1... without LFE
        {139, L | R | C | Ls | Rs},       // AC-3 3.0.2 (5.0)
        {150, L | R | Cs | LFE},          // AC-3 2.1.1
        {151, L | R | C | LFE},           // AC-3 3.0.1
        {152, L | R | C | Cs | LFE},      // AC-3 3.1.1
        {153, L | R | C | Ls | Rs | LFE},  // AC-3 3.0.2.1
    };
    if ((tag >> 16) == 0)
        return false;
    for (const Row& row : rows) {
        if (row.layout == tag >> 16) {
            *bitmap = row.bitmap;
            return true;
        }
    }
    return false;
}

// Takes the first of "wave", "esds" and "alac" that is present, without its own box header; the
// payload of "wave" still contains boxes. Empty when the description has none of them.
QByteArray qtMagicCookie(const QTSampleDescription& description)
{
    if (const auto wave = description.extension(qtFourCC("wave")))
        return *wave;
    for (const uint32_t own : {qtFourCC("esds"), qtFourCC("alac")})
        if (const auto box = description.extension(own))
            return *box;
    return {};
}

// The handle is null when MP4Read failed in open, which then drops the half-made movie through
// here.
QTMovie::~QTMovie()
{
    if (_handle)
        MP4Close(_handle, 0);
}

std::unique_ptr<QTMovie> QTMovie::open(const QString& path, QString* reason)
{
    // The reason is optional: a null pointer drops the text, and the result is null either way.
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return std::unique_ptr<QTMovie>();
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("The file cannot be read."));
    const uint64_t fileSize = uint64_t(file.size());

    // The movie box among the top-level boxes.
    QByteArray moov;
    uint64_t at = 0;
    // Walks the top-level boxes by seeking from header to header, so media data of any size is
    // skipped unread. A failed read or a bad size ends the walk, which then reports a missing
    // movie header.
    while (at + 8 <= fileSize) {
        if (!file.seek(qint64(at)))
            break;
        const QByteArray header = file.read(16);
        // Near the end of the file fewer than 16 bytes may come back; 8 are enough unless the size
        // is a 64-bit one.
        if (header.size() < 8)
            break;
        uint64_t size = be32(header, 0);
        const uint32_t type = be32(header, 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (header.size() < 16)
                break;
            size = be64(header, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;  // to the end of the file
        }
        // Comparing with the bytes that are left, not with at + size, keeps a huge 64-bit size
        // from overflowing the sum.
        if (size < headerSize || size > fileSize - at)
            break;
        if (type == qtFourCC("moov")) {
            // Checked before the read, so that a damaged size does not lead to a huge allocation.
            if (size - headerSize > kMaxMovieBoxSize)
                return fail(QStringLiteral("The movie header is too large."));
            file.seek(qint64(at + headerSize));
            moov = file.read(qint64(size - headerSize));
            if (uint64_t(moov.size()) != size - headerSize)
                return fail(QStringLiteral("The movie header cannot be read."));
            break;
        }
        at += size;
    }
    // Also true for a movie box that is present but has no payload.
    if (moov.isEmpty())
        return fail(QStringLiteral("The file has no movie header."));
    file.close();

    std::unique_ptr<QTMovie> movie(new QTMovie());
    movie->_fileSize = fileSize;
    movie->_handle = MP4Read(QFile::encodeName(path).constData());
    if (!movie->_handle)
        return fail(QStringLiteral("The movie's tables cannot be read."));
    if (!movie->readMovieBox(moov, reason))
        return nullptr;
    return movie;
}

// Needs the handle to be open already. A track without a usable track header is skipped, while
// other missing boxes only leave their fields unset. False, with a reason, when no track remains.
bool QTMovie::readMovieBox(const QByteArray& moov, QString* reason)
{
    const std::vector<Box> top = children(moov, 0, moov.size());
    _movieTimeScale = MP4GetTimeScale(_handle);

    for (const Box& trak : top) {
        if (trak.type != qtFourCC("trak"))
            continue;
        const std::vector<Box> parts = childrenOf(moov, trak);
        QTTrack track;
        const Box* tkhd = find(parts, qtFourCC("tkhd"));
        if (!tkhd || tkhd->size < 84)
            continue;
        const bool tkhd64 = uint8_t(moov[tkhd->payload]) == 1;
        // Version 1 stores the two dates before the track ID as 64 bits, which moves the ID from
        // byte 12 to 20 and raises the smallest size from 84 to 96.
        const qsizetype idAt = tkhd->payload + (tkhd64 ? 20 : 12);
        if (tkhd->size < (tkhd64 ? 96 : 84))
            continue;
        track.trackId = be32(moov, idAt);
        track.enabled = (be32(moov, tkhd->payload) & 1) != 0;
        // Width and height are the last two fields, so counting back from the end serves both
        // versions: byte 76 in a header of 84 bytes, 88 in one of 96.
        const qsizetype sizeAt = tkhd->payload + tkhd->size - 8;
        track.trackWidth = fixed16(be32(moov, sizeAt));
        track.trackHeight = fixed16(be32(moov, sizeAt + 4));

        if (const auto clef = path(moov, parts, {qtFourCC("tapt"), qtFourCC("clef")}); clef && clef->size >= 12)
            track.cleanApertureDimensions = {fixed16(be32(moov, clef->payload + 4)),
                                             fixed16(be32(moov, clef->payload + 8))};
        // The payload is a plain list of 32-bit track IDs; leftover bytes that do not fill one are
        // ignored.
        if (const auto chap = path(moov, parts, {qtFourCC("tref"), qtFourCC("chap")}))
            for (qsizetype i = 0; i + 4 <= chap->size; i += 4)
                track.chapterReferences.push_back(be32(moov, chap->payload + i));
        if (const auto name = path(moov, parts, {qtFourCC("udta"), qtFourCC("name")})) {
            QByteArray bytes = moov.mid(name->payload, name->size);
            // The name may be closed by a nul, which ends it here. The bytes are stored undecoded.
            if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
                bytes.truncate(nul);
            track.name = bytes;
        }
        // The media type must be known before the sample description is read below, because it
        // decides how the entry's fields are laid out.
        if (const auto hdlr = path(moov, parts, {qtFourCC("mdia"), qtFourCC("hdlr")}); hdlr && hdlr->size >= 12)
            track.mediaType = be32(moov, hdlr->payload + 8);
        if (const auto mdhd = path(moov, parts, {qtFourCC("mdia"), qtFourCC("mdhd")}); mdhd && mdhd->size >= 24) {
            const bool v1 = uint8_t(moov[mdhd->payload]) == 1;
            // The language follows the dates, time scale and duration: byte 20 with 32-bit fields,
            // byte 32 with the 64-bit ones of version 1.
            if (!v1 || mdhd->size >= 36)
                track.language = be16(moov, mdhd->payload + (v1 ? 32 : 20));
        }
        if (const auto stsd = path(moov, parts, {qtFourCC("mdia"), qtFourCC("minf"), qtFourCC("stbl"),
                                                 qtFourCC("stsd")});
            stsd && stsd->size >= 8 && be32(moov, stsd->payload + 4) > 0) {
            // Sample entries have the size and type header of a box, so the box walk splits them.
            // Only the first entry is used.
            const std::vector<Box> entries = children(moov, stsd->payload + 8, stsd->payload + stsd->size);
            if (!entries.empty()) {
                const Box& first = entries.front();
                const qsizetype start = first.payload - 8;  // its header (32-bit sizes only in a table)
                QTSampleDescription description;
                // Box sizes leave out the header, so 8 is added back to hand over the full entry.
                // If it cannot be read, the track is kept without a description.
                if (qtReadSampleDescription(track.mediaType, moov.mid(start, first.size + 8), &description))
                    track.description = std::move(description);
            }
        }
        // Times and counts as the library's tables give them.
        track.timeScale = MP4GetTrackTimeScale(_handle, track.trackId);
        const MP4Duration duration = MP4GetTrackDuration(_handle, track.trackId);
        track.mediaDuration = duration == MP4_INVALID_DURATION ? 0 : duration;
        track.sampleCount = MP4GetTrackNumberOfSamples(_handle, track.trackId);
        // A table that gives every sample one size holds no entries, so
        // nothing in it bounds the count: what would lie past the end of
        // the file is not there.
        uint64_t constantSize = 0;
        if (MP4GetTrackIntegerProperty(_handle, track.trackId, "mdia.minf.stbl.stsz.sampleSize", &constantSize) &&
            constantSize > 0 && constantSize <= UINT32_MAX) {
            track.constantSampleSize = uint32_t(constantSize);
            // With 4-byte samples in a file of 1,000,000 bytes, no more than 250,000 samples are
            // counted, whatever the table claims. The test for a size above 0 also guards this
            // division.
            track.sampleCount = uint32_t(std::min<uint64_t>(track.sampleCount, _fileSize / constantSize));
        }
        _tracks.push_back(std::move(track));
    }
    if (_tracks.empty()) {
        if (reason)
            *reason = QStringLiteral("The movie has no tracks.");
        return false;
    }
    // Runs after all tracks are read, since a reference may name a track that comes later in the
    // file. References to absent tracks are ignored, and of several valid ones the last wins.
    for (const QTTrack& track : _tracks)
        for (MP4TrackId referenced : track.chapterReferences)
            if (trackWithTrackID(referenced))
                _chapterTrackId = referenced;

    // The movie's user data: text records behind a 16-bit size and a 16-bit
    // language, several per item.
    if (const Box* udta = find(top, qtFourCC("udta"))) {
        for (const Box& item : childrenOf(moov, *udta)) {
            // Only items whose type begins with the byte 0xA9 hold these text records.
            if ((item.type >> 24) != 0xA9)
                continue;
            qsizetype at = item.payload;
            const qsizetype end = item.payload + item.size;
            while (end - at >= 4) {
                const qsizetype length = be16(moov, at);
                if (length > end - at - 4)
                    break;
                // Each record becomes an entry of its own, so one item type can occur several
                // times. The language at byte 2 is skipped and not kept. A record with the 5-byte
                // text "Title" takes 9 bytes.
                _userData.push_back({item.type, decodeText(moov.mid(at + 4, length))});
                at += 4 + length;
            }
        }
    }
    return true;
}

// The pointer leads into the track list, which is filled while the movie opens. Null for an ID
// that no track has.
const QTTrack* QTMovie::trackWithTrackID(MP4TrackId trackId) const
{
    for (const QTTrack& track : _tracks)
        if (track.trackId == trackId)
            return &track;
    return nullptr;
}

// Reads the titles from the file on each call, in sample order. Samples that cannot be read are
// left out, so the list may be shorter than the track's sample count.
std::vector<QTChapter> QTMovie::chapters() const
{
    std::vector<QTChapter> list;
    const QTTrack* track = trackWithTrackID(_chapterTrackId);
    if (!track)
        return list;
    // Sample IDs in mp4v2 start at 1, not 0.
    for (MP4SampleId id = 1; id <= track->sampleCount; ++id) {
        const uint32_t size = MP4GetSampleSize(_handle, track->trackId, id);
        // A chapter title is a short text; anything larger is damage.
        if (size < 2 || size > 65536 + 2)
            continue;
        // A null pointer asks MP4ReadSample to allocate the buffer, which then has to be given
        // back with MP4ReleaseMemory.
        uint8_t* bytes = nullptr;
        uint32_t read = 0;
        MP4Timestamp start = 0;
        if (!MP4ReadSample(_handle, track->trackId, id, &bytes, &read, &start, nullptr, nullptr, nullptr)) {
            MP4ReleaseMemory(bytes);
            continue;
        }
        // This constructor copies the bytes, so the library's buffer can be released right away.
        const QByteArray sample(reinterpret_cast<const char*>(bytes), qsizetype(read));
        MP4ReleaseMemory(bytes);
        if (sample.size() < 2)
            continue;
        // The 16-bit length in front bounds the title, because other data may follow the text in
        // the sample. A length beyond the sample is cut to what is there, and a length of 0 gives
        // an empty title.
        const qsizetype length = std::min<qsizetype>(be16(sample, 0), sample.size() - 2);
        // The start counts in the chapter track's own time scale, not the movie's: 6000 at a scale
        // of 600 is 10 seconds.
        list.push_back({decodeText(sample.mid(2, length)), start, track->timeScale});
    }
    return list;
}
