// Conversions of tag values shared by the metadata model and its MP4
// reader and writer.
#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

// Whether the value is a number (booleans included), as parsed JSON, the
// editor and the archive hand numbers over.
bool isNumberValue(const QVariant& value);

// A text's integer value as C's "%lld" reads it: leading white space, an
// optional sign, the decimal digits up to the first other character; 0
// without any; held at the 64-bit limits.
qint64 integerValueOfText(const QString& text);
// A number's own value, or its text's.
qint64 integerValueOf(const QVariant& value);
// Held at the signed 32-bit limits.
int32_t clampToInt32(qint64 value);

// "Track #" and "Disk #" as typed: a number, a run of "/", "-" or blank
// characters and a number ("3/10", "3-10", "3 / 10"); a missing total is 0.
// Numbers beyond 16 bits are held at 65535. False when the text does not
// start with a number (after white space).
bool parseIndexAndTotal(const QString& text, uint16_t* index, uint16_t* total);
