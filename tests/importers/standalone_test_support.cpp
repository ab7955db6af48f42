/*
 * Runs importers and command-line tools for the tests and turns their output into plain values. An
 * importer's samples are either polled from its queues in memory or saved to an MP4 file, by the
 * remux driver or by a file object in this process. Files are then inspected through ffprobe,
 * whose JSON goes through one parsing function, or through ffmpeg's standard output. A failed
 * ffprobe or ffmpeg run is recorded as a non-fatal test failure, so the caller still gets a value,
 * possibly an empty one.
 */
#include "standalone_test_support.h"

#include <QJsonDocument>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "framework/model/KRFile.h"
#include "framework/base/KRFormats.h"
#include "framework/mux/KRMP4Muxer.h"
#include "importers/KRImporterFactory.h"
#include "remux_support.h"
#include "support/test_support.h"

namespace vantrel::test {

std::map<uint32_t, std::vector<CollectedSample>> readAllSamples(
    const std::shared_ptr<KRFileImporterBase>& importer, std::optional<uint32_t> sourceId)
{
    std::map<uint32_t, std::vector<CollectedSample>> samples;
    for (const KRTrackRef& track : importer->tracks()) {
        // This setup comes before startReading(), and the loop below files samples under the
        // sourceId set here. When `sourceId` is given, every track has the same key, so their
        // samples land in one list, taken track by track in each round.
        track->setSourceId(sourceId.value_or(track->Id()));
        track->muxerHelper()->importer = importer;
        importer->setActiveTrack(track);
    }
    importer->startReading();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        // Done is read before the queues, as the muxer does: an empty queue
        // seen afterwards holds nothing more.
        const bool done = importer->done();
        bool took = false;
        for (const KRTrackRef& track : importer->outputTracks()) {
            const auto& queue = track->muxerHelper()->sampleQueue;
            while (KRSampleRef sample = queue ? queue->deque() : nullptr) {
                took = true;
                // The bytes are copied, so the result does not depend on the importer's samples
                // staying alive.
                samples[track->sourceId()].push_back(
                    {std::vector<uint8_t>(sample->data(), sample->data() + sample->size()), sample->duration,
                     sample->offset, sample->timestamp, sample->isSync != 0});
            }
        }
        // Both conditions are needed: a round that still took samples is followed by another one,
        // even when the importer was already done.
        if (done && !took)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            // ADD_FAILURE does not leave the function, so the samples gathered up to the deadline
            // are still returned.
            ADD_FAILURE() << "the importer never ended";
            importer->cancelReading();
            break;
        }
        if (!took)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return samples;
}

std::shared_ptr<KRFileImporterBase> importerFor(const std::string& path, KRError* error)
{
    KRImporterFactory::install();
    return KRImporterFactory::importerForURL(QUrl::fromLocalFile(QString::fromStdString(path)), error);
}

bool remuxToMp4(const std::string& source, const std::string& destination, std::string* why)
{
    const CommandResult r = remux::runDriver({source, destination});
    *why = r.err;
    return r.exitCode == 0;
}

bool saveThroughFileObject(const std::string& source, const std::string& destination, std::string* why,
                           std::optional<uint32_t> trackId)
{
    KRMP4Muxer::install();
    KRError error;
    const std::shared_ptr<KRFileImporterBase> importer = importerFor(source, &error);
    if (!importer) {
        *why = error.localizedDescription().toStdString() + " " + error.localizedRecoverySuggestion().toStdString();
        return false;
    }
    KRFile file;
    for (const KRTrackRef& track : importer->tracks()) {
        // Tracks that cannot be muxed are passed over without an error; `why` is written only when
        // the import or the save fails.
        if (!canMuxFormat(track->format()))
            continue;
        if (trackId)
            track->setId(*trackId);
        file.addTrack(track);
    }
    if (!file.writeToUrl(QUrl::fromLocalFile(QString::fromStdString(destination)), {}, &error)) {
        *why = error.localizedDescription().toStdString() + " " + error.localizedRecoverySuggestion().toStdString();
        return false;
    }
    return true;
}

QJsonObject probeJson(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffprobe", "-v", "error", "-of", "json"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandResult r = run(argv);
    // A failed run does not stop here. Output that is not JSON parses to a null document, whose
    // object is empty, so callers then see empty arrays and objects.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
}

QJsonArray probePackets(const std::string& path, const std::string& stream)
{
    return probeJson({"-select_streams", stream, "-show_packets", path})["packets"].toArray();
}

QJsonObject probeFirstStream(const std::string& path, const std::string& stream)
{
    // With no matching stream the array is empty, first() gives an undefined value, and the result
    // is an empty object.
    return probeJson({"-select_streams", stream, "-show_streams", path})["streams"].toArray().first().toObject();
}

std::string ffmpegOutput(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostdin", "-v", "error"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const CommandResult r = run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Stricter than the exit code: at log level "error" a run can report a problem on standard
    // error and still exit with 0.
    EXPECT_EQ(r.err, "");
    return r.out;
}

}  // namespace vantrel::test
