// The bitmap-subtitle converter's parts: the pictures it paints for the
// recognition engine, how the engine's text becomes subtitle lines, where
// the recognition data comes from, and the converter that cannot start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "converter_fakes.h"
#include "framework/convert/KRBitmapSubConverter.h"
#include "framework/base/KRFormats.h"
#include "framework/convert/KROCRWrapper.h"
#include "framework/store/KRResourceLocator.h"
#include "framework/model/KRSubtitleTrack.h"
#include "support/pgs_writer.h"

namespace {

using namespace vantrel::test::converters;

// Tests that need a working engine depend on English data being installed at this path.
const char* const kSystemEnglish = "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata";

// A folder with tessdata/<code>.traineddata (the English data under each name).
QString dataFolder(const QTemporaryDir& dir, const QString& name, const QStringList& codes)
{
    const QString folder = dir.filePath(name);
    // QFile::copy does not create folders, so the whole path has to exist before the first copy.
    // With no codes the result is an empty tessdata folder.
    QDir().mkpath(folder + QStringLiteral("/tessdata"));
    for (const QString& code : codes)
        QFile::copy(QString::fromLatin1(kSystemEnglish), folder + QStringLiteral("/tessdata/%1.traineddata").arg(code));
    // The returned folder is the parent of tessdata, which is the level the resource locator is
    // given; the engine's data path adds "/tessdata/" to it.
    return folder;
}

// Resources and program data folders for one test, put back afterwards.
class Folders {
public:
    Folders(const QString& resources, const QString& appData)
        : _resources(KRResourceLocator::resourcesFolder()), _appData(KRResourceLocator::applicationDataFolder())
    {
        KRResourceLocator::setResourcesFolder(resources);
        KRResourceLocator::setApplicationDataFolder(appData);
    }
    ~Folders()
    {
        KRResourceLocator::setResourcesFolder(_resources);
        KRResourceLocator::setApplicationDataFolder(_appData);
    }

private:
    QString _resources;
    QString _appData;
};

TEST(RecognisedText, ParagraphsOnLinesOfTheirOwnWithoutTrailingBreaks)
{
    // A run of line feeds shrinks to one, and runs at either end vanish. "One
    // paragraph\n\nAnother\n\n" thus keeps one of its four line feeds.
    const struct {
        const char* engine;
        const char* text;
    } cases[] = {
        {"First line\nSecond line\n\n", "First line\nSecond line"},
        {"One paragraph\n\nAnother\n\n", "One paragraph\nAnother"},
        {"No final break", "No final break"},
        {"\n\nLeading\n\n\n\nand many\n", "Leading\nand many"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KROCRWrapper::tidyRecognisedText(QString::fromUtf8(c.engine)).toStdString(), c.text) << c.engine;
}

TEST(RecognisedText, RectanglesOfOneSubtitleJoinedByLineFeeds)
{
    // An empty rectangle adds no separator either: three texts with an empty middle one give one
    // line feed, not two.
    EXPECT_EQ(KRBitmapSubConverter::joinRectangleTexts({QStringLiteral("Top"), QString(), QStringLiteral("Bottom")}),
              QStringLiteral("Top\nBottom"));
    // QString treats null and empty as equal, so either result passes.
    EXPECT_EQ(KRBitmapSubConverter::joinRectangleTexts({QString(), QString()}), QString());
}

TEST(SubtitlePictures, PgsTransparencyBecomesBlackAndColoursOpaque)
{
    const uint8_t indexes[] = {0, 1, 2, 1,  // row 0
                               2, 2, 0, 0,  // row 1 (line size 6)
                               9, 9};
    // Entries are 0xAARRGGBB. Entry 0 is white with alpha 0, so black in the picture can come only
    // from the alpha test and not from the colour.
    const uint32_t palette[4] = {0x00FFFFFF, 0xFFFFFFFF, 0x80102030, 0};
    // Line size and width are both 4 here, so row 1 starts at indexes[4]. The two 9s lie after the
    // last row and must not be read as pixels, since the palette has four entries.
    const QImage image = KRBitmapSubConverter::pgsRectangleImage(indexes, 4, 4, 2, palette);
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000u) << "alpha 0: black whatever the colour";
    EXPECT_EQ(image.pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(image.pixel(2, 0), 0xFF102030u) << "half alpha: the colour, opaque";
    EXPECT_EQ(image.pixel(0, 1), 0xFF102030u);
    EXPECT_EQ(image.pixel(3, 1), 0xFF000000u);
}

TEST(SubtitlePictures, VobSubDrawsThePaletteColoursWithoutTheirContrast)
{
    // Each row has five bytes for four pixels, the fifth being padding. Pixel (1, 1) is indexes[5
    // + 1] = 3, blue; stepping by the width would reach indexes[5] = 0, black.
    const uint8_t indexes[] = {0, 1, 2, 3, 0, 0, 3, 2, 1, 0};
    // Background (contrast 0, so 0), pattern white, emphasis red and blue.
    const uint32_t colours[4] = {0, 0xFFF0F0F0, 0x88FF0000, 0x110000FF};
    const QImage image = KRBitmapSubConverter::vobSubRectangleImage(indexes, 5, 4, 2, colours);
    EXPECT_EQ(image.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(image.pixel(1, 0), 0xFFF0F0F0u);
    EXPECT_EQ(image.pixel(2, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(3, 0), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(1, 1), 0xFF0000FFu) << "rows step by the line size";
}

// The program's data folder is asked first for the track's language; else
// English from the resources.
TEST(RecognitionData, ProgramDataFirstThenEnglishFromTheResources)
{
    QTemporaryDir dir;
    const QString resources = dataFolder(dir, QStringLiteral("resources"), {QStringLiteral("eng")});
    const QString appData = dataFolder(dir, QStringLiteral("appdata"), {QStringLiteral("fra")});
    // Declared after the temporary folder and so destroyed before it: the locator stops pointing
    // at these folders before they are deleted.
    Folders folders(resources, appData);
    // "fra" exists only in the program data, so French is found there. German has data in neither
    // folder and falls back to "eng", as does a language without a match. The "fra" file is a copy
    // of the English data, so the cases check the choice of file and not what it recognises.
    const struct {
        const char* language;
        const char* code;
        QString path;
    } cases[] = {
        {"French", "fra", appData + QStringLiteral("/tessdata/")},
        {"German", "eng", resources + QStringLiteral("/tessdata/")},
        {"Unknown", "eng", resources + QStringLiteral("/tessdata/")},
    };
    for (const auto& c : cases) {
        KROCRWrapper ocr(QString::fromLatin1(c.language));
        EXPECT_TRUE(ocr.isReady()) << c.language;
        EXPECT_EQ(ocr.languageCode().toStdString(), c.code) << c.language;
        EXPECT_EQ(ocr.dataPath(), c.path) << c.language;
    }
}

// The number of threads of this process now.
int processThreads()
{
    // Linux keeps one folder per thread in /proc/self/task. Leaving out "." and ".." makes the
    // number of entries the number of threads.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The engine reads a picture on the calling thread alone. Threads that it
// opened for itself (OpenMP teams) would stay in a pool for as long as the
// calling thread lives, so they are counted before that thread ends.
TEST(Recognition, ReadsOnTheCallingThreadAlone)
{
    QTemporaryDir dir;
    Folders folders(dataFolder(dir, QStringLiteral("resources"), {QStringLiteral("eng")}),
                    dir.filePath(QStringLiteral("none")));
    const QString sentence = QStringLiteral("Sphinx of black quartz, judge my vow");
    const QImage indexed = vantrel::test::renderSubtitleBitmap(sentence, {1920, 1080, 48});
    ASSERT_FALSE(indexed.isNull());
    const uint32_t palette[3] = {0x00000000, 0xFFFFFFFF, 0xFF000000};  // transparent, white, black
    // The picture is passed with its own bytesPerLine because QImage pads its rows to four bytes,
    // so a row can be longer than the width.
    const QImage picture = KRBitmapSubConverter::pgsRectangleImage(indexed.constBits(), int(indexed.bytesPerLine()),
                                                                   indexed.width(), indexed.height(), palette);
    QString text;
    int before = 0;
    int during = 0;
    // The thread writes its results into locals of the test, which are read only after join(), so
    // they need no lock.
    std::thread recognising([&] {
        KROCRWrapper ocr(QStringLiteral("English"));
        // Leaving here keeps the text empty and both counts at 0. The equal counts would then
        // pass, which is why the test also expects a count above 0.
        if (!ocr.isReady())
            return;
        // Counted once the engine is set up, so the comparison covers the reading alone.
        before = processThreads();
        text = ocr.performOCROnImage(picture);
        // The second reading must give the same sentence, so nothing of the first may be left over
        // in the engine.
        text += QLatin1Char('|') + ocr.performOCROnImage(picture);
        during = processThreads();
    });
    recognising.join();
    EXPECT_EQ(text, sentence + QLatin1Char('|') + sentence);
    EXPECT_GT(before, 0);
    EXPECT_EQ(during, before) << "threads opened by the engine";
}

// Without recognition data the converter is not made, and says why.
TEST(BitmapSubConverter, WithoutRecognitionDataCannotBeMade)
{
    QTemporaryDir dir;
    // Neither folder is ever created, so both the language's own data and the English fallback are
    // missing.
    Folders folders(dir.filePath(QStringLiteral("nothing")), dir.filePath(QStringLiteral("none")));
    auto importer = std::make_shared<AnsweringImporter>();
    importer->cookie = QByteArray(64, '\0');
    for (const QString& format : {KRFormatNamePGS, KRFormatNameVobSub}) {
        auto track = std::make_shared<KRSubtitleTrack>();
        track->setSourceFormat(format);
        track->setLanguage(QStringLiteral("English"));
        track->muxerHelper()->importer = importer;
        KRError error;
        EXPECT_FALSE(KRBitmapSubConverter::initWithTrack(*track, &error)) << format.toStdString();
        EXPECT_NE(error.code(), 0) << format.toStdString();
        // Only part of the text is matched: the suggestion may be reworded around these words, but
        // they have to stay in it.
        EXPECT_TRUE(error.localizedRecoverySuggestion().contains(QStringLiteral("text recognition data")))
            << error.localizedRecoverySuggestion().toStdString();
    }
}

// Pictureless samples keep the time line: each becomes an empty cue of its
// own duration, and the converter ends once its input has.
TEST(BitmapSubConverter, SamplesWithoutPicturesBecomeEmptyCues)
{
    QTemporaryDir dir;
    Folders folders(dataFolder(dir, QStringLiteral("resources"), {QStringLiteral("eng")}), dir.filePath("none"));
    auto importer = std::make_shared<AnsweringImporter>();
    for (const QString& format : {KRFormatNamePGS, KRFormatNameVobSub}) {
        auto track = std::make_shared<KRSubtitleTrack>();
        track->setSourceFormat(format);
        track->muxerHelper()->importer = importer;
        KRError error;
        auto converter = KRBitmapSubConverter::initWithTrack(*track, &error);
        ASSERT_TRUE(converter) << error.localizedRecoverySuggestion().toStdString();
        // The durations all differ, so a lost, merged or swapped cue shows up in the comparison
        // below.
        const std::vector<std::pair<std::vector<uint8_t>, uint64_t>> inputs = {
            {{}, 500}, {{0x00, 0x02}, 250}, {{0x12, 0x34, 0x56, 0x78, 0x9A}, 125}};
        for (const auto& [bytes, duration] : inputs) {
            KRSampleRef sample = sampleOf(bytes, duration);
            // Any recognisable number would do; it must come back on every cue.
            sample->trackId = 7;
            converter->addSample(sample);
        }
        // This has to follow the last sample, as the converter reports its end only after its
        // input has ended.
        converter->setInputDone();
        std::vector<KRSampleRef> out;
        // The converter works on a thread of its own, so the test polls it. The limit of 5000
        // passes turns a stuck converter into a failure instead of a hang.
        for (int i = 0; i < 5000 && !converter->encoderDone(); ++i) {
            while (KRSampleRef s = converter->copyEncodedSample())
                out.push_back(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A last cue may arrive after the inner loop found nothing and before encoderDone() turned
        // true, so the output is drained once more.
        while (KRSampleRef s = converter->copyEncodedSample())
            out.push_back(s);
        EXPECT_TRUE(converter->encoderDone()) << format.toStdString();
        // The loop below indexes both lists by position, so a wrong count has to stop the test
        // here.
        ASSERT_EQ(out.size(), inputs.size()) << format.toStdString();
        for (size_t i = 0; i < out.size(); ++i) {
            // An empty cue is two bytes long, whether its input had 0, 2 or 5.
            EXPECT_EQ(out[i]->size(), 2u) << i;
            EXPECT_EQ(out[i]->duration, inputs[i].second) << i;
            EXPECT_EQ(out[i]->trackId, 7u) << i;
        }
    }
}

}  // namespace
