/*
 * Turns a text file of unknown character set into a QString and reads the time stamps in such
 * texts. loadPreparedSubtitleText drives the loading: the bytes are read whole,
 * SubUniversalDetector guesses a character set, decodeSubtitleBytes decodes strictly with
 * fallbacks, and line endings are then made uniform. Decoders refuse bad bytes instead of
 * replacing them, since a failure is what makes the next candidate run. A missing optional means
 * failure all the way up, while an empty file is a valid, empty text. parseSubtitleTime stands
 * apart and keeps no state.
 */
#include "framework/text/KRSubtitleText.h"

#include <QFile>
#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>

#include <vector>

Q_LOGGING_CATEGORY(lcSubtitleText, "vantrel.subtitletext")

// clang-format off
const std::array<int16_t, 256> latin2ScoreTable = {
    // 0x00 to 0x3F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    /* 0x40 */ 0, 1026, 29, -1258, 539, -930, -652, -815, -487, -2526, -2161, 146, -956, -914, 1149, -102,
    /* 0x50 */ 293, -2675, -923, -597, 339, 110, 247, 9, 0, 1024, 1239, 0, 0, 0, 0, 0,
    /* 0x60 */ 0, 1980, 1472, 1733, -304, -4086, 273, 582, 333, 2479, 1193, 5014, -1039, 1964, -2025, 1083,
    /* 0x70 */ -154, -5000, -1725, -4843, -366, -1850, -191, 1356, -2262, 1648, 1475, 0, 0, 0, 0, 0,
    /* 0x80 */ 0, 0, 0, 0, 0, -458, 0, 0, 0, 0, 300, 0, 0, 300, 601, 0,
    /* 0x90 */ 0, 0, -2247, 0, 0, 0, 0, 0, 0, 0, 3667, 0, 0, 3491, 3567, 0,
    /* 0xA0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1993, 0, 0, 0, 0, 0,
    /* 0xB0 */ 0, 0, 0, 0, 0, 0, 1472, 0, 0, 0, 5000, 0, 601, 0, 1993, 0,
    /* 0xC0 */ 0, 1083, 0, 672, -458, 0, 0, -458, 1409, 0, 0, 0, 0, 0, 1645, 425,
    /* 0xD0 */ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 601, -1123,
    /* 0xE0 */ -1912, 4259, 2573, 8866, 55, 0, 0, -2247, -831, -3788, -3043, 0, 0, 3412, 2921, 1251,
    /* 0xF0 */ 0, 0, 1377, 520, 1344, 0, -1123, 0, 0, -1213, 2208, -458, -794, 2636, 3824, 0,
};
// clang-format on

int64_t latin2Score(const char* bytes, size_t length)
{
    // 64 bits are needed: 16-bit scores summed over a file of up to 32 MB can exceed 32 bits.
    int64_t sum = 0;
    // char may be signed, so the byte is cast before it serves as an index; otherwise 0xE1 could
    // index below the table.
    for (size_t i = 0; i < length; ++i)
        sum += latin2ScoreTable[static_cast<uint8_t>(bytes[i])];
    return sum;
}

// --- the character-set guess ---

QByteArray converterNameFor(const QString& charset)
{
    const QByteArray name = charset.toLatin1();
    if (name.isEmpty())
        return {};
    // Opening a converter is the test of whether ICU knows the name. It is closed again at once,
    // as decodeStrictly opens its own, and the name goes back in the caller's spelling.
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name.constData(), &status);
    if (!converter || U_FAILURE(status))
        return {};
    ucnv_close(converter);
    return name;
}

SubUniversalDetector::SubUniversalDetector()
    : detectorptr(uchardet_new())
{
}

SubUniversalDetector::~SubUniversalDetector()
{
    uchardet_delete(detectorptr);
}

std::unique_ptr<SubUniversalDetector> SubUniversalDetector::detector()
{
    return std::make_unique<SubUniversalDetector>();
}

void SubUniversalDetector::analyzeData(const QByteArray& data)
{
    analyzeBytes(data.constData(), static_cast<size_t>(data.size()));
}

void SubUniversalDetector::analyzeBytes(const char* bytes, size_t length)
{
    // After uchardet_data_end the result is settled; more data is accepted only after reset().
    if (_ended)
        return;
    if (length == 0)
        return;
    uchardet_handle_data(detectorptr, bytes, length);
    _gotData = true;
    charset.clear();
}

// The first call that finds data ends it and asks uchardet for the name; later calls answer from
// the cache. When there is no guess nothing is cached, so the question is asked again, but the
// data is not ended twice.
QString SubUniversalDetector::MIMECharset()
{
    if (!charset.isEmpty())
        return charset;
    _confidence = 0;
    if (!_gotData)
        return {};
    if (!_ended) {
        uchardet_data_end(detectorptr);
        _ended = true;
    }
    const QByteArray name = uchardet_get_charset(detectorptr);
    if (name.isEmpty())
        return {};
    if (name == "ASCII") {
        charset = QStringLiteral("US-ASCII");
        // Leaves before the confidence is raised, so plain ASCII keeps 0.
        return charset;
    }
    // The registered spelling ("windows-1251", "Shift_JIS") where the
    // converters know the name as registered.
    charset = QString::fromLatin1(name);
    UErrorCode status = U_ZERO_ERROR;
    const char* standard = ucnv_getStandardName(name.constData(), "IANA", &status);
    // The registered name is taken only when it differs in nothing but letter case. If ICU treats
    // the guess as an alias of a differently named character set, the detector's own name stays.
    if (U_SUCCESS(status) && standard && qstricmp(standard, name.constData()) == 0)
        charset = QString::fromLatin1(standard);
    _confidence = 1.0f;
    return charset;
}

QByteArray SubUniversalDetector::encoding()
{
    return converterNameFor(MIMECharset());
}

float SubUniversalDetector::confidence()
{
    // The confidence is set as a by-product of finding the name, so that has to happen first.
    if (charset.isEmpty())
        MIMECharset();
    return _confidence;
}

void SubUniversalDetector::reset()
{
    // The library's state and the flags here must be cleared together; with _ended left set,
    // analyzeBytes would ignore the new data.
    uchardet_reset(detectorptr);
    charset.clear();
    _confidence = 0;
    _gotData = false;
    _ended = false;
}

void SubUniversalDetector::debugDump()
{
    // Shows the stored fields as they are and does not call MIMECharset, so logging does not end
    // the data.
    qCInfo(lcSubtitleText, "detector: data %s, ended %s, charset \"%s\", confidence %f",
           _gotData ? "yes" : "no", _ended ? "yes" : "no", qPrintable(charset),
           double(_confidence));
}

// --- loading ---

namespace {

// The bytes decoded by the named converter, failing at any byte that does
// not belong to the character set (so the caller's fallbacks run).
std::optional<QString> decodeStrictly(const QByteArray& bytes, const char* encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding, &status);
    if (!converter || U_FAILURE(status))
        return std::nullopt;
    status = U_ZERO_ERROR;
    // ICU's default is to put a substitution character in place of a bad byte and report success.
    // The stop callback turns such a byte into an error.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        ucnv_close(converter);
        return std::nullopt;
    }
    // Hardly a character set gives more than two UTF-16 units a byte; one
    // that does says how many it needs, and the second pass has the room.
    std::vector<UChar> units(static_cast<size_t>(bytes.size()) * 2 + 1);
    int32_t length = 0;
    // On overflow ucnv_toUChars still reports the full length needed. Ten bytes start with room
    // for 21 units; if 30 are needed, the buffer grows to 31 and the second pass fits.
    for (int pass = 0; pass < 2; ++pass) {
        status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                               bytes.constData(), static_cast<int32_t>(bytes.size()), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        units.resize(static_cast<size_t>(length) + 1);
    }
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    // The converters give the bytes that a Windows code page leaves
    // undefined as C1 control characters; for us they are bad bytes.
    if (qstrnicmp(encoding, "windows-", 8) == 0)
        for (int32_t i = 0; i < length; ++i)
            if (units[size_t(i)] >= 0x80 && units[size_t(i)] <= 0x9F)
                return std::nullopt;
    // The explicit length keeps zero characters inside the text, and QString copies the units
    // before the vector is freed.
    return QString(reinterpret_cast<const QChar*>(units.data()), length);
}

bool isEncoding(const QByteArray& encoding, const char* name)
{
    return qstricmp(encoding.constData(), name) == 0;
}

// The file's bytes; nothing when it cannot be read or is too large.
std::optional<QByteArray> readTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size > kMaxSubtitleFileSize) {
        qCWarning(lcSubtitleText, "\"%s\" is too large for a text file (%lld bytes).",
                  qPrintable(path), static_cast<long long>(size));
        return std::nullopt;
    }
    // An empty range cannot be mapped. The result is an empty array and not nullopt, which would
    // mean that reading failed.
    if (size == 0)
        return QByteArray();
    if (const uchar* mapped = file.map(0, size)) {
        // This constructor makes a deep copy, which is needed because the mapped memory is gone
        // after unmap.
        QByteArray bytes(reinterpret_cast<const char*>(mapped), size);
        file.unmap(const_cast<uchar*>(mapped));
        return bytes;
    }
    // Not mappable (a pipe, a special file): read it, within the same bound.
    QByteArray bytes = file.read(kMaxSubtitleFileSize + 1);
    // One byte more than the bound was requested, so a file that is too long reveals itself here
    // and is not cut off silently.
    if (bytes.size() > kMaxSubtitleFileSize)
        return std::nullopt;
    return bytes;
}

}  // namespace

// Tries the guess first, then a fallback that depends on it. A windows-1250 guess leads to the two
// code pages 1250 and 1252, with the byte scores choosing which goes first; any other guess, or
// none, falls back to strict US-ASCII.
std::optional<QString> decodeSubtitleBytes(const QByteArray& bytes, const QString& charset,
                                           float confidence, const QString& path)
{
    QByteArray encoding = converterNameFor(charset);
    QString name = charset;
    // Remembers the original guess, because encoding may be overwritten just below while the retry
    // further down still depends on it.
    const bool saidLatin2 = isEncoding(encoding, "windows-1250");
    if (saidLatin2
        && (bytes.isEmpty() || latin2Score(bytes.constData(), size_t(bytes.size())) <= 0)) {
        encoding = "windows-1252";
        name = QStringLiteral("windows-1252");
    }

    // Affects the log only. The decoding below runs whatever the confidence is.
    if (!encoding.isEmpty() && !isEncoding(encoding, "US-ASCII")
        && (saidLatin2 || confidence < 0.6f))
        qCInfo(lcSubtitleText, "Guessed encoding \"%s\" for \"%s\", but not sure (confidence %f%%).",
               qPrintable(name), qPrintable(path), double(confidence) * 100);

    if (!encoding.isEmpty())
        if (std::optional<QString> text = decodeStrictly(bytes, encoding.constData()))
            return text;

    if (saidLatin2) {
        qCWarning(lcSubtitleText, "Encoding %s failed, retrying.", qPrintable(name));
        // Takes the one of the pair that has not been tried. A text scored as windows-1252 that
        // contains byte 0x8D fails there, where the byte is undefined, but can decode as
        // windows-1250, where it is a letter.
        const char* other = isEncoding(encoding, "windows-1250") ? "windows-1252" : "windows-1250";
        if (std::optional<QString> text = decodeStrictly(bytes, other))
            return text;
        qCWarning(lcSubtitleText, "Both of latin1/2 failed.");
        // US-ASCII need not be tried here: a pure ASCII text would already have decoded in either
        // code page.
        return std::nullopt;
    }
    // No guess, one no converter knows, or a guess the bytes belie.
    if (std::optional<QString> text = decodeStrictly(bytes, "US-ASCII"))
        return text;
    qCWarning(lcSubtitleText, "ASCII failed.");
    qCWarning(lcSubtitleText, "Failed to load file as guessed encoding %s.", qPrintable(name));
    return std::nullopt;
}

std::optional<QString> loadSubtitleText(const QString& path)
{
    const std::optional<QByteArray> bytes = readTextFile(path);
    if (!bytes)
        return std::nullopt;
    SubUniversalDetector detector;
    detector.analyzeData(*bytes);
    const QString charset = detector.MIMECharset();
    return decodeSubtitleBytes(*bytes, charset, detector.confidence(), path);
}

std::optional<QString> normalizeLineEndings(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString out = *text;
    // The pairs must go first. If single "\r" were replaced before them, "\r\n" would become two
    // line feeds and add a blank line.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

std::optional<QString> loadPreparedSubtitleText(const QString& path)
{
    std::optional<QString> text = normalizeLineEndings(loadSubtitleText(path));
    if (!text)
        return std::nullopt;
    // A byte-order mark left in place would hide the first real character, by which
    // parseChapterTextFile chooses its format, and would spoil a time stamp at the start.
    if (text->startsWith(QChar(0xFEFF)))
        text->remove(0, 1);
    // Gives every line a terminator, the last one too; an empty text becomes a single line feed.
    if (!text->endsWith(u'\n'))
        text->append(u'\n');
    return text;
}

// --- time stamps ---

namespace {

// Reads an unsigned decimal after optional white space, as "%u" does;
// saturates instead of wrapping. False when no digit stands there.
bool readUnsigned(QStringView text, qsizetype& at, uint32_t& value)
{
    while (at < text.size() && text[at].isSpace())
        ++at;
    const qsizetype first = at;
    uint64_t v = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
        v = v * 10 + (text[at].unicode() - u'0');
        // Capping at each digit keeps v small enough that the next multiplication by ten cannot
        // overflow 64 bits, however many digits follow.
        if (v > UINT32_MAX)
            v = UINT32_MAX;
        ++at;
    }
    value = static_cast<uint32_t>(v);
    // Compares with the position after the white space, so blanks alone do not count as a number.
    return at > first;
}

}  // namespace

// Reads the fields from left to right with one shared index and gives up with 0 at the first that
// does not fit. With base 1000, "01:02:03,250" is 3723 seconds and gives 3723250. Text after the
// fraction is ignored. A result of 0 can therefore mean either time zero or a failure.
int32_t parseSubtitleTime(QStringView text, uint32_t base, bool allowSign)
{
    qsizetype at = 0;
    bool negative = false;
    // The sign must be the very first character; a blank before it makes the text unparsable.
    if (allowSign && !text.isEmpty() && text[0] == u'-') {
        negative = true;
        at = 1;
    }
    uint32_t hours = 0, minutes = 0, seconds = 0, fraction = 0;
    if (!readUnsigned(text, at, hours) || at >= text.size() || text[at] != u':')
        return 0;
    ++at;
    if (!readUnsigned(text, at, minutes) || at >= text.size() || text[at] != u':')
        return 0;
    ++at;
    if (!readUnsigned(text, at, seconds))
        return 0;
    const qsizetype separator = at;
    while (at < text.size() && (text[at] == u',' || text[at] == u'.' || text[at] == u':'))
        ++at;
    // The fraction is required: "00:00:01" without a separator gives 0, not 1000.
    if (at == separator || !readUnsigned(text, at, fraction))
        return 0;
    // 60 itself is accepted, so "00:00:60,0" is one minute, while 61 counts as 0 seconds and the
    // other fields stay.
    if (seconds > 60)
        seconds = 0;
    if (fraction > base)
        fraction = 0;
    // 32-bit arithmetic throughout, wrapping as the stored times do.
    const uint32_t magnitude = fraction + base * (hours * 3600u + minutes * 60u + seconds);
    // The negation is done unsigned, where wrapping is defined: "-00:00:01,500" gives -1500.
    return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}
