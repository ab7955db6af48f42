/*
 * Reads and writes the subtitle and closed-caption tracks of an MP4 file, and converts tx3g
 * subtitle samples to SRT text. The subtitle constructor takes the text box, the forced flags and
 * the forced-track reference from the file; setters change them in memory, and writeToFile puts
 * them back. A track must have an id before it is written, and one muxed in the current save takes
 * a shorter path that accepts the box as the muxer made it. Export reopens the source file,
 * collects its samples with their durations and passes them to the converter, where a small tagger
 * turns style records into markup.
 */
#include "framework/model/KRSubtitleTrack.h"

#include <QSaveFile>
#include <QStringDecoder>
#include <QtEndian>
#include <set>

#include "framework/base/KRFormats.h"
#include "framework/store/KRKeyedArchiver.h"
#include "framework/text/KRTimeStrings.h"

const QString KRSubtitleTrack::ChangedForced = QStringLiteral("forced");
const QString KRSubtitleTrack::ChangedForcedSubtitles = QStringLiteral("forcedSubtitles");

namespace {

constexpr uint32_t kVerticalPlacement = 0x20000000;
constexpr uint32_t kSomeForced = 0x40000000;
constexpr uint32_t kAllForced = 0x80000000;

// A property that cannot be read gives 0, so callers cannot tell it from a stored 0. Where that
// matters, they ask first whether the atom exists.
uint64_t trackInteger(MP4FileRef file, MP4TrackId id, const char* path)
{
    uint64_t value = 0;
    return MP4GetTrackIntegerProperty(file, id, path, &value) ? value : 0;
}

// Reads through a byte pointer, so the address needs no alignment. The caller must have checked
// that the bytes are there; the same holds for be32.
uint16_t be16(const uint8_t* p)
{
    return qFromBigEndian<quint16>(p);
}

uint32_t be32(const uint8_t* p)
{
    return qFromBigEndian<quint32>(p);
}

// Turns the style records of one "styl" box into tags in the text.
class StyleTagger {
public:
    // Keeps a reference to the text and edits it in place, so the text must outlive the tagger.
    // Call record() for each record in order of position, then finish() once.
    StyleTagger(QString& text, rgba_color defaultColor)
        : _text(text), _defaultColor(defaultColor), _previousColor(defaultColor), _length(text.size())
    {
    }

    void record(uint16_t start, uint16_t end, uint8_t flags, rgba_color color)
    {
        const bool coloured = rgbaColorsDiffer(color, _defaultColor);
        // A stretch between two records has the default style, so the open tags are closed where
        // the previous record ended. With bold at 0 to 5 and italic at 10 to 12, "<b>" goes in at
        // 0, "</b>" at 5 and "<i>" at 10, counted in the untagged text.
        if (qsizetype(_previousEnd) + 1 < qsizetype(start))
            apply(_previousEnd, start - 1, 0, false, _defaultColor);
        apply(start, end, flags, coloured, color);
        _previousEnd = end;
        _previousColor = color;
    }

    // Closes what is still open at the end of the last record. The position is compared with the
    // length before any insertion, because record positions do not count tags.
    void finish()
    {
        if (qsizetype(_previousEnd) <= _length)
            apply(_previousEnd, uint32_t(_length), 0, false, _defaultColor);
    }

private:
    void apply(uint32_t start, uint32_t end, uint8_t flags, bool coloured, rgba_color color)
    {
        if (qsizetype(start) > _text.size() || qsizetype(end) > _text.size())
            return;
        QString tags;
        const rgba_color white{255, 255, 255, 255};
        // With a white default, red text opens a font tag with "#ff0000". If blue text follows
        // directly, the tag is already open but the colour differs from the previous one, so the
        // first tag is closed and a new one opened.
        if ((coloured && !_fontOpen) ||
            (rgbaColorsDiffer(color, _previousColor) && rgbaColorsDiffer(color, white))) {
            if (!coloured || _fontOpen)
                tags += QStringLiteral("</font>");
            tags += QString::asprintf("<font color=\"#%02x%02x%02x\">", color.r, color.g, color.b);
            _fontOpen = true;
        }
        static constexpr struct {
            uint8_t flag;
            const char* open;
            const char* close;
        } faces[] = {{1, "<b>", "</b>"}, {2, "<i>", "</i>"}, {4, "<u>", "</u>"}};
        // Only changes produce tags: a face that is already open and still wanted adds nothing.
        // _open remembers the state between calls.
        for (const auto& face : faces) {
            if ((flags & face.flag) && !_open.count(face.flag)) {
                tags += QLatin1String(face.open);
                _open.insert(face.flag);
            }
        }
        // Closes in the reverse of the opening order, so faces that were opened together and end
        // together are properly nested.
        for (int i = 2; i >= 0; i--) {
            if (!(flags & faces[i].flag) && _open.count(faces[i].flag)) {
                tags += QLatin1String(faces[i].close);
                _open.erase(faces[i].flag);
            }
        }
        if (!coloured && _fontOpen) {
            tags += QStringLiteral("</font>");
            _fontOpen = false;
        }
        // The position counts characters of the untagged text, so it is shifted by the tags
        // inserted so far. The limit matters because QString::insert pads the string when the
        // position lies past its end.
        const qsizetype at = std::min<qsizetype>(qsizetype(start) + _offset, _text.size());
        _text.insert(at, tags);
        _offset += tags.size();
    }

    QString& _text;
    const rgba_color _defaultColor;
    rgba_color _previousColor;
    const qsizetype _length;  // before any insertion
    uint32_t _previousEnd = 0;
    qsizetype _offset = 0;
    std::set<uint8_t> _open;
    bool _fontOpen = false;
};

// The text of a sample: UTF-8, or UTF-16 when it starts with a byte-order
// mark. Null when the bytes are no valid text.
QString sampleText(const uint8_t* bytes, size_t length)
{
    const QByteArray raw(reinterpret_cast<const char*>(bytes), qsizetype(length));
    // Either byte order is accepted: FE FF for big-endian and FF FE for little-endian. The
    // two-byte minimum keeps the test inside the sample.
    const bool utf16 = length >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE));
    QStringDecoder decoder(utf16 ? QStringDecoder::Utf16 : QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(raw);
    if (decoder.hasError())
        return QString();
    // The mark tells the byte order and is no part of the subtitle, so it is dropped if the
    // decoder has left it in.
    if (utf16 && text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace

// Builds SRT text from samples given in playing order, where a sample's start is the sum of the
// durations before it. Each sample holds a 16-bit text length, the text, and then optional boxes
// for style, position and forced display.
QString srtTextFromTx3gSamples(const std::vector<KRTx3gCue>& samples, uint32_t timeScale, rgba_color defaultColor)
{
    QString output;
    uint64_t start = 0;
    unsigned long cue = 1;
    for (const KRTx3gCue& entry : samples) {
        const uint64_t sampleStart = start;
        // The time moves on before any sample can be skipped, because empty samples are the pauses
        // between subtitles. An empty sample of 2000 ticks followed by a text of 3000 gives one
        // cue, number 1, from 2000 to 5000.
        start += entry.duration;
        const auto* bytes = reinterpret_cast<const uint8_t*>(entry.sample.constData());
        const size_t size = size_t(entry.sample.size());
        if (size < 2)
            continue;
        // Every length comes from the sample and is held to its bytes.
        const size_t textLength = std::min<size_t>(be16(bytes), size - 2);
        if (textLength == 0)
            continue;
        QString text = sampleText(bytes + 2, textLength);
        if (text.isNull())
            continue;

        bool forced = false, top = false;
        // The boxes start right after the text: with 4 bytes of text, the first one is at offset
        // 6. Each begins with a 4-byte size, which includes the 8-byte header, and a 4-byte type.
        size_t box = 2 + textLength;
        while (box + 8 <= size) {
            const uint32_t boxSize = be32(bytes + box);
            // A size of 0, or one smaller than the box header, leaves no way on.
            if (boxSize < 8)
                break;
            const size_t boxEnd = box + boxSize;
            // A box that claims more bytes than the sample has ends the walk. What earlier boxes
            // have set is kept.
            if (boxEnd > size)
                break;
            const uint8_t* payload = bytes + box + 8;
            const size_t payloadSize = boxSize - 8;
            const QByteArray type(reinterpret_cast<const char*>(bytes + box + 4), 4);
            if (type == "frcd") {
                forced = true;
            } else if (type == "tbox") {
                // A text box whose first field, the top edge, is 0 marks the cue as placed at the
                // top.
                if (payloadSize >= 2 && be16(payload) == 0)
                    top = true;
            } else if (type == "styl" && payloadSize >= 2) {
                // The record count is limited by the bytes present, at 12 per record after the
                // 2-byte count. A payload of 26 bytes thus gives at most two records, even if the
                // count says five.
                const size_t records = std::min<size_t>(be16(payload), (payloadSize - 2) / 12);
                StyleTagger tagger(text, defaultColor);
                for (size_t r = 0; r < records; r++) {
                    // Within a record, start and end take two bytes each, the face flags are at
                    // byte 6 and the colour is at bytes 8 to 11. The bytes in between are not
                    // used.
                    const uint8_t* record = payload + 2 + r * 12;
                    tagger.record(be16(record), be16(record + 2), record[6],
                                  makeRgbaColor(record[8], record[9], record[10], record[11]));
                }
                tagger.finish();
            }
            box = boxEnd;
        }

        // One trailing line break is dropped, since the blank line that ends a cue is added below.
        if (text.endsWith(u'\n'))
            text.chop(1);
        // The number advances only for cues that are written, so skipped samples leave no holes in
        // the numbering.
        output += QStringLiteral("%1\n%2 --> %3")
                      .arg(cue++)
                      .arg(subtitleTimestampString(int64_t(sampleStart), int32_t(timeScale), ','),
                           subtitleTimestampString(int64_t(sampleStart + entry.duration), int32_t(timeScale), ','));
        if (top)
            output += QStringLiteral(" X1:0");
        if (forced)
            output += QStringLiteral(" !!!");
        output += u'\n' + text + QStringLiteral("\n\n");
    }
    return output;
}

// ---- KRSubtitleTrack ----------------------------------------------------------------------

KRSubtitleTrack::KRSubtitleTrack()
{
    storeName(defaultName());
    setFormat(KRFormatNameTx3g);
    setMediaType(KRTrackTypeSubtitle);
}

KRSubtitleTrack::KRSubtitleTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle)
    : KRVideoTrack(sourceURL, trackId, fileHandle, false)
{
    // A VobSub track has no tx3g box to read, so it keeps the media type and size that the base
    // constructor gave it.
    if (format() == KRFormatNameVobSub)
        return;
    setMediaType(KRTrackTypeSubtitle);
    const MP4TrackId id = Id();
    // The height is the bottom edge of the default text box and the width its right edge.
    // writeToFile stores them back into the same two fields.
    setHeight(trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.tx3g.defTextBoxBottom"));
    setWidth(trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.tx3g.defTextBoxRight"));
    const uint64_t flags = trackInteger(fileHandle, id, "mdia.minf.stbl.stsd.tx3g.displayFlags");
    _verticalPlacement = flags & kVerticalPlacement;
    _someSamplesAreForced = flags & kSomeForced;
    _allSamplesAreForced = flags & kAllForced;
    // Only the id of the forced track is known here. The track object is linked separately through
    // setForcedTrack.
    if (MP4HaveTrackAtom(fileHandle, id, "tref.forc"))
        _forcedTrackId = uint32_t(trackInteger(fileHandle, id, "tref.forc.entries.trackId"));
}

void KRSubtitleTrack::setSomeSamplesAreForced(bool forced)
{
    _someSamplesAreForced = forced;
    markChanged(ChangedForcedSubtitles);
}

void KRSubtitleTrack::setAllSamplesAreForced(bool forced)
{
    _allSamplesAreForced = forced;
    markChanged(ChangedForcedSubtitles);
}

// The id is reset and looked up again in writeToFile, as the given track may receive its id only
// when it is muxed. Passing null therefore removes the reference on the next write.
void KRSubtitleTrack::setForcedTrack(const std::shared_ptr<KRTrack>& track)
{
    _forcedTrack = track;
    _forcedTrackId = 0;
    markChanged(ChangedForced);
}

QString KRSubtitleTrack::defaultName() const
{
    return KRTrackTypeSubtitle;
}

bool KRSubtitleTrack::writeToFile(MP4FileRef fileHandle, KRError* error)
{
    const MP4TrackId id = Id();
    if (!fileHandle || id == 0) {
        if (error)
            *error = makeFrameworkError(QStringLiteral("Error: couldn't mux subtitle track"), std::nullopt,
                                        KRErrorTrackWrite);
        return false;
    }

    if (isChanged(ChangedForced) || !muxed()) {
        // If no track object is linked, or it no longer exists, the id read from the file or the
        // archive stays in use. A linked track must already have its id at this point.
        if (const std::shared_ptr<KRTrack> forced = _forcedTrack.lock())
            _forcedTrackId = forced->Id();
        // An existing reference is removed when the id is 0 and overwritten otherwise. A new one
        // is added only when there is an id to point to, so repeated saves do not pile up
        // references.
        if (MP4HaveTrackAtom(fileHandle, id, "tref.forc")) {
            if (_forcedTrackId == 0)
                MP4RemoveAllTrackReferences(fileHandle, "tref.forc", id);
            else
                MP4SetTrackIntegerProperty(fileHandle, id, "tref.forc.entries.trackId", _forcedTrackId);
        } else if (_forcedTrackId != 0) {
            MP4AddTrackReference(fileHandle, "tref.forc", _forcedTrackId, id);
        }
    }

    // This has to follow the reference step above, which depends on muxed() still being false for
    // a new track. Returning early leaves the text box and display flags as the muxer wrote them.
    if (isEdited() && !muxed()) {
        // Just muxed in this save: the muxer chose the box; take it as it is.
        setMuxed(true);
        readHeaderGeometry(fileHandle);
        writeBaseFields(fileHandle);
        writeVideoFields(fileHandle);
        return true;
    }

    writeBaseFields(fileHandle);
    writeVideoFields(fileHandle);
    if (format() == KRFormatNameVobSub)
        return true;
    MP4SetTrackIntegerProperty(fileHandle, id, "mdia.minf.stbl.stsd.tx3g.defTextBoxBottom",
                               uint64_t(int64_t(trackHeight())));
    MP4SetTrackIntegerProperty(fileHandle, id, "mdia.minf.stbl.stsd.tx3g.defTextBoxRight",
                               uint64_t(int64_t(trackWidth())));
    const uint32_t flags = (_verticalPlacement ? kVerticalPlacement : 0) | (_someSamplesAreForced ? kSomeForced : 0) |
                           (_allSamplesAreForced ? kAllForced : 0);
    MP4SetTrackIntegerProperty(fileHandle, id, "mdia.minf.stbl.stsd.tx3g.displayFlags", flags);
    return true;
}

bool KRSubtitleTrack::exportToURL(const QUrl& url, KRError* error) const
{
    // Opens the source file, not a file being saved, so the export shows the samples as they are
    // stored there.
    MP4FileRef file = MP4Read(sourceURL().toLocalFile().toUtf8().constData());
    if (!file)
        return false;
    const MP4TrackId id = Id();
    const uint32_t timeScale = MP4GetTrackTimeScale(file, id);
    const uint32_t count = MP4GetTrackNumberOfSamples(file, id);
    // This is the track's default text colour. The tagger adds font tags only where a style record
    // departs from it.
    const rgba_color defaultColor =
        makeRgbaColor(uint8_t(trackInteger(file, id, "mdia.minf.stbl.stsd.tx3g.fontColorRed")),
                      uint8_t(trackInteger(file, id, "mdia.minf.stbl.stsd.tx3g.fontColorGreen")),
                      uint8_t(trackInteger(file, id, "mdia.minf.stbl.stsd.tx3g.fontColorBlue")),
                      uint8_t(trackInteger(file, id, "mdia.minf.stbl.stsd.tx3g.fontColorAlpha")));

    std::vector<KRTx3gCue> samples;
    samples.reserve(count);
    // Sample ids start at 1. The test against 0 ends the loop if the counter wraps round, which
    // could happen only with the largest possible count.
    for (MP4SampleId sample = 1; sample <= count && sample != 0; sample++) {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        MP4Duration duration = 0;
        if (!MP4ReadSample(file, id, sample, &bytes, &size, nullptr, &duration, nullptr, nullptr))
            break;
        // The bytes are copied into the list before the library's buffer is released on the next
        // line.
        samples.push_back({QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)), duration});
        MP4ReleaseMemory(bytes);
    }
    MP4Close(file, 0);

    const QByteArray text = srtTextFromTx3gSamples(samples, timeScale, defaultColor).toUtf8();
    QSaveFile out(url.toLocalFile());
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure at any
    // of these steps leaves an existing file unchanged.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit()) {
        if (error)
            *error = KRError(QStringLiteral("QFileDevice"), qint32(out.error()),
                             {{KRLocalizedDescriptionKey, out.errorString()}});
        return false;
    }
    return true;
}

std::shared_ptr<KRTrack> KRSubtitleTrack::makeEmpty() const
{
    return std::make_shared<KRSubtitleTrack>();
}

// Values are stored by name, so the keys here must match those in initWithCoder. The forced track
// is saved as an id, not as an object.
void KRSubtitleTrack::encodeWithCoder(KRKeyedArchiver& coder) const
{
    KRVideoTrack::encodeWithCoder(coder);
    coder.encodeInt32(QStringLiteral("KRSubtitleTrackVersion"), 1);
    coder.encodeBool(QStringLiteral("verticalPlacement"), _verticalPlacement);
    coder.encodeBool(QStringLiteral("someSamplesAreForced"), _someSamplesAreForced);
    coder.encodeBool(QStringLiteral("allSamplesAreForced"), _allSamplesAreForced);
    coder.encodeInt64(QStringLiteral("forcedTrackId"), _forcedTrackId);
}

void KRSubtitleTrack::initWithCoder(KRKeyedUnarchiver& coder)
{
    KRVideoTrack::initWithCoder(coder);
    _verticalPlacement = coder.decodeBool(QStringLiteral("verticalPlacement"));
    _someSamplesAreForced = coder.decodeBool(QStringLiteral("someSamplesAreForced"));
    _allSamplesAreForced = coder.decodeBool(QStringLiteral("allSamplesAreForced"));
    // The id is archived as 64 bits because an unsigned 32-bit value need not fit a signed 32-bit
    // one; it is narrowed again here.
    _forcedTrackId = uint32_t(coder.decodeInt64(QStringLiteral("forcedTrackId")));
    // The media type is not archived; a VobSub track read from a file has
    // the video type there, and keeps it.
    if (format() == KRFormatNameVobSub && muxed())
        setMediaType(KRTrackTypeVideo);
}

// ---- KRClosedCaptionTrack ---------------------------------------------------------------

KRClosedCaptionTrack::KRClosedCaptionTrack()
{
    storeName(defaultName());
    setFormat(KRFormatNameCEA608);
    setMediaType(KRTrackTypeClosedCaption);
}

// The media type is set after the base constructor has run, so it replaces whatever type that one
// chose.
KRClosedCaptionTrack::KRClosedCaptionTrack(const QUrl& sourceURL, int32_t trackId, MP4FileRef fileHandle)
    : KRVideoTrack(sourceURL, trackId, fileHandle, false)
{
    setMediaType(KRTrackTypeClosedCaption);
}

QString KRClosedCaptionTrack::defaultName() const
{
    return KRTrackTypeClosedCaption;
}

bool KRClosedCaptionTrack::writeToFile(MP4FileRef fileHandle, KRError* error)
{
    // Just muxed in this save; a track that never reached the file stays unmuxed.
    if (fileHandle && Id() != 0 && isEdited() && !muxed())
        setMuxed(true);
    // The base class does the writing and decides the result, also for a null handle or a track
    // without an id.
    return KRVideoTrack::writeToFile(fileHandle, error);
}

std::shared_ptr<KRTrack> KRClosedCaptionTrack::makeEmpty() const
{
    return std::make_shared<KRClosedCaptionTrack>();
}
