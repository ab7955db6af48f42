/*
 * Draws each cue's text into a three-colour indexed picture, run-length encodes it and collects
 * the stream's segments in one byte vector, which goes to disk once all cues have succeeded. A cue
 * yields two display sets: composition, window, palette, object and end segments at its start,
 * then composition, window and end at its end. A picture's index within its cue serves as both
 * object id and window id, so these segments must be built from the same list in the same order.
 */
#include "support/pgs_writer.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <cstdlib>

// fontconfig keeps its configuration for the life of the process; under the
// leak checker that looks like a leak of every test that draws text.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

namespace vantrel::test {
namespace {

// Reuses an existing QGuiApplication, refuses when there is only a core application, since a
// process holds one application object at a time, and otherwise creates one.
bool ensureGuiApplication()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    if (QCoreApplication::instance())
        return false;  // a plain core application cannot draw text
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so both must live as long as it does; all
    // are static.
    static int argc = 1;
    static char name[] = "vantrel-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    return app != nullptr;
}

void putBe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// One segment: "PG", presentation and decoding times (90 kHz), type, size.
void putSegment(std::vector<uint8_t>& out, int64_t ms, uint8_t type, const std::vector<uint8_t>& body)
{
    // At 90 ticks per millisecond, 1000 ms becomes 90000, or 00 01 5F 90 in the stream. The four
    // zero bytes after it are the decoding time.
    const uint32_t pts = uint32_t(ms * 90);
    out.insert(out.end(), {'P', 'G', uint8_t(pts >> 24), uint8_t(pts >> 16), uint8_t(pts >> 8),
                           uint8_t(pts), 0, 0, 0, 0, type});
    // The length field has 16 bits, so a body may hold at most 65535 bytes; objectSegments cuts
    // its data to that limit.
    putBe16(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

constexpr uint8_t kPalette = 0x14;
constexpr uint8_t kObject = 0x15;
constexpr uint8_t kComposition = 0x16;
constexpr uint8_t kWindow = 0x17;
constexpr uint8_t kEnd = 0x80;

// One picture of a display set: where it stands, and whether it is forced.
struct Placed {
    int x;
    int y;
    int w;
    int h;
    bool forced;
};

// Builds the body that opens a display set: 11 fixed bytes plus 8 for each shown picture. With
// `show` false the list is ignored and the object count is 0, which is what clears the screen.
std::vector<uint8_t> composition(const PgsOptions& o, uint16_t number, bool show, const std::vector<Placed>& objects)
{
    std::vector<uint8_t> b;
    putBe16(b, uint32_t(o.width));
    putBe16(b, uint32_t(o.height));
    b.push_back(0x10);  // frame rate
    putBe16(b, number);
    b.push_back(show ? 0x80 : 0x00);  // epoch start, or a normal case that clears
    b.push_back(0x00);                // no palette-only update
    b.push_back(0);                   // palette id
    b.push_back(show ? uint8_t(objects.size()) : 0);
    if (show) {
        for (size_t i = 0; i < objects.size(); ++i) {
            putBe16(b, uint32_t(i));                     // object id
            b.push_back(uint8_t(i));                     // window id
            b.push_back(objects[i].forced ? 0x40 : 0);  // not cropped; forced
            putBe16(b, uint32_t(objects[i].x));
            putBe16(b, uint32_t(objects[i].y));
        }
    }
    return b;
}

std::vector<uint8_t> windows(const std::vector<Placed>& objects)
{
    std::vector<uint8_t> b = {uint8_t(objects.size())};
    for (size_t i = 0; i < objects.size(); ++i) {
        b.push_back(uint8_t(i));
        putBe16(b, uint32_t(objects[i].x));
        putBe16(b, uint32_t(objects[i].y));
        putBe16(b, uint32_t(objects[i].w));
        putBe16(b, uint32_t(objects[i].h));
    }
    return b;
}

// Palette id and version come before the five-byte entries; id 0 is the one composition() refers
// to. The entries must agree with the colour table in renderSubtitleBitmap, because the object
// data carries only pixel indexes.
std::vector<uint8_t> palette()
{
    // id, Y, Cr, Cb, alpha (BT.601, limited range)
    return {0, 0, PgsTransparent, 16, 128, 128, 0, PgsWhite, 235, 128, 128, 255,
            PgsBlack, 16, 128, 128, 255};
}

// The object's segments: the run-length data cut into pieces that fit the
// 16-bit segment size, first and last piece marked.
std::vector<std::vector<uint8_t>> objectSegments(const QImage& picture, uint16_t id)
{
    const std::vector<uint8_t> rle = pgsRunLengthEncode(picture);
    const size_t total = rle.size() + 4;  // the width and height count
    std::vector<std::vector<uint8_t>> segments;
    size_t at = 0;
    bool first = true;
    // The body runs before the test, so even empty data yields one segment. 70000 bytes of
    // run-length data give a first piece of 65535 - 11 = 65524 bytes flagged 0x80 and a second of
    // 4476 flagged 0x40; data that fits in one piece gets 0xC0.
    do {
        std::vector<uint8_t> b = {uint8_t(id >> 8), uint8_t(id), 0};  // object id, version
        const size_t header = first ? 11 : 4;
        const size_t room = 0xFFFF - header;
        const size_t n = std::min(room, rle.size() - at);
        const bool last = at + n == rle.size();
        b.push_back(uint8_t((first ? 0x80 : 0) | (last ? 0x40 : 0)));
        if (first) {
            b.insert(b.end(), {uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total)});
            putBe16(b, uint32_t(picture.width()));
            putBe16(b, uint32_t(picture.height()));
        }
        b.insert(b.end(), rle.begin() + long(at), rle.begin() + long(at + n));
        segments.push_back(std::move(b));
        at += n;
        first = false;
    } while (at < rle.size());
    return segments;
}

}  // namespace

QImage renderSubtitleBitmap(const QString& text, const PgsOptions& options)
{
    if (!ensureGuiApplication())
        return {};
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(options.pixelSize);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font);
    const int margin = 4;
    const QRect bounds = metrics.boundingRect(text);
    const int w = bounds.width() + 2 * margin;
    const int h = metrics.height() + 2 * margin;

    QImage argb(w, h, QImage::Format_ARGB32);
    argb.fill(Qt::transparent);
    {
        QPainter p(&argb);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        QPainterPath path;
        path.addText(margin - bounds.left(), margin + metrics.ascent(), font, text);
        // The 3-pixel pen straddles the glyph edge, so the fill has to come second to cover the
        // inner half of the outline.
        p.strokePath(path, QPen(Qt::black, 3));
        p.fillPath(path, Qt::white);
    }

    QImage indexed(w, h, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 255)});
    for (int y = 0; y < h; ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uchar* out = indexed.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (qAlpha(in[x]) < 128)
                out[x] = PgsTransparent;
            else
                out[x] = qGray(in[x]) >= 128 ? PgsWhite : PgsBlack;
        }
    }
    return indexed;
}

std::vector<uint8_t> pgsRunLengthEncode(const QImage& indexed)
{
    std::vector<uint8_t> out;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        int x = 0;
        while (x < indexed.width()) {
            const uint8_t c = line[x];
            int run = 1;
            while (x + run < indexed.width() && line[x + run] == c && run < 16383)
                ++run;
            x += run;
            // One or two coloured pixels are shorter as plain bytes. Index 0 can't be written that
            // way, since a 0 byte introduces a code, so even a single transparent pixel becomes 00
            // 01.
            if (c != 0 && run < 3) {
                out.insert(out.end(), size_t(run), c);
                continue;
            }
            out.push_back(0);
            const uint8_t colourBit = c != 0 ? 0x80 : 0;
            // Five transparent pixels give 00 05, three white ones 00 83 01, and 300 white ones 00
            // C1 2C 01, where 0x40 marks the two-byte length.
            if (run < 64) {
                out.push_back(uint8_t(colourBit | run));
            } else {
                out.push_back(uint8_t(colourBit | 0x40 | (run >> 8)));
                out.push_back(uint8_t(run));
            }
            if (c != 0)
                out.push_back(c);
        }
        // A run is at least 1 long, so 00 00 can't be mistaken for one.
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

bool writePgsFile(const std::string& path, const std::vector<PgsCue>& cues, const PgsOptions& options)
{
    std::vector<uint8_t> out;
    uint16_t number = 0;
    for (const PgsCue& cue : cues) {
        std::vector<QImage> pictures = {renderSubtitleBitmap(cue.text, options)};
        if (!cue.upperText.isEmpty())
            pictures.push_back(renderSubtitleBitmap(cue.upperText, options));
        std::vector<Placed> placed;
        // Pictures stack upwards from a line a twelfth of the height above the bottom: at 480 that
        // is 440, so a picture 40 high stands at y = 400 and the next one must end at 392.
        int bottom = options.height - options.height / 12;
        for (const QImage& picture : pictures) {
            if (picture.isNull() || picture.width() > options.width || picture.height() > bottom)
                return false;
            const int x = (options.width - picture.width()) / 2;
            const int y = bottom - picture.height();
            placed.push_back({x, y, picture.width(), picture.height(), cue.forced});
            bottom = y - 8;
        }
        putSegment(out, cue.startMs, kComposition, composition(options, number++, true, placed));
        putSegment(out, cue.startMs, kWindow, windows(placed));
        putSegment(out, cue.startMs, kPalette, palette());
        for (size_t i = 0; i < pictures.size(); ++i)
            for (const std::vector<uint8_t>& segment : objectSegments(pictures[i], uint16_t(i)))
                putSegment(out, cue.startMs, kObject, segment);
        putSegment(out, cue.startMs, kEnd, {});

        putSegment(out, cue.endMs, kComposition, composition(options, number++, false, placed));
        putSegment(out, cue.endMs, kWindow, windows(placed));
        putSegment(out, cue.endMs, kEnd, {});
    }
    // Opened only now, so a cue that can't be drawn returns false without touching an existing
    // file.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result counts because buffered bytes may fail only when flushed.
    return std::fclose(file) == 0 && ok;
}

}  // namespace vantrel::test
