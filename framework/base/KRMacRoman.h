// The Mac OS Roman text encoding, in which MP4 files made on the Mac store
// track names, and the rule by which this program reads and writes those
// names.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Every byte has a character: 0x00-0x7F are ASCII, 0x80-0xFF the Mac OS Roman
// letters and signs (0xDB the euro sign, 0xF0 the Apple logo in the private
// use area).
QString macRomanToString(const QByteArray& bytes);
// The Mac OS Roman bytes of the text (composed to NFC first), or nothing when
// a character has no Mac OS Roman form (Cyrillic, CJK, most symbols).
std::optional<QByteArray> stringToMacRoman(const QString& text);

// Track names ("udta.name"). A name with a Mac OS Roman form is stored in it,
// as players on the Mac expect; any other name (a Russian one) is stored as
// UTF-8 rather than lost. Reading takes bytes that are valid UTF-8 with at
// least one multi-byte character as UTF-8, anything else as Mac OS Roman
// (for plain ASCII the two agree).
QByteArray encodeTrackName(const QString& name);
QString decodeTrackName(const QByteArray& bytes);
