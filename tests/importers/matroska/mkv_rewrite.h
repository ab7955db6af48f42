// A small Matroska writer for the importer's tests: copies an mkvmerge-made
// file (tracks, frames and their times, the title; no chapters or tags)
// into a new file whose tracks are all compressed a way mkvmerge does not
// write: bzip2, or header stripping of the frames' longest common start;
// or left plain, to compare with.
#pragma once

#include <string>

namespace vantrel::test::mkvimport {

enum class Compression { None, Bzip2, HeaderStripping };

// Answers an empty text on success, else what went wrong.
std::string rewriteCompressed(const std::string& source, const std::string& target, Compression compression);

}  // namespace vantrel::test::mkvimport
