/*
 * Builds small MP4 files for the tests, reads their edit lists back, and runs ffprobe, mediainfo
 * and AtomicParsley on finished files to get an independent view. The tool helpers share one
 * pattern: run the command, record a test failure if it exits with an error, and still return
 * whatever its output parses to, which is an empty result when it is not valid JSON. The tools
 * open the file by path, so a handle that is open for writing has to be closed first.
 */
#include "file_test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <limits>
#include <sstream>

#include "support/test_support.h"

namespace vantrel::test::file {

std::vector<Edit> edits(MP4FileRef file, MP4TrackId trackId)
{
    std::vector<Edit> out;
    const uint32_t count = MP4GetTrackNumberOfEdits(file, trackId);
    // Edit ids count from 1, so the loop includes `count`; a track without edits gives an empty
    // list.
    for (MP4EditId i = 1; i <= count; i++)
        out.push_back({MP4GetTrackEditMediaStart(file, trackId, i), MP4GetTrackEditDuration(file, trackId, i)});
    return out;
}

std::string describe(const std::vector<Edit>& list)
{
    std::ostringstream out;
    out << "[";
    for (const Edit& e : list) {
        out << " (";
        // An empty edit has a media start of -1, which appears as all ones in 32 or 64 bits. The
        // list {-1, 600}, {1024, 1200} prints as "[ (empty, 600) (from 1024, 1200) ]".
        if (e.mediaStart == 0xFFFFFFFFu || e.mediaStart == UINT64_MAX)
            out << "empty";
        else
            out << "from " << e.mediaStart;
        out << ", " << e.duration << ")";
    }
    out << " ]";
    return out.str();
}

MP4FileRef createWithSoundTrack(const std::string& path, uint32_t timeScale, uint32_t samples,
                                uint64_t sampleDuration, MP4TrackId* trackId)
{
    MP4FileRef file = MP4CreateEx(path.c_str(), 0, 1, 1, nullptr, 0, nullptr, 0);
    EXPECT_NE(file, nullptr) << path;
    // Fatal assertions cannot be used in a function that returns a value, hence the explicit
    // return; `trackId` is then left unset.
    if (!file)
        return nullptr;
    MP4SetTimeScale(file, 600);
    const MP4TrackId id = MP4AddAudioTrack(file, timeScale, sampleDuration, 0x40);
    EXPECT_NE(id, 0u);
    const uint8_t byte = 0;
    for (uint32_t i = 0; i < samples; i++)
        EXPECT_TRUE(MP4WriteSample(file, id, &byte, 1, sampleDuration, 0, true));
    *trackId = id;
    return file;
}

QJsonObject probe(const std::string& path, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-of", "json"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path);
    const CommandResult result = run(argv);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
}

std::vector<double> firstPresentationTimes(const std::string& path, bool ignoreEditList)
{
    std::vector<std::string> arguments;
    if (ignoreEditList)
        arguments = {"-ignore_editlist", "1"};
    arguments.insert(arguments.end(), {"-show_entries", "packet=stream_index,pts_time"});
    const QJsonArray packets = probe(path, arguments).value("packets").toArray();
    std::vector<double> first;
    for (const QJsonValue& value : packets) {
        const QJsonObject packet = value.toObject();
        const int stream = packet.value("stream_index").toInt();
        if (!packet.contains("pts_time"))
            continue;
        const double pts = packet.value("pts_time").toString().toDouble();
        // Packets come in decoding order, so the minimum is needed, not the first. A stream
        // without any timed packet stays at infinity if a higher-numbered one has them, and is
        // otherwise absent.
        if (size_t(stream) >= first.size())
            first.resize(stream + 1, std::numeric_limits<double>::infinity());
        first[stream] = std::min(first[stream], pts);
    }
    return first;
}

QJsonArray mediainfoTracks(const std::string& path)
{
    const CommandResult result = run({"mediainfo", "--Output=JSON", path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(result.out))
        .object()
        .value("media")
        .toObject()
        .value("track")
        .toArray();
}

std::string atomicParsleyTags(const std::string& path)
{
    const CommandResult result = run({"AtomicParsley", path, "-t"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

std::string sha256(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // An unreadable file gives an empty string and no test failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex().toStdString();
}

}  // namespace vantrel::test::file
