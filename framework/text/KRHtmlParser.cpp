/*
 * Works in two stages on one text buffer. parseNextTag cuts out one tag per call and appends an
 * event to _styles; once it has answered KRNotFound, serializeStyles turns these events into runs
 * in the same list. Because each tag is removed before the next is sought, event locations already
 * count characters of the plain text. The default colour is copied into events as they are made,
 * so it must be set before parsing starts.
 */
#include "framework/text/KRHtmlParser.h"

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The colour of a font tag's `color="#rrggbb"` attribute; false (the colour
// stays as it was) when the attribute is missing or its six hexadecimal
// digits are not all there.
bool readFontColor(QStringView inner, rgba_color& color)
{
    static const QString attribute = QStringLiteral("color=\"#");
    const qsizetype at = inner.indexOf(attribute);
    // The match is exact: lower case, a double quote and "#" must follow "color=" directly.
    if (at < 0)
        return false;
    const QStringView digits = inner.mid(at + attribute.size(), 6);
    if (digits.size() < 6)
        return false;
    uint32_t value = 0;
    for (QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return false;
        // Each digit shifts the earlier ones up by four bits, so "FF8000" becomes 0xFF8000 and
        // splits into red 255, green 128 and blue 0.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    color = makeRgbaColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF, 255);
    return true;
}

// The tag name: what follows "<" (and "/" of a closing tag) up to a blank,
// a "/" or the end.
QStringView tagName(QStringView inner)
{
    // Stopping at "/" lets "<br/>" yield the name "br".
    qsizetype end = 0;
    while (end < inner.size() && !inner[end].isSpace() && inner[end] != u'/')
        ++end;
    return inner.left(end);
}

}  // namespace

KRHtmlParser::KRHtmlParser(const QString& text)
    : _text(text)
{
}

// Loops only to pass over a "<" that starts no tag; the first real tag ends the call. In
// "a<b>bc</b>d" the first call records bold opening at 1 and leaves "abc</b>d", the second records
// it closing at 3 and leaves "abcd".
qsizetype KRHtmlParser::parseNextTag()
{
    for (;;) {
        const qsizetype open = _text.indexOf(u'<', _location);
        const qsizetype close = open < 0 ? -1 : _text.indexOf(u'>', open + 1);
        if (close < 0) {
            // No "<" left, or none that a ">" closes: the rest is text.
            _location = _text.size();
            return KRNotFound;
        }
        const qsizetype nextOpen = _text.indexOf(u'<', open + 1);
        if (nextOpen >= 0 && nextOpen < close) {
            // "a < b <i>": the first "<" is text.
            _location = nextOpen;
            continue;
        }

        QStringView inner = QStringView(_text).mid(open + 1, close - open - 1);
        const bool closing = inner.startsWith(u'/');
        if (closing)
            inner = inner.mid(1);
        const QStringView name = tagName(inner);
        if (name.isEmpty() || !name[0].isLetter()) {
            // "1 < 2 > 0", "<3 >": not markup.
            _location = open + 1;
            continue;
        }

        const int32_t type = closing ? KRStyleClosingTag : KRStyleOpeningTag;
        const auto location = static_cast<uint32_t>(open);
        int32_t style = 0;
        // A font tag without a readable colour keeps this value and still records an event.
        rgba_color color = _defaultColor;
        if (name == u"font") {
            style = KRStyleFontColor;
            if (!closing)
                readFontColor(inner, color);
        } else if (name == u"b") {
            style = KRStyleBold;
        } else if (name == u"i") {
            style = KRStyleItalic;
        } else if (name == u"u") {
            style = KRStyleUnderline;
        } else if (name.compare(u"br", Qt::CaseInsensitive) == 0) {
            _text.replace(open, close - open + 1, u'\n');
            _location = open + 1;
            return open;
        }
        if (style != 0)
            _styles.append(KRStyle(style, type, location, color));
        // Any other tag goes without an event.
        _text.remove(open, close - open + 1);
        // The following text has moved up to this index, so a tag directly after the removed one
        // is found next.
        _location = open;
        return open;
    }
}

// Sweeps over the events with one open run, closing it whenever the location moves on. Opening
// bold at 1 and closing it at 3 gives a bold run with location 1 and length 2. Call it once, after
// parsing: finished runs have type 0 and would be taken for closing events in a second pass.
void KRHtmlParser::serializeStyles()
{
    QList<KRStyle> runs;
    KRStyle run;
    for (const KRStyle& event : std::as_const(_styles)) {
        if (event.location() != run.location()) {
            // The subtraction is unsigned and relies on events in ascending location, the order in
            // which parseNextTag appends them.
            run.setLength(event.location() - run.location());
            if ((run.style() != 0 || rgbaColorsDiffer(run.color(), event.color()))
                && run.length() != 0)
                runs.append(run);
            run.setLocation(event.location());
        }
        if (event.type() == KRStyleOpeningTag) {
            if (event.style() == KRStyleFontColor)
                run.setColor(event.color());
            else
                run.setStyle(run.style() | event.style());
        } else {
            if (event.style() == KRStyleFontColor)
                run.setColor(_defaultColor);
            else
                run.setStyle(run.style() ^ event.style());
        }
    }
    // A tag that is never closed styles the text to its end: "<i>abc" gives an italic run with
    // location 0 and length 3. One opened at the very end has length 0 and is dropped.
    if (run.style() != 0 || rgbaColorsDiffer(run.color(), _defaultColor)) {
        run.setLength(static_cast<uint32_t>(_text.size()) - run.location());
        if (run.length() != 0)
            runs.append(run);
    }
    _styles = runs;
}
