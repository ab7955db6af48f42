// Fuzz target of the file-name parser's own code: the bytes as a file name
// matched against the group-tagged episode pattern, and as the output of the
// guessing script read back into a guess. (The script itself runs in a
// process of its own for each name, far too slowly for a fuzzer.)
#include <QString>
#include <cstdint>

#include "metadata/VNFilenameParser.h"

// A file name is at most this many bytes on the systems the program runs on.
constexpr size_t kMaxNameBytes = 255;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size <= kMaxNameBytes)
        (void)matchGroupTaggedEpisode(QString::fromUtf8(bytes));
    (void)filenameInfoFromScriptOutput(bytes);
    return 0;
}
