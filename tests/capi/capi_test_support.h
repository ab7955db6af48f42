// Helpers of the C interface tests: the library log (captured by
// tests/support), and ffmpeg/ffprobe as oracles over whole files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp4/mp4.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace vantrel::test::capi {

// Fails the test (and returns null) when the file cannot be opened or created.
MP4FileRef readOrFail(const std::string& path);
MP4FileRef createOrFail(const std::string& path, uint32_t flags = 0);

// ffmpeg's frame sums of every stream, copied as stored (header lines too).
// With ignoreEditList the demuxer reads the tables without edit lists.
std::string frameSums(const std::string& path, bool ignoreEditList = false);
// One format tag as ffprobe reports it ("major_brand", "compatible_brands").
std::string probeFormatTag(const std::string& path, const std::string& tag);

// The codec configuration ffprobe reads for one stream ("v:0", "a:0").
std::vector<uint8_t> probeExtradata(const std::string& path, const std::string& stream);
// One stream field as ffprobe reports it ("width", "profile", "nb_frames").
std::string probeStreamField(const std::string& path, const std::string& stream, const std::string& field);

// The bytes of a whole file, for checks that a call changed nothing.
std::vector<uint8_t> fileBytes(const std::string& path);

}  // namespace vantrel::test::capi
