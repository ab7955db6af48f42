// Numbers typed into text fields, read the way the interface has always
// read them: leading blanks skipped, an optional sign, the decimal digits
// that follow; anything after them is ignored, text without digits is 0,
// and a value beyond the 32-bit range stops at its end.
#pragma once

#include <QString>
#include <cstdint>

int32_t intValueOfText(const QString& text);
int64_t longLongValueOfText(const QString& text);
