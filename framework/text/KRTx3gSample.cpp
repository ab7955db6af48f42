/*
 * Turns marked-up subtitle text into the bytes of one tx3g sample. makeTx3gSample normalizes the
 * line ends, has buildStyleBox separate the plain text from its styles, then joins byte count,
 * text, style box and optional boxes in that order. Positions are counted in three ways on the
 * path: the styles use UTF-16 indexes, the size limit UTF-8 bytes, and the written runs code
 * points. The box writers fill buffers that the caller must have sized.
 */
#include "framework/text/KRTx3gSample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/text/KRHtmlParser.h"

namespace {

void put16(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void put32(uint8_t* out, uint32_t value)
{
    put16(out, value >> 16);
    put16(out + 2, value);
}

constexpr uint8_t kFontId = 1;
constexpr uint8_t kFontSize = 24;
constexpr uint8_t kFaceFlags = KRStyleBold | KRStyleItalic | KRStyleUnderline;

// The UTF-8 length of the code point at `at` (a UTF-16 index).
int utf8Length(const QString& text, qsizetype at, bool& pair)
{
    const char16_t u = text[at].unicode();
    // `pair` tells the caller to step over two UTF-16 units. A surrogate without its partner is a
    // character of its own, counted as 3 bytes.
    pair = QChar::isHighSurrogate(u) && at + 1 < text.size()
           && QChar::isLowSurrogate(text[at + 1].unicode());
    if (pair)
        return 4;
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

// A box dimension: the product cut toward zero, its low 16 bits.
uint16_t boxValue(double value)
{
    // Converting a double outside the 64-bit range to an integer is undefined, so such values,
    // infinities and NaN become 0 first.
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18)
        return 0;
    return static_cast<uint16_t>(static_cast<int64_t>(value));
}

}  // namespace

QString normalizeSubtitleText(const QString& text)
{
    QString out = text;
    // The pairs must go first: replacing lone "\r" before them would make two line ends of each
    // "\r\n", and a text of two lines would then be joined as if it had three.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    qsizetype end = out.size();
    while (end > 0 && out[end - 1] == u'\n')
        --end;
    out.truncate(end);
    if (out.count(u'\n') >= 2)
        out.replace(u'\n', u' ');
    return out;
}

QString buildStyleBox(const QString& text, QByteArray& styleBox)
{
    styleBox.clear();
    KRHtmlParser parser(text);
    parser.setDefaultColor(makeRgbaColor(255, 255, 255, 255));
    // The call itself does the work, so the loop needs no body; styles and plain text are taken
    // only after the last tag.
    while (parser.parseNextTag() != KRNotFound) {
    }
    parser.serializeStyles();
    QString plain = parser.text();

    // Character (code point) index of every UTF-16 index, and the cut: the
    // longest run of whole characters within the sample's byte count.
    std::vector<uint32_t> characterAt(static_cast<size_t>(plain.size()) + 1, 0);
    qsizetype bytes = 0;
    qsizetype kept = 0;  // UTF-16 units kept
    uint32_t characters = 0;
    while (kept < plain.size()) {
        bool pair = false;
        const int length = utf8Length(plain, kept, pair);
        // Tested before anything is added, so a character that would cross the limit is left out
        // whole: at 65534 bytes, a 3-byte one ends the text.
        if (bytes + length > kMaxTx3gTextBytes)
            break;
        bytes += length;
        characterAt[size_t(kept)] = characters;
        // Both halves of a surrogate pair map to the same character. For "a", an emoji and "b" the
        // table is 0, 1, 1, 2, 3, so a style at UTF-16 index 1 with length 2 becomes characters 1
        // to 2.
        if (pair)
            characterAt[size_t(kept) + 1] = characters;
        kept += pair ? 2 : 1;
        ++characters;
    }
    // From the cut to one past the old end, each entry holds the number of kept characters. A
    // style wholly beyond the cut thus gets equal ends and is dropped, and one that reaches the
    // end of the text still finds its entry.
    for (qsizetype i = kept; i <= plain.size(); ++i)
        characterAt[size_t(i)] = characters;
    plain.truncate(kept);

    struct Run {
        uint32_t first, end;
        KRStyle style;
    };
    std::vector<Run> runs;
    for (const KRStyle& style : parser.styles()) {
        // Clamping both ends to the last entry keeps the lookups inside the table; the sum is
        // formed in size_t.
        const size_t location = std::min<size_t>(style.location(), characterAt.size() - 1);
        const size_t stop =
            std::min<size_t>(size_t(style.location()) + style.length(), characterAt.size() - 1);
        const uint32_t first = characterAt[location];
        const uint32_t end = characterAt[stop];
        if (end > first)  // runs past the cut go, the one across it is clipped
            runs.push_back({first, end, style});
    }
    if (runs.empty())
        return plain;

    // A 10-byte header and 12 bytes for each run, so two runs take 34 bytes.
    styleBox.resize(10 + 12 * qsizetype(runs.size()));
    auto* out = reinterpret_cast<uint8_t*>(styleBox.data());
    writeStyleBoxHeader(static_cast<uint16_t>(runs.size()), out);
    out += 10;
    for (const Run& run : runs) {
        // The offsets fit 16 bits because each kept character takes at least one of the at most
        // 65535 text bytes.
        writeStyleRecord(static_cast<uint16_t>(run.first), static_cast<uint16_t>(run.end), kFontId,
                         static_cast<uint8_t>(run.style.style() & kFaceFlags), run.style.color(),
                         out);
        out += 12;
    }
    return plain;
}

void writeStyleRecord(uint16_t first, uint16_t end, uint16_t fontId, uint8_t faceFlags,
                      rgba_color color, uint8_t out[12])
{
    put16(out, first);
    put16(out + 2, end);
    put16(out + 4, fontId);
    out[6] = faceFlags;
    out[7] = kFontSize;
    out[8] = color.r;
    out[9] = color.g;
    out[10] = color.b;
    out[11] = color.a;
}

uint32_t writeStyleBoxHeader(uint16_t runCount, uint8_t out[10])
{
    // The size counts the header itself, as an MP4 box size does.
    const uint32_t size = 10 + 12 * uint32_t(runCount);
    put32(out, size);
    std::memcpy(out + 4, "styl", 4);
    put16(out + 8, runCount);
    return size;
}

void writeForcedBox(uint8_t out[8])
{
    put32(out, 8);
    std::memcpy(out + 4, "frcd", 4);
}

void writeTextBox(uint8_t out[16], uint16_t top, uint16_t left, uint16_t bottom, uint16_t right)
{
    put32(out, 16);
    std::memcpy(out + 4, "tbox", 4);
    put16(out + 8, top);
    put16(out + 10, left);
    put16(out + 12, bottom);
    put16(out + 14, right);
}

namespace {

KRSampleRef sampleOf(uint32_t trackId, uint64_t duration, const QByteArray& bytes)
{
    KRSampleRef sample = KRSampleBuffer::copyOf(bytes.constData(), size_t(bytes.size()));
    sample->duration = duration;
    sample->offset = 0;
    sample->timestamp = duration;
    sample->trackId = trackId;
    sample->isSync = 1;
    return sample;
}

}  // namespace

KRSampleRef makeTx3gSample(uint32_t trackId, const QString& text, uint64_t duration, bool forced,
                           bool textBox, float width, float height, int32_t position)
{
    QByteArray styleBox;
    const QByteArray utf8 = buildStyleBox(normalizeSubtitleText(text), styleBox).toUtf8();

    QByteArray bytes(2, '\0');
    // The count covers the text alone; a reader finds the boxes in the bytes after it. The cut in
    // buildStyleBox keeps it within 16 bits.
    put16(reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(utf8.size()));
    bytes += utf8;
    bytes += styleBox;
    if (forced) {
        uint8_t box[8];
        writeForcedBox(box);
        bytes.append(reinterpret_cast<const char*>(box), sizeof box);
    }
    if (textBox) {
        const double h = height;
        // The band is 12 percent of the height. For 480 the bottom band runs from 422 to 480 and
        // the top one from 0 to 57, fractions being cut.
        const double top = position != 0 ? h * 0.88 : 0.0;
        const double bottom = position != 0 ? h : h * 0.12;
        uint8_t box[16];
        writeTextBox(box, boxValue(top), 0, boxValue(bottom), boxValue(width));
        bytes.append(reinterpret_cast<const char*>(box), sizeof box);
    }
    return sampleOf(trackId, duration, bytes);
}

KRSampleRef makeEmptyTx3gSample(uint32_t trackId, uint64_t duration)
{
    // Two zero bytes are a text count of 0, with no boxes after it.
    return sampleOf(trackId, duration, QByteArray(2, '\0'));
}
