// Turns subtitle text with HTML-like tags (<b>, <i>, <u>, <font color="#rrggbb">)
// into plain text and non-overlapping style runs for timed-text samples.
#pragma once

#include <QList>
#include <QString>

#include "framework/text/KRStyle.h"

// Answered by parseNextTag when no tag is left.
inline constexpr qsizetype KRNotFound = -1;

class KRHtmlParser {
public:
    // Works on its own copy of the text.
    explicit KRHtmlParser(const QString& text);

    // Removes the next tag from the text, records a style event for the tags
    // b, i, u and font (names matched whole and case-sensitively), and answers
    // the index at which the tag stood; KRNotFound when no tag is left. A
    // "br" tag becomes a line feed. A "<" that no ">" closes, a ">" that no
    // "<" opens, and a "<" not followed by a tag name stay in the text.
    // Callers loop until KRNotFound.
    qsizetype parseNextTag();
    // Replaces the recorded events by the style runs they describe.
    void serializeStyles();

    QString text() const { return _text; }
    QList<KRStyle> styles() const { return _styles; }
    rgba_color defaultColor() const { return _defaultColor; }
    void setDefaultColor(rgba_color color) { _defaultColor = color; }

private:
    qsizetype _location = 0;  // where the search for the next tag starts
    QString _text;
    QList<KRStyle> _styles;
    rgba_color _defaultColor{};
};
