// Subtitle and chapter text: the character-set guess, loading with its
// fallbacks, line endings and the shared time stamps. The files come from
// tests/fixtures/make_text.sh: iconv wrote each from a UTF-8 original, so
// the original is the text the loader must give.
#include <gtest/gtest.h>

#include <QFile>
#include <QtGlobal>
#include <string>
#include <vector>

#include "framework/text/KRSubtitleText.h"
#include "support/test_support.h"

using vantrel::test::fixture;
using vantrel::test::TempDir;

namespace {

// Every message of the loader's category while it lives.
class TextLog {
public:
    // Takes over the message handler of the whole process, and messages are not passed on to the
    // previous one. Only one log may live at a time, because the destructor clears current() for
    // whichever object is registered.
    TextLog() { previous_ = qInstallMessageHandler(&TextLog::handler); current() = this; }
    ~TextLog()
    {
        // Puts the old handler back first, so that no message reaches this one after its object
        // has been unregistered.
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    const std::vector<std::string>& lines() const { return lines_; }
    // Looks for part of a line, so callers can leave out the rest of a message, such as the file
    // name.
    bool contains(const std::string& text) const
    {
        for (const auto& line : lines_)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string all() const
    {
        std::string out;
        for (const auto& line : lines_)
            out += line + "\n";
        return out;
    }

private:
    // Qt's handler is a plain function without a user pointer, so it needs this static to find the
    // object. It returns a reference to the pointer, which lets constructor and destructor assign
    // to it.
    static TextLog*& current()
    {
        static TextLog* log = nullptr;
        return log;
    }
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Messages from other categories, and those without one, are dropped, so an empty log
        // speaks only for the loader.
        if (current() && context.category && qstrcmp(context.category, "vantrel.subtitletext") == 0)
            current()->lines_.push_back(message.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> lines_;
};

// A file that does not open fails the test here, and the empty text returned then fails the
// caller's comparison too.
QString utf8File(const std::string& name)
{
    QFile file(QString::fromStdString(fixture(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

TEST(LoadSubtitleText, DecodesEveryCharacterSetToIconvsText)
{
    // Several encodings of one text share an expected file, so they are held to the same result. A
    // row without a "not sure" name must also log nothing at all.
    struct Case {
        const char* file;
        const char* expected;  // UTF-8 file with the text iconv encoded
        const char* notSure;   // name in the "not sure" message, or none
        bool retried;          // the first decoding failed
    } const cases[] = {
        {"text_ru.utf8.srt", "text_ru.utf8.srt", nullptr, false},
        {"text_ru.utf16le.srt", "text_ru.utf8.srt", nullptr, false},
        {"text_ru.utf16be.srt", "text_ru.utf8.srt", nullptr, false},
        {"text_ru.cp1251.srt", "text_ru.utf8.srt", nullptr, false},
        {"text_cz.cp1250.srt", "text_cz.utf8.srt", "\"windows-1250\"", false},
        {"text_ascii.srt", "text_ascii.srt", nullptr, false},
        // windows-1250 named, the letters speak for windows-1252.
        {"text_en_cz.cp1250.srt", "text_en_cz.cp1252.txt", "\"windows-1252\"", false},
        // ... but a byte windows-1252 lacks sends it back to windows-1250.
        {"text_en_cz_t.cp1250.srt", "text_en_cz_t.utf8.srt", "\"windows-1252\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TextLog log;
        const std::optional<QString> text = loadSubtitleText(QString::fromStdString(fixture(c.file)));
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->toStdString(), utf8File(c.expected).toStdString());
        if (c.notSure) {
            EXPECT_TRUE(log.contains(std::string("Guessed encoding ") + c.notSure)) << log.all();
            // The message appears here at full confidence, so a high score alone does not keep the
            // loader from doubting its guess.
            EXPECT_TRUE(log.contains("but not sure (confidence 100.000000%).")) << log.all();
        }
        // Compares with the flag instead of testing for true, so a retry that should not have
        // happened fails as well.
        EXPECT_EQ(log.contains("Encoding windows-1252 failed, retrying."), c.retried) << log.all();
        if (!c.notSure)
            EXPECT_TRUE(log.lines().empty()) << log.all();
    }
}

TEST(LoadSubtitleText, KeepsAByteOrderMarkOfUtf8ForTheParsers)
{
    const std::optional<QString> text =
        loadSubtitleText(QString::fromStdString(fixture("text_ru.utf8bom.srt")));
    ASSERT_TRUE(text.has_value());
    // The mark stays as U+FEFF before the first character, so anything that reads the start of the
    // text has to allow for it.
    EXPECT_EQ(text->toStdString(), (QChar(0xFEFF) + utf8File("text_ru.utf8.srt")).toStdString());
}

TEST(LoadSubtitleText, UnreadableOrOversizedFilesGiveNothing)
{
    TempDir dir;
    {
        // This log has its own block so that it is gone before the next one below is made. A
        // missing file and a folder give nothing and are not worth a message.
        TextLog log;
        EXPECT_FALSE(loadSubtitleText(QString::fromStdString(dir.file("missing.srt"))));
        EXPECT_FALSE(loadSubtitleText(QString::fromStdString(dir.path())));  // a folder
        EXPECT_TRUE(log.lines().empty()) << log.all();
    }
    QFile big(QString::fromStdString(dir.file("big.srt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused. The refusal is logged,
    // unlike that of a missing file.
    ASSERT_TRUE(big.resize(kMaxSubtitleFileSize + 1));  // sparse: no disk taken
    big.close();
    TextLog log;
    EXPECT_FALSE(loadSubtitleText(big.fileName()));
    EXPECT_TRUE(log.contains("is too large")) << log.all();

    // An empty file is a success with empty text and not a failure, so callers must test for a
    // value before they test for emptiness.
    const QString empty = QString::fromStdString(dir.file("empty.srt"));
    vantrel::test::writeFile(empty.toStdString(), std::string());
    const std::optional<QString> none = loadSubtitleText(empty);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
}

TEST(DecodeSubtitleBytes, FallsBackWhenTheGuessDoesNotDecode)
{
    // An absent text means that decoding must fail. The byte 0xFF can't occur in UTF-8 and lies
    // outside ASCII, so the first row fails at the guess and at the fallback, and logs both.
    // "plain" with an unknown name ends up as ASCII without a message. Where quiet is false,
    // further messages are allowed but not required.
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* charset;
        float confidence;
        std::optional<QString> text;
        std::vector<std::string> messages;  // each must be logged, in any order
        bool quiet;                         // nothing else logged
    } const cases[] = {
        {"a UTF-8 guess that the bytes belie", "abc\xff", "UTF-8", 1.0f, std::nullopt,
         {"ASCII failed.", "Failed to load file as guessed encoding UTF-8."}, false},
        {"no guess: ASCII", "plain", "", 0.0f, QStringLiteral("plain"), {}, true},
        {"no guess and high bytes", "caf\xe9", "", 0.0f, std::nullopt, {"ASCII failed."}, false},
        {"a name no converter knows", "plain", "VISCII", 1.0f, QStringLiteral("plain"), {}, true},
        {"an unsure guess is logged", "\xd0\xd2\xc9\xd7", "KOI8-R", 0.5f,
         QString::fromUtf8("прив"),
         {"Guessed encoding \"KOI8-R\" for \"x.srt\", but not sure (confidence 50.000000%)."},
         false},
        // 0xE3 scores for windows-1250, 0x81 is in neither code page.
        {"both code pages fail", "\xe3\x81", "windows-1250", 1.0f, std::nullopt,
         {"Encoding windows-1250 failed, retrying.", "Both of latin1/2 failed."}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextLog log;
        // The bytes are passed in directly and no file "x.srt" is created; the name serves for the
        // messages.
        const std::optional<QString> text =
            decodeSubtitleBytes(c.bytes, QString::fromLatin1(c.charset), c.confidence,
                                QStringLiteral("x.srt"));
        EXPECT_EQ(text.has_value(), c.text.has_value());
        // Both sides are checked before they are read. If only one has a value, the comparison
        // above has already failed.
        if (text && c.text)
            EXPECT_EQ(text->toStdString(), c.text->toStdString());
        for (const std::string& message : c.messages)
            EXPECT_TRUE(log.contains(message)) << message << "\n" << log.all();
        if (c.quiet)
            EXPECT_TRUE(log.lines().empty()) << log.all();
    }
}

TEST(SubUniversalDetector, NamesConfidenceAndTheEndOfData)
{
    // Before any data there is no name and no encoding, and confidence is 0.
    SubUniversalDetector none;
    EXPECT_TRUE(none.MIMECharset().isEmpty());
    EXPECT_EQ(none.confidence(), 0.0f);
    EXPECT_TRUE(none.encoding().isEmpty());

    SubUniversalDetector ascii;
    // Pure ASCII is named but keeps confidence 0, so that figure alone does not mean that nothing
    // was found.
    ascii.analyzeData("1\n00:00:01,000 --> 00:00:02,000\nHello\n\n");
    EXPECT_EQ(ascii.MIMECharset(), QStringLiteral("US-ASCII"));
    EXPECT_EQ(ascii.confidence(), 0.0f);
    EXPECT_TRUE(ascii.done());
    // The result is settled: later bytes change nothing.
    ascii.analyzeData(QString::fromUtf8("Привет, мир! Это проверка.").toUtf8());
    EXPECT_EQ(ascii.MIMECharset(), QStringLiteral("US-ASCII"));

    // Without the reset the settled US-ASCII result would stay, as the check before shows; after
    // it the same object can judge new bytes.
    ascii.reset();
    EXPECT_FALSE(ascii.done());
    ascii.analyzeData(QString::fromUtf8("Привет, мир! Это проверка кодировки.").toUtf8());
    EXPECT_EQ(ascii.MIMECharset(), QStringLiteral("UTF-8"));
    EXPECT_EQ(ascii.confidence(), 1.0f);
    EXPECT_EQ(ascii.encoding(), QByteArray("UTF-8"));
}

TEST(NormalizeLineEndings, TurnsEveryLineEndIntoALineFeed)
{
    // The pair \r\n has to count as one line end. After "c" come \n, \r and \r\n, which makes
    // three line feeds; replacing each character by itself would make four.
    EXPECT_EQ(normalizeLineEndings(QStringLiteral("a\r\nb\rc\n\r\r\nd")),
              QStringLiteral("a\nb\nc\n\n\nd"));
    // No text stays no text, so the result of a failed load can be passed straight in.
    EXPECT_FALSE(normalizeLineEndings(std::nullopt).has_value());
}

TEST(ParseSubtitleTime, ReadsTheSharedPattern)
{
    // Base is the number of units in a second: 01:02:03,456 is 3723 seconds, times 1000 plus 456.
    // With base 90, 00:00:01,45 gives 90 + 45 = 135. A fraction equal to the base is still
    // accepted, so ",1000" adds a whole second. Out-of-range seconds or fractions drop only their
    // own part, while text that does not fit the pattern gives 0 altogether, which callers can't
    // tell from a real time of zero.
    struct Case {
        const char* text;
        uint32_t base;
        // With this set a leading minus negates the whole time; without it the same text does not
        // fit the pattern and gives 0.
        bool allowSign;
        int32_t expected;
    } const cases[] = {
        {"01:02:03,456", 1000, false, 3723456},
        {"00:00:01,500", 1000, false, 1500},
        {"00:00:01,5", 1000, false, 1005},      // the fraction is not scaled
        {"00:00:01.000", 1000, false, 1000},
        {"00:00:01:250", 1000, false, 1250},     // VobSub index form
        {"00:00:01,.:7", 1000, false, 1007},     // a run of separators
        {"00:01:61,000", 1000, false, 60000},    // seconds above 60 count as 0
        {"00:00:60,000", 1000, false, 60000},
        {"00:00:01,1001", 1000, false, 1000},    // a fraction above the base counts as 0
        {"00:00:01,1000", 1000, false, 2000},
        {"100:00:00,000", 1000, false, 360000000},  // hours are not limited
        {" 0: 0: 2, 5", 1000, false, 2005},      // blanks before numbers, as "%u" takes them
        {"00:00:02;000", 1000, false, 0},        // no separator: four parts
        {"00:00:02,", 1000, false, 0},
        {"00:02", 1000, false, 0},
        {"", 1000, false, 0},
        {"garbage", 1000, false, 0},
        {"-00:00:01,000", 1000, true, -1000},
        {"-00:00:01,000", 1000, false, 0},
        {"00:00:01,45", 90, true, 135},          // another base
        {"00:00:01,99999999999999999999", 1000, false, 1000},  // saturates, then counts as 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSubtitleTime(QString::fromLatin1(c.text), c.base, c.allowSign), c.expected)
            << c.text;
}

}  // namespace
