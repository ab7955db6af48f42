// Colours and style runs of timed-text samples.
#pragma once

#include <QString>
#include <cstdint>

// Four bytes in this order; a = 255 is opaque.
struct rgba_color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

rgba_color makeRgbaColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// True when any of the four bytes differs.
bool rgbaColorsDiffer(rgba_color first, rgba_color second);

// Style bits of a run or of a parser event.
enum KRStyleBits : int32_t {
    KRStyleBold = 1,
    KRStyleItalic = 2,
    KRStyleUnderline = 4,
    KRStyleFontColor = 8,
};

// Kinds of parser events; runs have type 0.
enum KRStyleType : int32_t {
    KRStyleRun = 0,
    KRStyleOpeningTag = 1,
    KRStyleClosingTag = 2,
};

// One style run of a text sample (style bits, colour, location and length in
// characters of the text without tags), or one event of the markup parser.
class KRStyle {
public:
    // Style 0, type 0, location 0, length 0, opaque white.
    KRStyle();
    KRStyle(int32_t style, int32_t type, uint32_t location, rgba_color color);

    int32_t style() const { return _style; }
    void setStyle(int32_t style) { _style = style; }
    rgba_color color() const { return _color; }
    void setColor(rgba_color color) { _color = color; }
    int32_t type() const { return _type; }
    void setType(int32_t type) { _type = type; }
    uint32_t location() const { return _location; }
    void setLocation(uint32_t location) { _location = location; }
    uint32_t length() const { return _length; }
    void setLength(uint32_t length) { _length = length; }

    // "Style: %ld\n, Location: %lu, Length: %lu"
    QString description() const;

private:
    int32_t _style = 0;
    rgba_color _color{255, 255, 255, 255};
    int32_t _type = 0;
    uint32_t _location = 0;
    uint32_t _length = 0;
};
