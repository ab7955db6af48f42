// Text recognition of bitmap subtitles: 500 PGS pictures of known sentences
// (1080 lines, 48-pixel letters) in a Matroska file, turned into text cues by
// `vantrel-remux --convert`, beside the tesseract command-line program
// reading the very pictures our engine is given (grey, dark on light, with
// a margin; PNG files, all in one run of the program through a list file),
// once as it starts and once with OMP_THREAD_LIMIT=1.
//
//   bench_ocr VANTREL-REMUX WORK-DIR [rounds]
//
// Each program runs `rounds` times (3 by default); the medians of its
// wall-clock and CPU time (user + system, its own threads all counted) are
// compared, with the most threads it had at once. Recognition runs one
// thread per picture: the CPU time should stay about the wall time, not a
// multiple of it. Our accuracy is the number of cues read exactly as drawn;
// it must be all of them. bench/framework/ocr.sh builds and runs this.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "bench/framework/measure_process.h"
#include "framework/convert/KRBitmapSubConverter.h"
#include "framework/convert/KROCRWrapper.h"
#include "mp4/mp4.h"
#include "support/pgs_writer.h"

namespace {

using namespace vantrel::bench;
using vantrel::test::PgsCue;
using vantrel::test::PgsOptions;

constexpr int kCues = 500;
const PgsOptions kPicture{1920, 1080, 48};

// Sentences of five to eight ordinary words, the same in every run.
std::vector<QString> sentences()
{
    static const char* const words[] = {
        "river",  "window", "garden", "silver",  "morning", "letter", "forest", "travel",  "number",  "yellow",
        "market", "family", "summer", "winter",  "people",  "bright", "simple", "answer",  "before",  "corner",
        "dinner", "engine", "friend", "harbour", "island",  "jacket", "kitchen", "ladder", "middle",  "nothing",
        "orange", "pocket", "quiet",  "rabbit",  "second",  "ticket", "under",  "village", "wonder",  "across",
        "bridge", "candle", "doctor", "every",   "finger",  "golden", "hunter", "inside",  "journey", "listen",
        "mother", "nearly", "office", "planet",  "record",  "street", "tomorrow", "useful", "voice",  "western",
        "always", "behind", "clever", "danger",  "easy",    "follow", "giant",  "honest",  "letters", "moment",
        "narrow", "open",   "paper",  "rather",  "shadow",  "thunder", "upon",  "valley",  "weather", "young",
        "the",    "and",    "was",    "for",     "with",    "her",    "his",    "they",    "from",    "have",
    };
    constexpr size_t count = sizeof(words) / sizeof(words[0]);
    std::vector<QString> lines;
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7FFF;
    };
    for (int i = 0; i < kCues; ++i) {
        QStringList line;
        const int length = 5 + int(next() % 4);
        for (int w = 0; w < length; ++w)
            line.append(QString::fromLatin1(words[next() % count]));
        line[0][0] = line[0][0].toUpper();
        lines.push_back(line.join(QLatin1Char(' ')));
    }
    return lines;
}

// The texts of the file's timed-text cues that hold any.
std::vector<std::string> cueTexts(const std::string& path)
{
    std::vector<std::string> texts;
    MP4FileRef file = MP4Read(path.c_str());
    if (!file)
        return texts;
    for (uint32_t i = 0; i < MP4GetNumberOfTracks(file, nullptr, 0); ++i) {
        const MP4TrackId id = MP4FindTrackId(file, uint16_t(i), nullptr, 0);
        const char* type = MP4GetTrackType(file, id);
        if (!type || (std::string(type) != "sbtl" && std::string(type) != "text"))
            continue;
        for (MP4SampleId s = 1; s <= MP4GetTrackNumberOfSamples(file, id); ++s) {
            uint8_t* bytes = nullptr;
            uint32_t size = 0;
            if (!MP4ReadSample(file, id, s, &bytes, &size, nullptr, nullptr, nullptr, nullptr))
                continue;
            const uint32_t length = size >= 2 ? uint32_t(bytes[0]) << 8 | bytes[1] : 0;
            if (length > 0 && length <= size - 2)
                texts.emplace_back(reinterpret_cast<const char*>(bytes) + 2, length);
            MP4ReleaseMemory(bytes);
        }
        break;
    }
    MP4Close(file, 0);
    return texts;
}

int exactly(const std::vector<std::string>& read, const std::vector<QString>& expected)
{
    int right = 0;
    for (size_t i = 0; i < read.size() && i < expected.size(); ++i)
        right += read[i] == expected[i].toStdString();
    return right;
}

// The pages of tesseract's output: each ends with a form feed.
std::vector<std::string> pages(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    std::vector<std::string> result;
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray& page : file.readAll().split('\f')) {
        const QString tidy = KROCRWrapper::tidyRecognisedText(QString::fromUtf8(page)).trimmed();
        result.push_back(tidy.toStdString());
    }
    if (!result.empty() && result.back().empty())
        result.pop_back();
    return result;
}

struct Figures {
    double wallMs = 0;
    double cpuMs = 0;
    int peakThreads = 0;
};

Figures measure(const std::vector<std::string>& command, const std::vector<std::pair<std::string, std::string>>& env,
                const std::string& output, int rounds, const std::string& removeFirst = {})
{
    std::vector<double> walls, cpus;
    Figures figures;
    for (int r = 0; r < rounds; ++r) {
        if (!removeFirst.empty())
            std::remove(removeFirst.c_str());
        const ProcessRun run = runMeasured(command, env, output);
        if (run.exitCode != 0) {
            std::fprintf(stderr, "failed (%d): %s\n", run.exitCode, commandLine(command, env).c_str());
            std::exit(2);
        }
        walls.push_back(run.wallMs);
        cpus.push_back(run.cpuMs);
        figures.peakThreads = std::max(figures.peakThreads, run.peakThreads);
    }
    figures.wallMs = median(walls);
    figures.cpuMs = median(cpus);
    return figures;
}

void report(const char* name, const Figures& f, const Figures* peer)
{
    std::printf("%-34s wall %8.2f s  CPU %8.2f s  CPU/wall %4.2f  threads at most %3d", name, f.wallMs / 1e3,
                f.cpuMs / 1e3, f.cpuMs / f.wallMs, f.peakThreads);
    if (peer)
        std::printf("  (wall %.2fx, CPU %.2fx)", f.wallMs / peer->wallMs, f.cpuMs / peer->cpuMs);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VANTREL-REMUX WORK-DIR [rounds]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const std::string driver = argv[1];
    const QDir work(QString::fromLocal8Bit(argv[2]));
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    QDir().mkpath(work.path());
    auto inWork = [&](const char* name) { return work.filePath(QString::fromLatin1(name)).toStdString(); };
    const std::string tessdata = QDir::cleanPath(QFileInfo(QString::fromStdString(driver)).absolutePath() +
                                                 QStringLiteral("/resources/tessdata"))
                                     .toStdString();
    MP4SetLogVerbosity(MP4_LOG_NONE);

    // The source: one cue every 1.5 s, each shown for 1 s.
    const std::vector<QString> texts = sentences();
    const std::string source = inWork("pgs.mkv");
    const std::string list = inWork("pages.txt");
    if (!QFile::exists(QString::fromStdString(source)) || !QFile::exists(QString::fromStdString(list))) {
        std::printf("making %d pictures in %s ...\n", kCues, work.path().toLocal8Bit().constData());
        std::vector<PgsCue> cues;
        QFile pageList(QString::fromStdString(list + ".tmp"));
        if (!pageList.open(QIODevice::WriteOnly))
            return 2;
        const uint32_t palette[3] = {0x00000000, 0xFFFFFFFF, 0xFF000000};  // transparent, white, black
        for (int i = 0; i < kCues; ++i) {
            cues.push_back(PgsCue{i * 1500, i * 1500 + 1000, texts[size_t(i)]});
            // The picture the converter makes of the decoded subtitle, as
            // the engine is given it.
            const QImage indexed = vantrel::test::renderSubtitleBitmap(texts[size_t(i)], kPicture);
            const QImage decoded = KRBitmapSubConverter::pgsRectangleImage(
                indexed.constBits(), int(indexed.bytesPerLine()), indexed.width(), indexed.height(), palette);
            const QString png = work.filePath(QStringLiteral("page%1.png").arg(i, 3, 10, QLatin1Char('0')));
            if (!KROCRWrapper::recognitionPage(decoded).save(png))
                return 2;
            pageList.write(png.toLocal8Bit() + '\n');
        }
        pageList.close();
        const std::string sup = inWork("subs.sup");
        if (!vantrel::test::writePgsFile(sup, cues, kPicture))
            return 2;
        const ProcessRun muxed = runMeasured({"mkvmerge", "-q", "-o", source, "--language", "0:eng", sup});
        if (muxed.exitCode != 0) {
            std::fprintf(stderr, "mkvmerge failed\n");
            return 2;
        }
        QFile::remove(QString::fromStdString(list));
        QFile::rename(QString::fromStdString(list + ".tmp"), QString::fromStdString(list));
    }

    const std::string converted = inWork("converted.m4v");
    const std::vector<std::string> ours = {driver, "--convert", source, converted};
    const std::vector<std::string> cli = {"tesseract", list, "stdout", "--psm", "6", "-l", "eng", "--tessdata-dir",
                                          tessdata};
    const std::vector<std::pair<std::string, std::string>> oneThread = {{"OMP_THREAD_LIMIT", "1"}};
    const std::string cliText = inWork("tesseract.txt");

    auto loadAverage = [] {
        std::string text = "?";
        if (FILE* load = std::fopen("/proc/loadavg", "r")) {
            char line[128] = {};
            if (std::fgets(line, sizeof line, load))
                text.assign(line, strcspn(line, " "));
            std::fclose(load);
        }
        return text;
    };
    const std::string loadBefore = loadAverage();
    const Figures vantrel = measure(ours, {}, {}, rounds, converted);
    const int ourRight = exactly(cueTexts(converted), texts);
    const Figures tesseract = measure(cli, {}, cliText, rounds);
    const int cliRight = exactly(pages(cliText), texts);
    const Figures tesseractOne = measure(cli, oneThread, cliText, rounds);

    std::printf("%d subtitle pictures, medians of %d runs; load average %s before, %s after (%u cores)\n", kCues,
                rounds, loadBefore.c_str(), loadAverage().c_str(), std::thread::hardware_concurrency());
    std::printf("vantrel:   %s\n", commandLine(ours).c_str());
    std::printf("tesseract: %s\n", commandLine(cli).c_str());
    report("tesseract", tesseract, nullptr);
    report("tesseract, OMP_THREAD_LIMIT=1", tesseractOne, nullptr);
    report("vantrel-remux --convert", vantrel, &tesseract);
    std::printf("%-34s against tesseract with OMP_THREAD_LIMIT=1: wall %.2fx, CPU %.2fx\n", "",
                vantrel.wallMs / tesseractOne.wallMs, vantrel.cpuMs / tesseractOne.cpuMs);
    std::printf("read exactly: vantrel %d/%d, tesseract %d/%d\n", ourRight, kCues, cliRight, kCues);
    std::printf("aims: vantrel's CPU/wall about 1 (one recognising thread), %d/%d read exactly\n", kCues, kCues);
    return ourRight == kCues ? 0 : 1;
}
