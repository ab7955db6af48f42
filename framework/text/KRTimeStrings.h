// Times shown and read as text: subtitle and chapter timestamps, and the clock
// strings of the track tables. Hours run on past 24.
#pragma once

#include <QString>
#include <cstdint>

// "HH:MM:SS<separator>mmm" ("%02d:%02d:%02d%c%03d"); SRT uses ',', chapter
// text files '.'.
QString subtitleTimestampString(int64_t time, int32_t timeScale, char separator);
// "H:MM:SS:hh" ("%d:%02d:%02d:%02d"), the last field in hundredths of a second.
QString clockTimeString(int64_t time, int32_t timeScale);
// Reads "H:MM:SS:hh" (minutes, seconds and hundredths at most two digits
// each; reading stops at the first field that cannot be read, which counts as
// 0 with all after it) into a time in the given time scale.
uint64_t parseClockTime(const QString& text, uint64_t timeScale);
