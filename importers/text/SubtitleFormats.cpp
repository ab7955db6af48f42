/*
 * Reads SubRip and SAMI text into subtitle lines and rewrites SSA override codes as simple tags.
 * Both file parsers walk the text with one cursor class and hand finished lines to the caller's
 * serializer: SubRip through a three-state loop, SAMI through a tag table that gathers text until
 * the next SYNC. SAMI styles are stored as SSA codes, which convertSsaOverrides can turn into tags
 * later. The cursor works on views, so the text has to outlive it.
 */
#include "importers/text/SubtitleFormats.h"

#include <QStringView>
#include <array>
#include <optional>

#include "framework/text/KRSubtitleText.h"

namespace {

// A cursor over text that skips nothing, in the manner the formats are read:
// "up to" a string stops before it (or at the end), and a scan that takes no
// character answers false.
class Scanner {
public:
    explicit Scanner(QStringView text, Qt::CaseSensitivity cs = Qt::CaseSensitive)
        : text_(text), cs_(cs)
    {
    }
    bool atEnd() const { return at_ >= text_.size(); }
    qsizetype position() const { return at_; }
    void setPosition(qsizetype at) { at_ = std::min(at, text_.size()); }
    void advance(qsizetype n = 1) { setPosition(at_ + n); }
    QChar current() const { return atEnd() ? QChar() : text_[at_]; }

    bool scanString(QStringView s)
    {
        if (!text_.mid(at_).startsWith(s, cs_))
            return false;
        at_ += s.size();
        return true;
    }
    // A match right at the cursor answers false and leaves the output view empty, though the
    // string is there; callers follow up with scanString to consume it. When the string is
    // missing, the rest of the text is taken.
    bool scanUpTo(QStringView s, QStringView* into = nullptr)
    {
        qsizetype found = text_.indexOf(s, at_, cs_);
        if (found < 0)
            found = text_.size();
        if (into)
            *into = text_.mid(at_, found - at_);
        const bool took = found > at_;
        at_ = found;
        return took;
    }
    // Optional sign, then digits.
    bool scanInteger(int64_t* value = nullptr)
    {
        qsizetype p = at_;
        bool negative = false;
        if (p < text_.size() && (text_[p] == u'-' || text_[p] == u'+')) {
            negative = text_[p] == u'-';
            ++p;
        }
        const qsizetype digits = p;
        int64_t v = 0;
        // The ASCII test is needed because isDigit also accepts digits of other scripts, which
        // subtracting '0' would misread.
        while (p < text_.size() && text_[p].isDigit() && text_[p].unicode() < 0x80) {
            // Stops adding digits once the value reaches INT32_MAX but still consumes them, so a
            // long run of digits cannot overflow the 64-bit value.
            if (v < INT32_MAX)
                v = v * 10 + (text_[p].unicode() - u'0');
            ++p;
        }
        if (p == digits)
            return false;
        at_ = p;
        if (value)
            *value = negative ? -v : v;
        return true;
    }

private:
    QStringView text_;
    Qt::CaseSensitivity cs_;
    qsizetype at_ = 0;
};

// Milliseconds by the shared time rule; unreadable text is 0.
uint32_t milliseconds(QStringView text)
{
    return static_cast<uint32_t>(parseSubtitleTime(text, 1000, false));
}

}  // namespace

// Cycles through number, timing and text for each cue, with a line feed as the line end and a
// blank line as the end of a cue. A loaded file answers 1 even when no cue was found.
int parseSrtFile(const QString& path, VNSubSerializer& serializer, uint64_t& duration)
{
    const std::optional<QString> text = loadPreparedSubtitleText(path);
    if (!text)
        return 0;
    Scanner scanner(*text);
    enum class State { Number, Timing, Text } state = State::Number;
    uint32_t start = 0, end = 0, top = kNoTopPosition;
    bool forced = false;
    uint32_t positioned = 0, forcedLines = 0;
    uint32_t lastEnd = 0;

    while (!scanner.atEnd()) {
        switch (state) {
        case State::Number:
            // A cue number is any integer that ends its line.
            if (!scanner.scanInteger()) {
                // Steps over blank lines and stray characters one at a time until an integer
                // starts.
                scanner.advance();
            } else if (scanner.scanString(u"\n")) {
                state = State::Timing;
            } else {
                scanner.scanUpTo(u"\n");
                scanner.scanString(u"\n");
            }
            break;
        case State::Timing: {
            QStringView startText, endPart;
            scanner.scanUpTo(u" --> ", &startText);
            scanner.scanString(u" --> ");
            scanner.scanUpTo(u"\n", &endPart);
            scanner.scanString(u"\n");
            start = milliseconds(startText);
            end = milliseconds(endPart);
            top = kNoTopPosition;
            // The X1 value becomes the top position: "X1: 120" gives 120. Without a readable
            // number the cue keeps kNoTopPosition.
            const qsizetype x1 = endPart.indexOf(u"X1:", 0, Qt::CaseInsensitive);
            if (x1 >= 0) {
                Scanner position(endPart.mid(x1 + 3));
                while (position.current() == u' ' || position.current() == u'\t')
                    position.advance();
                int64_t value = 0;
                if (position.scanInteger(&value)) {
                    top = static_cast<uint32_t>(value);
                    ++positioned;
                }
            }
            forced = endPart.contains(u"!!!");
            if (forced)
                ++forcedLines;
            state = State::Text;
            break;
        }
        case State::Text: {
            QStringView cue;
            scanner.scanUpTo(u"\n\n", &cue);
            scanner.scanString(u"\n\n");
            serializer.addLine(VNSubLine(cue.toString(), start, end, top, forced));
            // The last cue in file order decides the duration, even if an earlier one ends later.
            lastEnd = end;
            state = State::Number;
            break;
        }
        }
    }
    if (positioned)
        serializer.setPositionInformation(true);
    if (forcedLines)
        serializer.setForced(true);
    duration = lastEnd;
    return 1;
}

// --- SAMI ---

namespace {

const QString kNoClass = QStringLiteral("noClass");

// The class named after "<P CLASS=" at or after `from`; kNoClass for none.
QString samiClassFrom(const QString& text, qsizetype from)
{
    static const QString marker = QStringLiteral("<P CLASS=");
    const qsizetype at = text.indexOf(marker, from, Qt::CaseInsensitive);
    if (at < 0)
        return kNoClass;
    const qsizetype begin = at + marker.size();
    qsizetype end = text.indexOf(u'>', begin);
    if (end < 0)
        end = text.size();
    return text.mid(begin, end - begin).trimmed();
}

// "{\1c&HBBGGRR&}" for a FONT tag's colour value.
QString samiColour(QString value)
{
    static const std::array<std::pair<const char*, const char*>, 16> names = {{
        {"aqua", "00FFFF"}, {"black", "000000"}, {"blue", "0000FF"}, {"fuchsia", "FF00FF"},
        {"gray", "808080"}, {"green", "008000"}, {"lime", "00FF00"}, {"maroon", "800000"},
        {"navy", "000080"}, {"olive", "808000"}, {"purple", "800080"}, {"red", "FF0000"},
        {"silver", "C0C0C0"}, {"teal", "008080"}, {"white", "FFFFFF"}, {"yellow", "FFFF00"},
    }};
    // "#FF8000" gives the digits FF8000 and, with the byte pairs reversed, 0080FF, as SSA puts
    // blue first. The name "red" is replaced by FF0000 and ends as 0000FF. A value that does not
    // come out six digits long turns white.
    QString digits;
    if (value.size() == 7 && value.startsWith(u'#')) {
        digits = value.mid(1);
    } else {
        for (const auto& [name, hex] : names)
            value.replace(QLatin1String(name), QLatin1String(hex), Qt::CaseInsensitive);
        digits = value.size() == 6 ? value : QStringLiteral("FFFFFF");
    }
    return QStringLiteral("{\\1c&H") + digits.mid(4, 2) + digits.mid(2, 2) + digits.mid(0, 2)
           + QStringLiteral("&}");
}

}  // namespace

// A line is added only when the next SYNC supplies its end: "Hi" after START=1000, followed by
// START=3000, gives one line from 1000 to 3000. Text after the last SYNC is not added.
int parseSmiFile(const QString& path, VNSubSerializer& serializer, int classNumber)
{
    std::optional<QString> loaded = loadSubtitleText(path);
    if (!loaded)
        return 0;
    QString text = *loaded;
    text.remove(u'\r');
    text.remove(u'\n');
    text.replace(QLatin1String("&nbsp;"), QLatin1String(" "));

    const QString class1 = samiClassFrom(text, 0);
    // The second class is looked for in the last tenth of the text, from character 9000 of 10000,
    // which finds it when the classes follow one another in blocks. Meeting the first name again
    // counts as having one class.
    QString class2 = samiClassFrom(text, static_cast<qsizetype>(text.size() * 0.9));
    if (class2 == class1)
        class2 = kNoClass;

    Scanner scanner(text, Qt::CaseInsensitive);
    QString buffer;
    // -1 says that no SYNC has been read yet, so the first one adds no line.
    int64_t previousStart = -1;
    int classIndex = 1;

    // What a tag holds after its name: everything up to its ">".
    auto attributes = [&]() {
        QStringView found;
        scanner.scanUpTo(u">", &found);
        return found;
    };
    auto valueAfter = [](QStringView attrs, QStringView key) -> std::optional<QStringView> {
        const qsizetype at = attrs.indexOf(key, 0, Qt::CaseInsensitive);
        if (at < 0)
            return std::nullopt;
        return attrs.mid(at + key.size());
    };

    enum Tag { Sync, P, Br, EndBr, B, EndB, I, EndI, Font, EndFont };
    // Names are matched as prefixes in this order, so BR has to precede B and /BR has to precede
    // /B; otherwise a line break would switch bold on or off.
    static const std::array<std::pair<const char16_t*, Tag>, 10> tags = {{
        {u"SYNC", Sync}, {u"P", P}, {u"BR", Br}, {u"/BR", EndBr}, {u"B", B}, {u"/B", EndB},
        {u"I", I}, {u"/I", EndI}, {u"FONT", Font}, {u"/FONT", EndFont},
    }};

    auto handle = [&](Tag tag) {
        // Leaves the cursor on the closing bracket, which the main loop steps over.
        const QStringView attrs = attributes();
        switch (tag) {
        case Sync: {
            int64_t start = 0;
            if (const auto value = valueAfter(attrs, u"START=")) {
                Scanner number(*value);
                if (!number.scanInteger(&start))
                    start = 0;
            }
            // The buffer and the class still describe the text since the previous SYNC, so the
            // line is added before the buffer and the start are replaced.
            if (previousStart >= 0 && classIndex == classNumber) {
                if (classNumber == 2)
                    buffer.prepend(QStringLiteral("{\\an8}"));
                serializer.addLine(VNSubLine(buffer, static_cast<uint32_t>(previousStart),
                                             static_cast<uint32_t>(start)));
            }
            buffer.clear();
            previousStart = start;
            break;
        }
        case P: {
            const auto value = valueAfter(attrs, u"CLASS=");
            const QString name = value ? value->trimmed().toString() : kNoClass;
            // A P tag without a class is named noClass, so it counts as class 1 or 2 if that class
            // was not found either; an unknown name gets 3. Clearing the buffer then drops what
            // stood between the SYNC and this tag.
            classIndex = name == class1 ? 1 : name == class2 ? 2 : 3;
            buffer.clear();
            break;
        }
        case Br:
        case EndBr:
            buffer += QStringLiteral("\\n");
            break;
        case B:
            buffer += QStringLiteral("{\\b1}");
            break;
        case EndB:
            buffer += QStringLiteral("{\\b0}");
            break;
        case I:
            buffer += QStringLiteral("{\\i1}");
            break;
        case EndI:
            buffer += QStringLiteral("{\\i0}");
            break;
        case Font:
            if (const auto value = valueAfter(attrs, u"COLOR=")) {
                if (!value->isEmpty())
                    buffer += samiColour(value->toString());
            } else {
                // White serves as the default colour: a FONT tag without a colour and a closing
                // one both return to it, not to the colour of an enclosing tag.
                buffer += QStringLiteral("{\\1c&HFFFFFF&}");
            }
            break;
        case EndFont:
            buffer += QStringLiteral("{\\1c&HFFFFFF&}");
            break;
        }
    };

    // Skips the header up to the first SYNC. Its opening is consumed here, so that tag is handled
    // before the loop; without a SYNC no line is added and the answer is still 1.
    if (scanner.scanUpTo(u"<SYNC"), !scanner.scanString(u"<SYNC"))
        return 1;
    handle(Sync);
    while (!scanner.atEnd()) {
        if (scanner.current() == u'>')
            scanner.advance();
        QStringView chunk;
        if (scanner.scanUpTo(u"<", &chunk))
            buffer += chunk;
        if (!scanner.scanString(u"<"))
            continue;  // the end
        bool matched = false;
        for (const auto& [name, tag] : tags) {
            if (scanner.scanString(QStringView(name))) {
                handle(tag);
                matched = true;
                break;
            }
        }
        if (!matched)
            buffer += u'<';
    }
    return 1;
}

// --- SSA ---

QString convertSsaDialogue(const QString& block)
{
    // The text follows the eighth comma.
    qsizetype at = -1;
    // "5,0,Default,,0,0,0,,Hi, you" gives "Hi, you": counting stops at the eighth comma, so those
    // within the text remain.
    for (int field = 0; field < 8; ++field) {
        at = block.indexOf(u',', at + 1);
        if (at < 0)
            return QString();
    }
    return convertSsaOverrides(block.mid(at + 1));
}

QString convertSsaOverrides(QString text)
{
    // Each override block "{...}" becomes the tags of its bold, italic and
    // underline overrides ("\b1", "\i0" ...), in order, and nothing else; a
    // "{" that no "}" closes ends the scan.
    qsizetype from = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u'{', from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'}', open + 1);
        if (close < 0)
            break;
        QString tags;
        const QStringView block = QStringView(text).mid(open + 1, close - open - 1);
        for (QStringView override : block.split(u'\\')) {
            if (override.size() < 2)
                continue;
            // Two characters decide: "b1" and "b100" both switch bold on, while "bord2" is passed
            // over because its second character is an o.
            const QChar kind = override[0];
            const QChar state = override[1];
            if ((kind == u'i' || kind == u'b' || kind == u'u') && (state == u'1' || state == u'0'))
                tags += (state == u'1' ? QStringLiteral("<") : QStringLiteral("</")) + kind + u'>';
        }
        // The block is a view into this text, so its tags are collected before the replacement
        // changes it. The scan resumes behind the inserted tags.
        text.replace(open, close - open + 1, tags);
        from = open + tags.size();
    }
    text.replace(QLatin1String("\\N"), QLatin1String("\n"));
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}

bool favoursWindows1252(const char* bytes, size_t length)
{
    // A score of exactly 0 also goes to windows-1252.
    return latin2Score(bytes, length) <= 0;
}

int scanSsaHeader(const QString& script)
{
    Scanner scanner(script);
    scanner.scanUpTo(u"[V4+ Styles]");
    scanner.scanUpTo(u"[Events]");
    scanner.scanUpTo(u"Format:");
    return 0;
}
