/*
 * Answers questions about the tracks of an open MP4 file and rewrites their flags, references and
 * edit lists. Nothing is kept between calls: each function works on the file handle it gets, and
 * most find tracks by walking the library's index from 0 up to the track count. Three clocks meet
 * here: media starts count in the track's time scale, edit lengths in the movie's, and start
 * offsets in milliseconds. Durations flow upward, from the edit list to the track header and from
 * the longest header to the movie, so a change of edits must be followed by those updates in that
 * order.
 */
#include "framework/mux/KRMP4Utilities.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "framework/base/KRFormats.h"
#include "framework/base/KRLanguages.h"
#include "framework/base/KRMacRoman.h"

namespace {

// An edit that shows nothing has a media start of -1. Read back unsigned, it is all ones in the
// width its list version stores: 32 bits in version 0, 64 bits in version 1.
constexpr uint64_t kEmptyEditV0 = 0xFFFFFFFFull;
constexpr uint64_t kEmptyEditV1 = UINT64_MAX;

// The track kinds' default names, which the file stores as an empty name.
constexpr const char* kDefaultNames[] = {"Video Track", "Sound Track", "Subtitle Track", "Text Track",
                                         "Chapter Track", "Closed Caption Track", "Unknown Track"};

// A property that cannot be read gives 0, the same as one stored as 0, so callers treat 0 as "not
// there".
uint64_t trackInteger(MP4FileRef file, MP4TrackId trackId, const char* path)
{
    uint64_t value = 0;
    if (!MP4GetTrackIntegerProperty(file, trackId, path, &value))
        return 0;
    return value;
}

uint32_t trackCount(MP4FileRef file)
{
    return MP4GetNumberOfTracks(file, nullptr, 0);
}

MP4TrackId trackIdAt(MP4FileRef file, uint32_t index)
{
    return MP4FindTrackId(file, uint16_t(index), nullptr, 0);
}

// The version decides which marker counts: in a version 1 list, 0xFFFFFFFF is an ordinary media
// start and must not be taken for an empty edit.
bool isEmptyEdit(MP4FileRef file, MP4TrackId trackId, MP4EditId editId)
{
    const uint64_t version = trackInteger(file, trackId, "edts.elst.version");
    const uint64_t mediaStart = MP4GetTrackEditMediaStart(file, trackId, editId);
    return (version == 0 && mediaStart == kEmptyEditV0) || (version == 1 && mediaStart == kEmptyEditV1);
}

// From the track's time scale to the movie's.
uint64_t toMovieScale(MP4FileRef file, MP4TrackId trackId, uint64_t trackTime)
{
    return MP4ConvertFromTrackDuration(file, trackId, trackTime, MP4GetTimeScale(file));
}

// Saturates, so that a huge unsigned time does not turn negative when it enters the signed offset
// sums.
int64_t toSigned(uint64_t value)
{
    return value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
}

}  // namespace

// Writes the whole flags field: bit 1 is "enabled" and bit 2 "in movie". The disabled form below
// writes 2, so the track stays part of the movie and is only switched off.
bool setTrackEnabledFlag(MP4FileRef file, MP4TrackId trackId)
{
    return MP4SetTrackIntegerProperty(file, trackId, "tkhd.flags", 3);
}

bool setTrackDisabledFlag(MP4FileRef file, MP4TrackId trackId)
{
    return MP4SetTrackIntegerProperty(file, trackId, "tkhd.flags", 2);
}

// Takes one more than the largest Id in use and does not fill gaps: Ids 1, 2 and 5 give 6. A file
// without tracks gives 1.
bool refreshNextTrackId(MP4FileRef file)
{
    MP4TrackId largest = 0;
    const uint32_t count = trackCount(file);
    for (uint32_t i = 0; i < count; i++)
        largest = std::max(largest, trackIdAt(file, i));
    return MP4SetIntegerProperty(file, "moov.mvhd.nextTrackId", uint64_t(largest) + 1);
}

// Reads the track headers, not the media or the edit lists, so each changed track must have its
// tkhd.duration written before this runs. Header durations are already in the movie's time scale
// and need no conversion.
bool refreshMovieDuration(MP4FileRef file)
{
    uint64_t longest = 0;
    const uint32_t count = trackCount(file);
    for (uint32_t i = 0; i < count; i++)
        longest = std::max(longest, trackInteger(file, trackIdAt(file, i), "tkhd.duration"));
    return MP4SetIntegerProperty(file, "moov.mvhd.duration", longest);
}

uint64_t trackDataSize(MP4FileRef file, MP4TrackId trackId)
{
    const uint32_t samples = MP4GetTrackNumberOfSamples(file, trackId);
    // Samples that share one size are counted at once: their count costs the
    // file nothing, and a loop over billions of them would hang the reader.
    if (samples != 0 && MP4HaveTrackAtom(file, trackId, "mdia.minf.stbl.stsz")
        && trackInteger(file, trackId, "mdia.minf.stbl.stsz.sampleSize") != 0)
        return uint64_t(MP4GetSampleSize(file, trackId, 1)) * samples;
    uint64_t total = 0;
    // The test for 0 ends the loop when there are UINT32_MAX samples: the Id then wraps to 0, and
    // the comparison with the count alone would never fail.
    for (MP4SampleId id = 1; id <= samples && id != 0; id++)
        total += MP4GetSampleSize(file, trackId, id);
    return total;
}

MP4TrackId locateFirstVideoTrack(MP4FileRef file)
{
    const uint32_t count = trackCount(file);
    for (uint32_t i = 0; i < count; i++) {
        const MP4TrackId id = trackIdAt(file, i);
        const char* type = MP4GetTrackType(file, id);
        if (type && std::strcmp(type, "vide") == 0)
            return id;
    }
    return 0;
}

// Gives the display width by stretching the stored width by hSpacing / vSpacing and dropping the
// fraction: 720 with a spacing of 32:27 gives 720 / 27 * 32 = 853. Without a pasp atom, or with a
// zero in it, the stored width is returned, which also avoids a division by zero.
uint16_t pixelAspectWidth(MP4FileRef file, MP4TrackId trackId)
{
    const uint16_t width = MP4GetTrackVideoWidth(file, trackId);
    if (!MP4HaveTrackAtom(file, trackId, "mdia.minf.stbl.stsd.*.pasp"))
        return width;
    const uint64_t h = trackInteger(file, trackId, "mdia.minf.stbl.stsd.*.pasp.hSpacing");
    const uint64_t v = trackInteger(file, trackId, "mdia.minf.stbl.stsd.*.pasp.vSpacing");
    if (h == 0 || v == 0)
        return width;
    const float scaled = float(width) / float(v) * float(h);
    // Out-of-range results saturate rather than wrap.
    return uint16_t(std::clamp(scaled, 0.0f, 65535.0f));
}

// Returns the track that is pointed at, not the one holding the reference. The first nonzero
// reference in index order wins; a zero entry is passed over and the search goes on. 0 means that
// no track has one.
MP4TrackId chapterReferenceTrack(MP4FileRef file)
{
    const uint32_t count = trackCount(file);
    for (uint32_t i = 0; i < count; i++) {
        const MP4TrackId id = trackIdAt(file, i);
        if (!MP4HaveTrackAtom(file, id, "tref.chap"))
            continue;
        const uint64_t chapterId = trackInteger(file, id, "tref.chap.entries.trackId");
        if (chapterId != 0)
            return MP4TrackId(chapterId);
    }
    return 0;
}

// The second entry of the same chapter reference names the preview track. The entry count is
// checked first because a list with one entry has no index 1.
MP4TrackId previewReferenceTrack(MP4FileRef file)
{
    const uint32_t count = trackCount(file);
    for (uint32_t i = 0; i < count; i++) {
        const MP4TrackId id = trackIdAt(file, i);
        if (!MP4HaveTrackAtom(file, id, "tref.chap") || trackInteger(file, id, "tref.chap.entryCount") <= 1)
            continue;
        const uint64_t previewId = trackInteger(file, id, "tref.chap.entries[1].trackId");
        if (previewId != 0)
            return MP4TrackId(previewId);
    }
    return 0;
}

void clearChapterReferences(MP4FileRef file)
{
    const uint32_t count = trackCount(file);
    for (uint32_t i = 0; i < count; i++) {
        const MP4TrackId id = trackIdAt(file, i);
        if (MP4HaveTrackAtom(file, id, "tref.chap"))
            MP4RemoveAllTrackReferences(file, "tref.chap", id);
    }
}

// Gives 2 for anything beyond 1280 x 720, 1 for HD up to that size, and 0 below it. Past the first
// test the height is at most 720, so the second accepts a width of exactly 1280 at any height
// left, or 960 and more at exactly 720 lines: 1280 x 544 and 960 x 720 give 1, 960 x 540 gives 0.
int classifyHdSize(uint64_t width, uint64_t height)
{
    if (width > 1280 || height > 720)
        return 2;
    if (width >= 1280 || (width >= 960 && height >= 720))
        return 1;
    return 0;
}

// The English name is the lookup key in the "KRTrack" translation context; Qt returns it unchanged
// when no translation is loaded.
QString localizedTrackKindName(const char* englishName)
{
    return QCoreApplication::translate("KRTrack", englishName);
}

// Matches the English names and those of the language now in use. A default name written under
// another language counts as a name the user chose.
bool isDefaultTrackName(const QString& name)
{
    for (const char* english : kDefaultNames)
        if (name == QLatin1String(english) || name == localizedTrackKindName(english))
            return true;
    return false;
}

QString describeTrackName(MP4FileRef file, MP4TrackId trackId)
{
    char* stored = nullptr;
    if (MP4GetTrackName(file, trackId, &stored) && stored) {
        const QString name = decodeTrackName(QByteArray(stored));
        // The library allocated the name, so it is released here, after QByteArray has made its
        // own copy for decoding.
        MP4ReleaseMemory(stored);
        return name;
    }
    MP4ReleaseMemory(stored);

    struct Row {
        const char* handler;
        const char* name;
    };
    static constexpr Row rows[] = {
        {"soun", "Sound Track"},          {"vide", "Video Track"},       {"text", "Text Track"},
        {"sbtl", "Subtitle Track"},       {"clcp", "Closed Caption Track"}, {"odsm", "MPEG-4 ODSM Track"},
        {"sdsm", "MPEG-4 SDSM Track"},    {"tmcd", "Timecode Track"},    {"subp", "Subtitle Track"},
    };
    // The type can be null, hence the check before each comparison; such a track, like one with an
    // unlisted handler, keeps "Unknown Track".
    const char* type = MP4GetTrackType(file, trackId);
    const char* name = "Unknown Track";
    for (const Row& row : rows) {
        if (type && std::strcmp(type, row.handler) == 0) {
            name = row.name;
            break;
        }
    }
    return localizedTrackKindName(name);
}

QString describeTrackFormat(MP4FileRef file, MP4TrackId trackId)
{
    const char* entry = MP4GetTrackMediaDataName(file, trackId);
    if (!entry)
        return QStringLiteral("Unknown");
    struct Row {
        const char* entry;
        const QString& format;
    };
    const Row rows[] = {
        {"avc1", KRFormatNameH264},        {"alac", KRFormatNameALAC},
        {"ac-3", KRFormatNameAC3},         {"mp4v", KRFormatNameMPEG4Visual},
        {"text", KRFormatNameText},        {"tx3g", KRFormatNameTx3g},
        {"c608", KRFormatNameCEA608},      {"c708", KRFormatNameCEA708},
        {"samr", KRFormatNameAMRNarrowBand}, {"jpeg", KRFormatNamePhotoJPEG},
        {"drms", KRFormatNameFairPlaySound}, {"drmi", KRFormatNameFairPlayVideo},
        {"tmcd", KRFormatNameTimeCode},
    };
    // Several codecs share the mp4a sample entry, so the object type in its esds decides between
    // them.
    if (std::strcmp(entry, "mp4a") == 0) {
        switch (MP4GetTrackEsdsObjectTypeId(file, trackId)) {
        case 0x40:
            return KRFormatNameAAC;
        case 0x69:
            return KRFormatNameMP3;
        case 0xA9:
            return KRFormatNameDTS;
        default:
            return QStringLiteral("Unknown");
        }
    }
    if (std::strcmp(entry, "rtp ") == 0)
        return QStringLiteral("Hint");
    for (const Row& row : rows)
        if (std::strcmp(entry, row.entry) == 0)
            return row.format;
    // An mp4s entry is named as VobSub only under a subp handler. Any other falls through and,
    // like every entry the table lacks, is shown by its raw four-character code.
    if (std::strcmp(entry, "mp4s") == 0) {
        const char* type = MP4GetTrackType(file, trackId);
        if (type && std::strcmp(type, "subp") == 0)
            return KRFormatNameVobSub;
    }
    return QString::fromLatin1(entry);
}

QString describeTrackLanguage(MP4FileRef file, MP4TrackId trackId)
{
    // Three letters and the terminating zero.
    char code[4] = {};
    if (!MP4GetTrackLanguage(file, trackId, code))
        code[0] = '\0';
    return QString::fromUtf8(languageByIso6392(code).englishName);
}

// Drops the extension and reads the last dotted part before it: "Movie.en.srt" gives "en", looked
// up as a two-letter code, and "Movie.eng.srt" gives "eng", looked up as a three-letter one. With
// no second dot the whole remaining text is tried, so "Movie.srt" looks up "Movie" as a language
// name. An empty part, as in "Movie..srt", means English.
QString languageFromPathSuffix(const QString& path)
{
    QString base = path;
    const qsizetype extension = base.lastIndexOf(u'.');
    if (extension >= 0)
        base.truncate(extension);
    const qsizetype dot = base.lastIndexOf(u'.');
    const QString part = dot >= 0 ? base.mid(dot + 1) : base;

    if (part.isEmpty())
        return QStringLiteral("English");
    if (part.size() == 2)
        return QString::fromUtf8(languageByIso6391(part.toLatin1().constData()).englishName);
    if (part.size() == 3)
        return QString::fromUtf8(languageByIso6392(part.toLatin1().constData()).englishName);
    // A longer part is an English name, read as ASCII in a 40-byte buffer:
    // a name that is not ASCII or does not fit finds nothing.
    bool ascii = part.size() < 40;
    for (QChar ch : part)
        ascii = ascii && ch.unicode() < 0x80;
    return QString::fromUtf8(languageByEnglishName(ascii ? part : QString()).englishName);
}

// Gives the offset in milliseconds: positive when the track starts late, negative when the start
// of its media is skipped. Empty edits add their length wherever they stand, but a media start
// counts only in the very first edit. An empty edit of 500 ms gives 500; a first edit starting at
// 4800 in a 48000 scale gives -100.
int64_t readTrackStartOffset(MP4FileRef file, MP4TrackId trackId)
{
    const uint32_t edits = MP4GetTrackNumberOfEdits(file, trackId);
    int64_t offset = 0;
    for (MP4EditId i = 1; i <= edits; i++) {
        if (isEmptyEdit(file, trackId, i)) {
            const uint64_t duration = MP4GetTrackEditDuration(file, trackId, i);
            offset += toSigned(MP4ConvertFromMovieDuration(file, duration, 1000));
        } else if (i == 1) {
            const uint64_t mediaStart = MP4GetTrackEditMediaStart(file, trackId, i);
            offset -= toSigned(MP4ConvertFromTrackDuration(file, trackId, mediaStart, 1000));
        }
    }
    return offset;
}

// The result is in the movie's time scale and includes empty edits, so a delayed track is longer
// by its delay. With no edits, or only edits of length 0, the media's own duration stands in.
uint64_t editListDuration(MP4FileRef file, MP4TrackId trackId)
{
    const uint32_t edits = MP4GetTrackNumberOfEdits(file, trackId);
    uint64_t total = 0;
    for (MP4EditId i = 1; i <= edits; i++)
        total += MP4GetTrackEditDuration(file, trackId, i);
    if (edits > 0 && total != 0)
        return total;
    return toMovieScale(file, trackId, MP4GetTrackDuration(file, trackId));
}

// Sets the offset, in milliseconds, as an absolute value: an earlier delay or skip is replaced,
// not added to. Later edits in the list are left as they are.
void applyTrackStartOffset(MP4FileRef file, MP4TrackId trackId, int64_t offset)
{
    // Negating in unsigned arithmetic also holds for INT64_MIN, whose magnitude does not fit in
    // int64_t.
    const uint64_t magnitude = offset < 0 ? uint64_t(0) - uint64_t(offset) : uint64_t(offset);
    const uint64_t shift = MP4ConvertToTrackDuration(file, trackId, magnitude, 1000);
    const uint64_t mediaDuration = MP4GetTrackDuration(file, trackId);

    // Removes the old delay first, so that edit 1 below is one that shows media. The break
    // prevents an endless loop when the library refuses the deletion.
    while (MP4GetTrackNumberOfEdits(file, trackId) > 0 && isEmptyEdit(file, trackId, 1))
        if (!MP4DeleteTrackEdit(file, trackId, 1))
            break;

    if (MP4GetTrackNumberOfEdits(file, trackId) == 0) {
        if (offset > 0) {
            // Edit Id 0 appends, so the empty edit must be added before the one that shows the
            // media. MP4_INVALID_TIMESTAMP as media start is what makes an edit empty.
            MP4AddTrackEdit(file, trackId, 0, MP4_INVALID_TIMESTAMP, toMovieScale(file, trackId, shift), false);
            MP4AddTrackEdit(file, trackId, 0, 0, toMovieScale(file, trackId, mediaDuration), false);
        } else if (offset < 0) {
            // Skipping more than the media has would leave an edit of a
            // negative length: the skip stops at the end of the media.
            const uint64_t skip = std::min(shift, mediaDuration);
            const uint64_t full = toMovieScale(file, trackId, mediaDuration);
            const uint64_t skipped = toMovieScale(file, trackId, skip);
            // With 480000 ticks of media at 48000, a movie scale of 600 and an offset of -500, the
            // skip is 24000 ticks or 300 movie units, and the edit shows 6000 - 300 = 5700 from
            // tick 24000.
            MP4AddTrackEdit(file, trackId, 0, skip, full > skipped ? full - skipped : 0, false);
        }
    } else {
        const uint64_t duration = MP4GetTrackEditDuration(file, trackId, 1);
        const uint64_t mediaStart = MP4GetTrackEditMediaStart(file, trackId, 1);
        // The edit's end on the movie timeline, measured from the start of the media.
        const uint64_t end = duration + toMovieScale(file, trackId, mediaStart);
        if (offset >= 0) {
            // Undoes an earlier skip while the edit is still number 1, since the empty edit added
            // next moves it to 2. An edit of 5700 starting 300 movie units into the media becomes
            // one of 6000 starting at 0.
            if (readTrackStartOffset(file, trackId) < 0) {
                MP4SetTrackEditDuration(file, trackId, 1, end);
                MP4SetTrackEditMediaStart(file, trackId, 1, 0);
            }
            if (offset > 0)
                MP4AddTrackEdit(file, trackId, 1, MP4_INVALID_TIMESTAMP, toMovieScale(file, trackId, shift),
                                false);
        } else {
            // The edit keeps its end point; a skip beyond it is cut to it.
            uint64_t skip = std::min(shift, mediaDuration);
            uint64_t skipped = toMovieScale(file, trackId, skip);
            if (skipped > end) {
                skipped = end;
                skip = MP4ConvertToTrackDuration(file, trackId, end, MP4GetTimeScale(file));
            }
            MP4SetTrackEditDuration(file, trackId, 1, end - skipped);
            MP4SetTrackEditMediaStart(file, trackId, 1, skip);
        }
    }

    // The header has to be written first, because refreshMovieDuration reads it.
    MP4SetTrackIntegerProperty(file, trackId, "tkhd.duration", editListDuration(file, trackId));
    refreshMovieDuration(file);
}

// Keeps the samples an encoder puts before the source's first one from being played. The delay and
// length are in the track's time scale, and a length of 0 means all the media after the delay.
// With a delay of 2112, a length of 48000 and 51200 ticks of media at 48000, the end is 50112; in
// a movie scale of 600 the new edit starts at 2112 and lasts 600. Call it once per track: a second
// call would shift the edits by the delay again.
void hideEncoderDelay(MP4FileRef file, MP4TrackId trackId, uint64_t delay, uint64_t length)
{
    const uint64_t media = MP4GetTrackDuration(file, trackId);
    const uint32_t trackScale = MP4GetTrackTimeScale(file, trackId);
    const uint32_t movieScale = MP4GetTimeScale(file);
    // Besides ruling out a division by zero, this guarantees that media - delay below cannot wrap.
    if (delay == 0 || media == MP4_INVALID_DURATION || delay >= media || trackScale == 0 || movieScale == 0)
        return;
    // Where the source's samples end in the media.
    const uint64_t end = length == 0 || length > media - delay ? media : delay + length;
    // Rounded up, so that no source sample is cut; what the rounding adds
    // is the encoder's padding after the last one.
    auto shown = [&](uint64_t samples) {
        // The product of a long duration and the movie scale can exceed 64 bits, so it is formed
        // in 128.
        const unsigned __int128 scaled = (unsigned __int128)samples * movieScale + (trackScale - 1);
        return uint64_t(scaled / trackScale);
    };
    const uint32_t edits = MP4GetTrackNumberOfEdits(file, trackId);
    if (edits == 0) {
        MP4AddTrackEdit(file, trackId, MP4_INVALID_EDIT_ID, MP4Timestamp(delay), shown(end - delay), false);
    } else {
        for (MP4EditId i = 1; i <= edits; i++) {
            if (isEmptyEdit(file, trackId, i))
                continue;
            // Existing edits count from the source's first sample, which now lies a delay further
            // into the media, so each start moves by that much. Lengths are only ever shortened,
            // where an edit would run past the source's end.
            const uint64_t start = MP4GetTrackEditMediaStart(file, trackId, i) + delay;
            MP4SetTrackEditMediaStart(file, trackId, i, start);
            if (start < end && MP4GetTrackEditDuration(file, trackId, i) > shown(end - start))
                MP4SetTrackEditDuration(file, trackId, i, shown(end - start));
        }
    }
    MP4SetTrackIntegerProperty(file, trackId, "tkhd.duration", editListDuration(file, trackId));
}

// Media starts are copied as plain ticks, so both tracks must have the same time scale. Each copy
// goes in at its source position, which reproduces the list when the destination has no edits yet.
bool cloneEditList(MP4FileRef file, MP4TrackId sourceTrackId, MP4TrackId destinationTrackId)
{
    const uint32_t movieScale = MP4GetTimeScale(file);
    const uint32_t edits = MP4GetTrackNumberOfEdits(file, sourceTrackId);
    if (edits > 0) {
        uint64_t total = 0;
        for (MP4EditId i = 1; i <= edits; i++) {
            const uint64_t duration =
                MP4ConvertFromMovieDuration(file, MP4GetTrackEditDuration(file, sourceTrackId, i), movieScale);
            MP4AddTrackEdit(file, destinationTrackId, i, MP4GetTrackEditMediaStart(file, sourceTrackId, i), duration,
                            MP4GetTrackEditDwell(file, sourceTrackId, i) == 1);
            total += duration;
        }
        MP4SetTrackIntegerProperty(file, destinationTrackId, "tkhd.duration", total);
    } else {
        // A source without edits gives the destination one edit over the source's whole duration.
        // It starts at the rendering offset of the destination's first sample, so that a stream
        // with reordered frames shows its first frame at once; that sample must therefore be
        // written before this call.
        const uint64_t start = MP4GetSampleRenderingOffset(file, destinationTrackId, 1);
        const uint64_t duration = MP4ConvertFromTrackDuration(
            file, sourceTrackId, MP4GetTrackDuration(file, sourceTrackId), movieScale);
        MP4AddTrackEdit(file, destinationTrackId, 0, start, duration, false);
    }
    return true;
}
