// Reading subtitle and chapter text files whose character set is not
// declared: the character-set guess, the loader built on it, and the time
// stamps that the text formats share.
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

// The loader's messages about the guessed character set.
Q_DECLARE_LOGGING_CATEGORY(lcSubtitleText)

// Guesses the character set of bytes fed to it. The detector library names a
// character set only once it has seen the end of the data, and gives no
// confidence of its own: the first question about the result ends the data,
// bytes fed after that are ignored, and a named character set counts as
// sure (1.0). Pure ASCII is "US-ASCII" with confidence 0.
class SubUniversalDetector {
public:
    SubUniversalDetector();
    ~SubUniversalDetector();
    SubUniversalDetector(const SubUniversalDetector&) = delete;
    SubUniversalDetector& operator=(const SubUniversalDetector&) = delete;

    // A new wrapper, for callers that keep it by pointer.
    static std::unique_ptr<SubUniversalDetector> detector();

    void analyzeData(const QByteArray& data);
    // Ignored once done(); otherwise feeds the bytes and forgets the cached name.
    void analyzeBytes(const char* bytes, size_t length);

    // The detected character set's IANA name; empty when there is none (no
    // data yet, or no guess). A name is cached.
    QString MIMECharset();
    // The name of the converter that decodes that character set; empty when
    // there is no name or no converter knows it.
    QByteArray encoding();
    // 0 to 1; computes the name first when none is cached.
    float confidence();
    // Whether the result is settled (the data has been ended).
    bool done() const { return _ended; }
    // Starts over: no data, no cached name.
    void reset();
    // Logs the detector's state.
    void debugDump();

private:
    struct uchardet* detectorptr;
    QString charset;
    float _confidence = 0;
    bool _gotData = false;
    bool _ended = false;
};

// 256 scores by byte value: a positive sum over a text's bytes speaks for the
// central-European code page windows-1250, zero or less for windows-1252.
extern const std::array<int16_t, 256> latin2ScoreTable;
// The sum of latin2ScoreTable over the bytes.
int64_t latin2Score(const char* bytes, size_t length);

// Files larger than this are not taken for subtitle or chapter text.
inline constexpr qint64 kMaxSubtitleFileSize = 32 * 1024 * 1024;

// The name of the converter for an IANA character-set name; empty when no
// converter knows it.
QByteArray converterNameFor(const QString& charset);

// The text of a subtitle or chapter file in its guessed character set;
// nothing when it cannot be read or decoded. Files are read whole, up to
// kMaxSubtitleFileSize.
std::optional<QString> loadSubtitleText(const QString& path);
// The loader's second half: the bytes decoded by the guess (a character-set
// name, empty for none, and its confidence), with windows-1252 taken for a
// windows-1250 guess that the bytes do not bear out, and the fallbacks when
// decoding fails. `path` only names the file in the messages.
std::optional<QString> decodeSubtitleBytes(const QByteArray& bytes, const QString& charset,
                                           float confidence, const QString& path);

// The text of a subtitle or chapter file as its line parsers read it: line
// feeds only, no leading byte-order mark, a line feed at the end.
std::optional<QString> loadPreparedSubtitleText(const QString& path);

// "\r\n" and then every remaining "\r" become "\n"; nothing stays nothing.
std::optional<QString> normalizeLineEndings(const std::optional<QString>& text);

// "[-]H:M:S<one or more of , . :>F": F counts units of `base` as written (not
// scaled by its digits: with base 1000 "00:00:01,5" is 1005 and
// "00:00:01,500" is 1500). Seconds above 60 and a fraction above the base
// count as 0; a leading "-" is taken only with allowSign. 0 when the text
// does not parse.
int32_t parseSubtitleTime(QStringView text, uint32_t base, bool allowSign);
