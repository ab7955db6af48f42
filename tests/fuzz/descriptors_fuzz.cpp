// Fuzz target of the descriptor classes: the bytes are read from a memory
// buffer as a descriptor list of every tag and as an OD command, dumped at
// full verbosity, searched by path and written back; what was written must
// read again and write the same bytes. Any failure of the input must come out
// as a library exception.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "mp4/mp4.h"
#include "src/box/atoms.h"
#include "src/descriptor/descriptor.h"
#include "src/descriptor/mpeg4_descriptors.h"
#include "src/descriptor/od_commands.h"
#include "src/engine/file.h"
#include "src/engine/property.h"
#include "src/util/exception.h"
#include "tests/support/memory_buffer.h"

using namespace mp4::impl;

namespace {

// The bytes `holder` writes, or none when it has nothing to write.
template <class Holder>
std::vector<uint8_t> Written(MP4File& file, Holder& holder)
{
    return vantrel::test::writtenToMemory(file, [&] { holder.Write(file); });
}

template <class Holder>
void ReadFrom(MP4File& file, std::vector<uint8_t>& bytes, Holder& holder)
{
    // No bytes to read from: EnableMemoryBuffer would make a buffer of its own.
    if (bytes.empty())
        return;
    // The bits of a partly read byte are dropped, also after a failure: the
    // file object reads the next list too.
    try {
        vantrel::test::readFromMemory(file, bytes.data(), bytes.size(), [&] { holder.Read(file); });
    } catch (...) {
        file.ResetReadBits();
        throw;
    }
    file.ResetReadBits();
}

// Reads, exercises and writes; the written bytes must read and write again unchanged.
template <class Make>
void RoundTrip(MP4File& file, MP4Atom& atom, std::vector<uint8_t> bytes, Make make)
{
    std::vector<uint8_t> first;
    try {
        auto holder = make();
        ReadFrom(file, bytes, *holder);
        holder->Dump(0, true);
        MP4Property* property = nullptr;
        uint32_t index = 0;
        for (const char* path : {"decConfigDescr.decSpecificInfo.info", "esIds[1].id", "qosDescr.qualifiers.maxDelay",
                                 "creators[1].name", "entries[3].objectDescriptorId", "keywords.string"})
            holder->FindProperty(path, &property, &index);
        first = Written(file, *holder);
    } catch (Exception* x) {
        delete x;
        return;
    }
    auto again = make();
    ReadFrom(file, first, *again);
    if (Written(file, *again) != first)
        __builtin_trap();
    (void)atom;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MP4SetLogHandler(&vantrel::fuzz::FormatAndDrop);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MP4SetLogVerbosity(size < 4096 ? MP4_LOG_VERBOSE4 : MP4_LOG_VERBOSE1);
    MP4File file;
    MP4StandardAtom atom(file, "esds");
    std::vector<uint8_t> bytes(data, data + size);

    RoundTrip(file, atom, bytes, [&] { return std::make_unique<MP4DescriptorProperty>(atom, nullptr, 0x01, 0xFE); });
    if (size > 0) {
        RoundTrip(file, atom, bytes, [&]() -> std::unique_ptr<MP4Descriptor> {
            MP4Descriptor* command = MakeODCommand(atom, data[0]);
            return std::unique_ptr<MP4Descriptor>(command ? command : MakeODCommand(atom, 0x01));
        });
    }
    return 0;
}
