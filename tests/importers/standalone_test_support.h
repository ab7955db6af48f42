// What the tests of the stand-alone importers share: reading every sample an
// importer gives without writing a file, a save of a source through the
// file object into an MP4 file, and ffprobe's packets and streams as JSON.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "importers/KRFileImporterBase.h"

namespace vantrel::test {

struct CollectedSample {
    std::vector<uint8_t> data;
    uint64_t duration = 0;
    int64_t offset = 0;
    uint64_t timestamp = 0;
    bool sync = false;
};

// Makes every track of the importer an output track as a save does (its Id
// becomes its sourceId; `sourceId`, when given, is used instead), starts
// reading and takes every sample until the importer is done. Answers the
// samples by source id.
std::map<uint32_t, std::vector<CollectedSample>> readAllSamples(
    const std::shared_ptr<KRFileImporterBase>& importer, std::optional<uint32_t> sourceId = std::nullopt);

// The importer the factory gives for a file (the factory installed), or null
// with the error.
std::shared_ptr<KRFileImporterBase> importerFor(const std::string& path, KRError* error = nullptr);

// Writes `source` into a new MP4 file at `destination` with vantrel-remux.
// False with the driver's message in `why`.
bool remuxToMp4(const std::string& source, const std::string& destination, std::string* why);

// The same road inside the test: every offered track whose format can be
// muxed goes through the factory's importer and the file object into the
// new file. `trackId`, when given, replaces the Id of every track first (the
// import sheet's frame-rate code of a raw H.264 track, which the driver does
// not set).
bool saveThroughFileObject(const std::string& source, const std::string& destination, std::string* why,
                           std::optional<uint32_t> trackId = std::nullopt);

// ffprobe's JSON (the path among the arguments): streams and packets of one
// stream ("s:0", "a:0"...).
QJsonObject probeJson(const std::vector<std::string>& arguments);
QJsonArray probePackets(const std::string& path, const std::string& stream);
QJsonObject probeFirstStream(const std::string& path, const std::string& stream);

// Standard output of ffmpeg, failing the test on an error.
std::string ffmpegOutput(const std::vector<std::string>& arguments);

}  // namespace vantrel::test
