// Damaged and hostile descriptor bytes: lengths past their box, row counts
// that the bytes cannot hold, short payloads and deep nesting end in a
// library exception, never in a crash, a huge allocation or a deep recursion.
#include <gtest/gtest.h>

#include <memory>

#include "src/descriptor/od_commands.h"
#include "tests/src/descriptor/descriptors_support.h"

namespace vantrel::test::descriptors {
namespace {

// A descriptor with a one-byte length, as many writers store short ones.
Bytes C(uint8_t tag, const Bytes& payload = {})
{
    return cat({Bytes{tag, uint8_t(payload.size())}, payload});
}

// An "esds" (version and flags, then the bytes) inside "moov", with a box after it.
Bytes EsdsFile(const Bytes& descriptors)
{
    return cat({box("moov", cat({box("esds", cat({zeros(4), descriptors})), box("free", zeros(512))}))});
}

Bytes IodsFile(const Bytes& descriptors)
{
    return cat({box("moov", cat({box("iods", cat({zeros(4), descriptors})), box("free", zeros(512))}))});
}

const Bytes kDecConfig = C(0x04, H("40 15 000000 00000000 00000000"));

TEST(HostileDescriptors, FailWithALibraryExceptionBeforeAllocating)
{
    struct Case {
        const char* label;
        Bytes file;
        std::string error;  // the start of the exception's text
    };
    const Case cases[] = {
        {"ES descriptor length of all ones", EsdsFile(cat({H("03 ffffffff 0000 00"), kDecConfig, C(0x06, H("02"))})),
         "descriptor tag 0x03 of 268435455 bytes runs past the end of its box"},
        {"decoder specific information past the box",
         EsdsFile(C(0x03, cat({H("0000 00"), C(0x04, cat({H("40 15 000000 00000000 00000000 05 ffffff7f"), H("1210")})),
                               C(0x06, H("02"))}))),
         "descriptor tag 0x05 of 268435455 bytes runs past the end of its box"},
        {"nested length one byte past the box",
         EsdsFile(C(0x03, cat({H("0000 00"), H("04 0e"), H("40 15 000000 00000000 00000000")}))),
         "descriptor tag 0x04 of 14 bytes runs past the end of its box"},
        {"initial object descriptor past the box", IodsFile(H("10 8fffffff 004f ffffffffff")),
         "descriptor tag 0x10 of 33554431 bytes runs past the end of its box"},
        {"255 keywords in a few bytes",
         IodsFile(C(0x10, cat({H("004f ffffffffff"), C(0x41, H("656e67 80 ff 01 61"))}))),
         "atom 'iods' is too small; table keywords has 255 rows"},
        {"255 creators in a few bytes", IodsFile(C(0x10, cat({H("004f ffffffffff"), C(0x46, H("ff 656e67 80 00"))}))),
         "atom 'iods' is too small; table creators has 255 rows"},
        {"255 camera parameters in a few bytes",
         IodsFile(C(0x10, cat({H("004f ffffffffff"), C(0x4A, H("ff 01 00000001"))}))),
         "atom 'iods' is too small; table parameters has 255 rows"},
        {"255 text items in a few bytes",
         IodsFile(C(0x10, cat({H("004f ffffffffff"), C(0x45, H("656e67 80 ff 00 00 00"))}))),
         "atom 'iods' is too small; table items has 255 rows"},
        {"16-bit keyword longer than the box",
         IodsFile(C(0x10, cat({H("004f ffffffffff"), C(0x41, H("656e67 00 01 7f 0041"))}))),
         "atom 'iods' is too small"},
        {"registration shorter than its identifier",
         EsdsFile(C(0x03, cat({H("0000 00"), kDecConfig, C(0x06, H("02")), C(0x0D, H("01"))}))), "overran descriptor"},
        {"ES descriptor cut inside its id", EsdsFile(H("03 01 00")), "overran descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BytesFile f(c.file);
        LogCapture quiet(MP4_LOG_NONE);
        std::string error = f.read();
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    }
}

TEST_F(DescriptorTest, RemoveCommandCountComesFromBytesThatAreThere)
{
    // A payload length of 268435455 bytes would ask for 214748364 ids.
    std::unique_ptr<MP4Descriptor> command(MakeODCommand(atom_, 0x02));
    EXPECT_EQ(thrownText([&] { readFrom(H("02 ffffff7f 00402000"), [&](MP4File& f) { command->Read(f); }); }),
              "descriptor tag 0x02 of 268435455 bytes runs past the end of its box (4 left)");
}

// A descriptor that may hold descriptors of its own kind, as far as the bytes go.
class Nesting : public MP4Descriptor {
public:
    class List : public MP4DescriptorProperty {
    public:
        explicit List(MP4Atom& atom) : MP4DescriptorProperty(atom, "inner", 0x20, 0x20) {}
        MP4Descriptor* NewDescriptor(MP4Atom& atom, uint8_t) override { return new Nesting(atom); }
    };
    explicit Nesting(MP4Atom& atom) : MP4Descriptor(atom, 0x20)
    {
        AddProperty(new MP4Integer8Property(atom, "level"));
        AddProperty(new List(atom));
    }
};

// `depth` descriptors, each holding the next, with four-byte lengths.
Bytes Nested(uint32_t depth)
{
    Bytes inner;
    for (uint32_t i = 0; i < depth; i++)
        inner = D(0x20, cat({Bytes{uint8_t(depth - i)}, inner}));
    return inner;
}

TEST_F(DescriptorTest, NestingIsBounded)
{
    {
        Nesting::List list(atom_);
        Bytes bytes = Nested(50);
        EXPECT_EQ(readFrom(bytes, [&](MP4File& f) { list.Read(f); }), bytes.size());
        EXPECT_EQ(hex(written([&](MP4File& f) { list.Write(f); })), hex(bytes));
    }
    {
        Nesting::List list(atom_);
        std::string error = thrownText([&] { readFrom(Nested(5000), [&](MP4File& f) { list.Read(f); }); });
        EXPECT_EQ(error.substr(0, 28), "boxes nested deeper than 100") << error;
    }
}

TEST(HostileDescriptors, HeadersNestedThousandsDeepEndWithoutCrashing)
{
    // Descriptor headers stacked 20000 deep: the classes nest only as their
    // layouts allow, so reading ends with an exception or a tree.
    for (uint8_t tag : {0x03, 0x10}) {
        SCOPED_TRACE(int(tag));
        Bytes bytes;
        for (int i = 0; i < 20000; i++) {
            bytes.push_back(tag);
            bytes.push_back(0x7F);
        }
        BytesFile f(tag == 0x10 ? IodsFile(bytes) : EsdsFile(bytes));
        LogCapture quiet(MP4_LOG_NONE);
        f.read();
    }
}

}  // namespace
}  // namespace vantrel::test::descriptors
