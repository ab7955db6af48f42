// The plain box catalogue and the movie fragment boxes: layouts read from
// bytes and written back, optional fields by flags, and the fragment tables
// of a real file against ffprobe's packets.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/src/box/tree_support.h"

namespace vantrel::test::tree {
namespace {

// Reads one top-level box and returns the file holding it.
std::unique_ptr<BytesFile> readBox(const Bytes& bytes)
{
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so work
    // only in void functions. A failed read is recorded and the file is returned all the same.
    auto f = std::make_unique<BytesFile>(bytes);
    EXPECT_EQ(f->read(), "");
    return f;
}

// Flattens the properties in box order. A table gives its own name and then one "table.column"
// entry per column, such as "samples.sampleSize", so comparing the list checks which optional
// fields exist and where they stand.
std::vector<std::string> propertyNames(MP4Atom* atom)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < atom->GetNumberOfProperties(); i++) {
        MP4Property* p = atom->GetProperty(i);
        // A std::string must not be built from a null pointer, so a property without a name gives
        // an empty entry.
        names.push_back(p->GetName() ? p->GetName() : "");
        if (p->GetType() == TableProperty) {
            MP4TableProperty* t = static_cast<MP4TableProperty*>(p);
            for (uint32_t c = 0; c < t->GetNumberOfColumns(); c++)
                names.push_back(std::string(p->GetName()) + "." + t->GetProperty(c)->GetName());
        }
    }
    return names;
}

// Reads one integer by its path, such as "trun.samples[1].sampleSize". The 64-bit result lets
// 32-bit and 64-bit fields be compared alike.
uint64_t value(MP4File& file, const char* path)
{
    return file.GetIntegerProperty(path);
}

TEST(TrunAtom, FlagsZeroGivesATableWithoutColumns)
{
    // The first word holds the version byte and 24 bits of flags, the second the row count. Three
    // rows without columns take no bytes, so the box ends right after the count, yet the count
    // must survive the read and the write back.
    Bytes bytes = box("trun", cat({be32(0), be32(3)}));
    LogCapture log(MP4_LOG_ERROR);
    auto f = readBox(bytes);
    MP4Atom* trun = f->root()->GetChildAtom(0);
    EXPECT_EQ(propertyNames(trun), (std::vector<std::string>{"version", "flags", "sampleCount", "samples"}));
    EXPECT_EQ(value(f->file(), "trun.sampleCount"), 3u);
    EXPECT_EQ(hex(writeToMemory(f->file(), trun)), hex(bytes));
}

TEST(TrunAtom, AllFlagsReadFieldsAndColumnsInOrder)
{
    // Flags 0x001 and 0x004 add the two single fields, 0x100 to 0x800 the four columns. In the
    // sample values the tens digit is the row plus one and the last digit the column, so a mix-up
    // shows: row 1, second column is 22.
    Bytes bytes = box("trun", cat({be32(0x000F05), be32(2), be32(0x100), be32(0x2000000),
                                   be32(11), be32(12), be32(13), be32(14),  // sample 0
                                   be32(21), be32(22), be32(23), be32(24)}));
    auto f = readBox(bytes);
    MP4Atom* trun = f->root()->GetChildAtom(0);
    EXPECT_EQ(propertyNames(trun),
              (std::vector<std::string>{"version", "flags", "sampleCount", "dataOffset", "firstSampleFlags", "samples",
                                        "samples.sampleDuration", "samples.sampleSize", "samples.sampleFlags",
                                        "samples.sampleCompositionTimeOffset"}));
    EXPECT_EQ(value(f->file(), "trun.dataOffset"), 0x100u);
    EXPECT_EQ(value(f->file(), "trun.firstSampleFlags"), 0x2000000u);
    EXPECT_EQ(value(f->file(), "trun.samples[1].sampleSize"), 22u);
    EXPECT_EQ(value(f->file(), "trun.samples[0].sampleCompositionTimeOffset"), 14u);
    EXPECT_EQ(hex(writeToMemory(f->file(), trun)), hex(bytes));
}

TEST(TfhdAtom, OptionalFieldsFollowTheFlags)
{
    struct Case {
        uint32_t flags;
        Bytes fields;
        std::vector<std::string> names;
    };
    // 0x3B is 0x01 + 0x02 + 0x08 + 0x10 + 0x20, which asks for all five optional fields, the first
    // of them 64 bits wide. The bits 0x04 and 0x20000 stand for no field here, so the first case
    // has none and the last only the sample size.
    for (const Case& c : {
             Case{0x000004, {}, {"version", "flags", "trackId"}},
             Case{0x00003B, cat({be64(1), be32(2), be32(3), be32(4), be32(5)}),
                  {"version", "flags", "trackId", "baseDataOffset", "sampleDescriptionIndex", "defaultSampleDuration",
                   "defaultSampleSize", "defaultSampleFlags"}},
             Case{0x020010, be32(9), {"version", "flags", "trackId", "defaultSampleSize"}},
         }) {
        // The 7 is the track ID, which is there whatever the flags say.
        Bytes bytes = box("tfhd", cat({be32(c.flags), be32(7), c.fields}));
        auto f = readBox(bytes);
        MP4Atom* tfhd = f->root()->GetChildAtom(0);
        EXPECT_EQ(propertyNames(tfhd), c.names) << std::hex << c.flags;
        EXPECT_EQ(hex(writeToMemory(f->file(), tfhd)), hex(bytes));
    }
}

TEST(TfhdAtom, FieldsTheFlagsAskForMustBeThere)
{
    // Flag 0x01 asks for 8 bytes but the box has 4 left. The "free" box behind it has enough, so
    // the read must stop at the box's own end and not at the end of the file.
    BytesFile f(cat({box("tfhd", cat({be32(0x000001), be32(7), be32(0)})), box("free", zeros(8))}));
    LogCapture quiet(MP4_LOG_NONE);
    EXPECT_EQ(f.read(), "atom 'tfhd' is too small; overrun at property: baseDataOffset");
}

TEST(StandardAtom, ChunkOffsetsAre32BitInStcoAnd64BitInCo64)
{
    // The largest 32-bit offset must come back unsigned, and the "co64" value needs 37 bits, so it
    // would lose its top digits in a 32-bit field.
    auto stco = readBox(box("stco", cat({zeros(4), be32(2), be32(100), be32(0xFFFFFFFF)})));
    EXPECT_EQ(value(stco->file(), "stco.entries[1].chunkOffset"), 0xFFFFFFFFu);
    auto co64 = readBox(box("co64", cat({zeros(4), be32(1), be64(0x123456789A)})));
    EXPECT_EQ(value(co64->file(), "co64.entries.chunkOffset"), 0x123456789Au);
    MP4Property* p;
    ASSERT_TRUE(co64->file().FindProperty("co64.entries.chunkOffset", &p));
    EXPECT_EQ(p->GetType(), KindInteger64);
}

TEST(StandardAtom, LayoutsReadFromBytesAndWriteBack)
{
    struct Case {
        Bytes bytes;
        const char* path;
        uint64_t expected;
    };
    // Each case checks one property by value; the write back then covers the rest of the box. In
    // "iSFM" the byte 0x80 holds a one-bit field at its top, hence the value 1. The "ctts" offset
    // 0xFFFFFFFE is expected as an unsigned 32-bit number, not extended with a sign.
    for (const Case& c : {
             Case{box("btrt", cat({be32(1), be32(2), be32(3)})), "btrt.maxBitrate", 3},
             Case{box("hmhd", cat({zeros(4), be16(1), be16(2), be32(3), be32(4), be32(5)})), "hmhd.slidingAvgBitRate",
                  5},
             Case{box("iSFM", cat({zeros(4), Bytes{0x80}, Bytes{4}, Bytes{8}})), "iSFM.selective-encryption", 1},
             Case{box("iSFM", cat({zeros(4), Bytes{0x80}, Bytes{4}, Bytes{8}})), "iSFM.IV-length", 8},
             Case{box("trex", cat({zeros(4), be32(1), be32(2), be32(3), be32(4), be32(5)})),
                  "trex.defaultSampleDesriptionIndex", 2},
             Case{box("mfhd", cat({zeros(4), be32(42)})), "mfhd.sequenceNumber", 42},
             Case{box("ctts", cat({zeros(4), be32(1), be32(5), be32(0xFFFFFFFE)})), "ctts.entries.sampleOffset",
                  0xFFFFFFFE},
             Case{box("payt", cat({be32(96), Bytes{3}, text("abc")})), "payt.payloadNumber", 96},
             Case{box("dimm", be64(1ull << 40)), "dimm.bytes", 1ull << 40},
         }) {
        auto f = readBox(c.bytes);
        EXPECT_EQ(value(f->file(), c.path), c.expected) << c.path;
        EXPECT_EQ(hex(writeToMemory(f->file(), f->root()->GetChildAtom(0))), hex(c.bytes)) << c.path;
    }
    // The two strings are stored differently: "payt" puts a length byte of 3 before the text,
    // while "burl" ends its text with a zero byte.
    auto payt = readBox(box("payt", cat({be32(96), Bytes{3}, text("abc")})));
    EXPECT_STREQ(payt->file().GetStringProperty("payt.rtpMap"), "abc");
    auto burl = readBox(box("burl", cat({text("http://x/"), Bytes{0}})));
    EXPECT_STREQ(burl->file().GetStringProperty("burl.base_url"), "http://x/");
}

TEST(StandardAtom, ItemListWarnsAboutRepeatedItemsButNotFreeFormOnes)
{
    // The same content serves all four items, so only the item type can decide whether a warning
    // comes.
    Bytes item = box("data", cat({be32(1), be32(0), text("x")}));
    {
        BytesFile f(box("ilst", cat({box("----", item), box("----", item)})));
        LogCapture log(MP4_LOG_WARNING);
        ASSERT_EQ(f.read(), "");
        EXPECT_EQ(log.count("multiple child atoms"), 0u);
    }
    {
        // The hex escape ends at "n", which is no hex digit, so the type is the four bytes A9 6E
        // 61 6D. The repeated item gives a single warning and the read still succeeds.
        BytesFile f(box("ilst", cat({box("\xA9nam", item), box("\xA9nam", item)})));
        LogCapture log(MP4_LOG_WARNING);
        ASSERT_EQ(f.read(), "");
        EXPECT_EQ(log.count("In atom ilst multiple child atoms \xA9nam"), 1u);
    }
}

// The fragments of a real file: one run per track per fragment, whose sample
// counts and sizes add up to what ffprobe reads as packets.
TEST(FragmentAtoms, RunsAddUpToTheStreamsPackets)
{
    std::string path = fixture("h264_aac_fragmented.mp4");
    // Prints one line per packet, stream index and size, such as "0,512".
    CommandResult probe = run({"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,size", "-of", "csv=p=0",
                               path});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> expected;  // track id -> (packets, bytes)
    std::istringstream lines(probe.out);
    std::string line;
    while (std::getline(lines, line)) {
        uint32_t stream = 0;
        uint64_t size = 0;
        // Lines without both numbers, such as an empty one, are skipped.
        if (std::sscanf(line.c_str(), "%u,%lu", &stream, &size) == 2) {
            // ffprobe counts streams from 0, while the track IDs of this fixture start at 1 in the
            // same order.
            expected[stream + 1].first++;
            expected[stream + 1].second += size;
        }
    }

    // Without this check, empty probe output and a file without fragments would compare as equal
    // at the end.
    ASSERT_EQ(expected.size(), 2u);  // video and audio

    MP4File file;
    file.Open(path.c_str(), mp4::platform::io::MODE_READ);
    ASSERT_EQ(thrownText([&] { file.ReadFromFile(); }), "<none>");
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> ours;
    char name[64];
    // Has no count to go by: the index rises until the lookup finds no further fragment. The inner
    // loop does the same for the tracks.
    for (uint32_t m = 0;; m++) {
        std::snprintf(name, sizeof(name), "moof[%u]", m);
        MP4Atom* moof = file.FindAtom(name);
        if (!moof)
            break;
        for (uint32_t t = 0;; t++) {
            // A search that starts at an atom names that atom first in its path, hence "moof.traf"
            // here and "traf.tfhd" below.
            std::snprintf(name, sizeof(name), "moof.traf[%u]", t);
            MP4Atom* traf = moof->FindAtom(name);
            if (!traf)
                break;
            MP4Property* trackId;
            ASSERT_TRUE(traf->FindProperty("traf.tfhd.trackId", &trackId));
            uint32_t id = uint32_t(static_cast<MP4IntegerProperty*>(trackId)->GetValue());
            MP4Property* count;
            ASSERT_TRUE(traf->FindProperty("traf.trun.sampleCount", &count));
            uint32_t samples = uint32_t(static_cast<MP4IntegerProperty*>(count)->GetValue());
            // Adds up over all fragments, since the same track ID returns in later ones.
            ours[id].first += samples;
            MP4Property* size;
            // Sizes come from the run's own column if it has one. Otherwise all its samples share
            // the default in "tfhd": 3 samples with a default of 100 add 300 bytes.
            if (traf->FindProperty("traf.trun.samples.sampleSize", &size)) {
                for (uint32_t i = 0; i < samples; i++)
                    ours[id].second += static_cast<MP4IntegerProperty*>(size)->GetValue(i);
            } else {
                MP4Property* fixed;
                ASSERT_TRUE(traf->FindProperty("traf.tfhd.defaultSampleSize", &fixed));
                ours[id].second += uint64_t(samples) * static_cast<MP4IntegerProperty*>(fixed)->GetValue();
            }
        }
    }
    // Compares track IDs, packet counts and byte sums at once, so a missing or extra track fails
    // as well.
    EXPECT_EQ(ours, expected);
}

}  // namespace
}  // namespace vantrel::test::tree
