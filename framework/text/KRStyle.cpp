/*
 * Builds and compares colours byte by byte and gives style runs their constructors and a text form
 * for messages.
 */
#include "framework/text/KRStyle.h"

rgba_color makeRgbaColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return rgba_color{r, g, b, a};
}

bool rgbaColorsDiffer(rgba_color first, rgba_color second)
{
    return first.r != second.r || first.g != second.g || first.b != second.b
           || first.a != second.a;
}

KRStyle::KRStyle() = default;

KRStyle::KRStyle(int32_t style, int32_t type, uint32_t location, rgba_color color)
    : _style(style)
    , _color(color)
    , _type(type)
    , _location(location)
{
}

QString KRStyle::description() const
{
    // The casts match %ld and %lu, because the fixed-width integers need not be long. Colour and
    // type are left out.
    return QString::asprintf("Style: %ld\n, Location: %lu, Length: %lu", static_cast<long>(_style),
                             static_cast<unsigned long>(_location),
                             static_cast<unsigned long>(_length));
}
