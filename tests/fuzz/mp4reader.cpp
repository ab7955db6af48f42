// Fuzz target of the MP4 box reader: the bytes are written to a file, read
// into a box tree, dumped at full verbosity, searched by path and written
// back into memory. Any failure must come out as a library exception.
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "mp4/mp4.h"
#include "platform/io.h"
#include "src/box/atoms.h"
#include "src/engine/atom.h"
#include "src/engine/file.h"
#include "src/util/exception.h"

using namespace mp4::impl;

namespace {

const std::string& InputPath()
{
    static const std::string path = vantrel::fuzz::ProcessFilePath("mp4reader");
    return path;
}

void Exercise(MP4File& file)
{
    MP4Atom* root = file.FindAtom(nullptr);
    root->Dump(0, true);

    for (const char* path : {"moov.mvhd.timeScale", "moov.trak.mdia.minf.stbl.stts.entries[1].sampleDelta",
                             "moov.*[1].*.entryCount", "moof.traf.trun.samples[0].sampleSize", "esds.data",
                             "moov.udta.meta.ilst.*.data"}) {
        MP4Property* property = nullptr;
        uint32_t index = 0;
        file.FindProperty(path, &property, &index);
    }

    for (uint32_t i = 0; i < root->GetNumberOfChildAtoms(); i++) {
        MP4Atom* atom = root->GetChildAtom(i);
        if (std::strncmp(atom->GetType(), "mdat", 4) == 0)
            continue;
        atom->MeasureWrite();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!vantrel::fuzz::QuietStandardOutput())
        return 1;
    MP4SetLogHandler(vantrel::fuzz::FormatAndDrop);
    std::atexit([] { std::remove(InputPath().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!vantrel::fuzz::WriteInput(InputPath(), data, size))
        return 0;

    // Every log line and dump of small inputs is formatted; large ones (the
    // seeds of real files) keep to the first level of traces, which is fast.
    MP4SetLogVerbosity(size < 4096 ? MP4_LOG_VERBOSE4 : MP4_LOG_VERBOSE1);

    MP4File file;
    try {
        // The open file keeps its bytes; the name goes at once, so that no
        // way this process ends leaves it behind.
        try {
            file.Open(InputPath().c_str(), mp4::platform::io::MODE_READ);
        } catch (Exception*) {
            std::remove(InputPath().c_str());
            throw;
        }
        std::remove(InputPath().c_str());
        file.ReadFromFile();
        Exercise(file);
    } catch (Exception* x) {
        std::string message = x->message();
        delete x;
    }
    return 0;
}
