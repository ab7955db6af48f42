/*
 * Reduces what ffprobe, ffmpeg and the MP4 library report of a file to strings and small lists
 * that a test can compare directly. The ffprobe helpers all go through probe(), which runs the
 * tool and parses its JSON. A run that fails is recorded there as a test failure, but the test
 * goes on with whatever could be parsed.
 */
#include "remux_support.h"

#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sstream>

namespace vantrel::test::remux {

CommandResult runDriver(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {remuxDriver()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv);
}

QJsonObject probe(const std::string& path, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-of", "json"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path);
    const CommandResult result = run(argv);
    EXPECT_EQ(result.exitCode, 0) << path << ": " << result.err;
    // Output that is not JSON gives an empty object, and a missing key then reads as an empty
    // array, so the callers return empty lists.
    return QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
}

QJsonArray streams(const std::string& path)
{
    return probe(path, {"-show_streams"}).value("streams").toArray();
}

std::vector<std::string> chapters(const std::string& path)
{
    std::vector<std::string> out;
    for (const QJsonValue& value : probe(path, {"-show_chapters"}).value("chapters").toArray()) {
        const QJsonObject chapter = value.toObject();
        // ffprobe writes chapter times as strings of seconds, so "1.500000" becomes 1500. Rounding
        // keeps a product such as 1000.9999 from being cut to 1000.
        const auto ms = [&](const char* key) {
            return std::to_string(qRound64(chapter.value(key).toString().toDouble() * 1000));
        };
        out.push_back(ms("start_time") + "|" + ms("end_time") + "|" +
                      chapter.value("tags").toObject().value("title").toString().toStdString());
    }
    return out;
}

std::vector<std::string> mediaStreamMaps(const std::string& path)
{
    std::vector<std::string> maps;
    // Each type counts on its own, as in ffmpeg's stream specifiers. A cover picture uses up a
    // video index without giving a map: picture, film and sound give "0:v:1" and "0:a:0".
    int video = 0, audio = 0, subtitle = 0;
    for (const QJsonValue& value : streams(path)) {
        const QString type = value.toObject().value("codec_type").toString();
        if (type == "video" && value.toObject().value("disposition").toObject().value("attached_pic").toInt() == 0)
            maps.push_back("0:v:" + std::to_string(video++));
        else if (type == "video")
            video++;
        else if (type == "audio")
            maps.push_back("0:a:" + std::to_string(audio++));
        else if (type == "subtitle")
            maps.push_back("0:s:" + std::to_string(subtitle++));
    }
    return maps;
}

std::vector<std::string> decodedFrameSums(const std::string& path, const std::string& map)
{
    const CommandResult r = run({"ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", map, "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> sums;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#')
            sums.push_back(line.substr(line.rfind(',') + 1));
    return sums;
}

std::vector<std::string> packetTimes(const std::string& path, int streamIndex)
{
    std::vector<std::string> out;
    const QJsonArray packets = probe(path, {"-select_streams", std::to_string(streamIndex), "-show_entries",
                                            "packet=pts,dts,duration,size"})
                                   .value("packets")
                                   .toArray();
    for (const QJsonValue& value : packets) {
        const QJsonObject p = value.toObject();
        // The times are JSON numbers, while the size is a string. A time that ffprobe leaves out
        // reads as 0, the same as a stored zero.
        out.push_back(std::to_string(p.value("pts").toInteger()) + "|" + std::to_string(p.value("dts").toInteger()) +
                      "|" + std::to_string(p.value("duration").toInteger()) + "|" +
                      p.value("size").toString().toStdString());
    }
    return out;
}

std::vector<Edit> edits(MP4FileRef file, MP4TrackId trackId)
{
    std::vector<Edit> list;
    const uint32_t count = MP4GetTrackNumberOfEdits(file, trackId);
    // Edit ids start at 1, so the loop includes count itself; a track without edits gives an empty
    // list. The signed cast turns a media start with all bits set into -1.
    for (MP4EditId id = 1; id <= count; ++id)
        list.push_back({int64_t(MP4GetTrackEditMediaStart(file, trackId, id)),
                        MP4GetTrackEditDuration(file, trackId, id)});
    return list;
}

std::string describe(const std::vector<Edit>& list)
{
    std::string text;
    for (const Edit& edit : list)
        text += "[" + std::to_string(edit.mediaStart) + " for " + std::to_string(edit.duration) + "]";
    return text.empty() ? "no edits" : text;
}

}  // namespace vantrel::test::remux
