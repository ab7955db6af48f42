// Hint samples read, written and dumped through the memory buffer: a table
// of literal byte cases (byte-exact both ways, or the canonical form the
// extra information is written back in), the layouts the write side builds,
// the dump texts, the payload bytes entries give, and damaged samples.
#include "tests/src/rtp/hints_support.h"

namespace vantrel::test::hints {
namespace {

// Lays out the 12 bytes that start a packet: xmit time (4), two header bytes, sequence (2), flags
// (2) and entry count (2). The top bit of byte1 is the marker and the low seven are the payload
// type, so 0xE0 is marker plus 96. In flags, 4 announces extra information, 2 is the B-frame bit
// and 1 the repeat bit. The default byte0 of 0x80 puts 2 in the two top bits, as in ffmpeg's
// samples; packets built by the write side have 0 there.
Bytes packetHead(uint8_t byte1, uint16_t sequence, uint16_t flags, uint16_t entryCount, uint32_t xmit = 0,
                 uint8_t byte0 = 0x80)
{
    return cat({be32(xmit), {byte0, byte1}, be16(sequence), be16(flags), be16(entryCount)});
}

// Gives a 16-byte entry: type 1, a count, and a data area fixed at 14 bytes, padded with zeros.
// The count is taken from the payload before the resize, so a payload above 14 bytes would be cut
// while the count kept its full size. The case with a count of 200 therefore spells its bytes out.
Bytes immediate(const Bytes& payload)
{
    Bytes data = payload;
    data.resize(14, 0);
    return cat({{1, uint8_t(payload.size())}, data});
}

// Also 16 bytes, with type 2. The two trailing ones are bytesPerBlock and samplesPerBlock. The
// reference index picks the track: 0 reads the media track, 255 the hint track itself, and 1 the
// first entry of the reference list.
Bytes sampleData(uint8_t refIndex, uint16_t length, uint32_t sample, uint32_t offset)
{
    return cat({{2, refIndex}, be16(length), be32(sample), be32(offset), be16(1), be16(1)});
}

// Type 3 names bytes of a sample description instead of a sample. The index counts from 0, unlike
// sample numbers, which start at 1; the last four bytes are reserved and bring the entry to 16.
Bytes descriptionData(uint8_t refIndex, uint16_t length, uint32_t index, uint32_t offset)
{
    return cat({{3, refIndex}, be16(length), be32(index), be32(offset), be32(0)});
}

// An entry of type 0 fills its 16 bytes but adds nothing to the payload.
Bytes nullData()
{
    return cat({{0}, zeros(15)});
}

// The outer length counts its own four bytes: 4 + 12 = 16. The inner 12 likewise covers its
// length, its type and the value. Extra information without entries is therefore be32(4), not
// be32(0).
Bytes rtpo(uint32_t offset)
{
    return cat({be32(16), be32(12), text("rtpo"), be32(offset)});
}

// The first hint sample of ffmpeg's video hint track: three packets of the
// parameter sets and the frame, with version 2 in the reserved bits.
const char* kFfmpegFirstHint =
    "0003000000000000806009fd00000001020002ad00000001000000040001000100000000806009fe0000000201027c85"
    "0000000000000000000000000200059c00000001000002b6000100010000000080e009ff0000000201027c4500000000"
    "000000000000000002000160000000010000085200010001";

// The expected values beyond the packet count describe the first packet only, and are not looked
// at when packets is 0.
struct RoundTrip {
    const char* name;
    Bytes in;
    Bytes out;  // empty: the same bytes
    uint16_t packets;
    uint32_t payloadOfFirst;
    uint32_t timestampOffsetOfFirst;
};

// Reads each literal sample into a hint object, checks the sizes it reports, then writes that
// object out and compares the bytes. Since the output comes from the parsed object, a field lost
// or changed while reading shows up as a difference.
TEST(HintSampleFormat, ReadAndWrittenBackByteForByte)
{
    FfmpegHintFile f;
    // Most cases come back unchanged; those with unusual extra information do not. For example, 28
    // bytes holding "abcd" and rtpo(77) shrink to the 16 bytes of rtpo(77), while a bare length of
    // 4 grows to rtpo(0). Only an rtpo entry of exactly 12 bytes supplies the offset, so the
    // 16-byte one also ends as rtpo(0).
    const RoundTrip cases[] = {
        {"no packets", Bytes{0, 0, 0, 0}, {}, 0, 0, 0},
        {"a bare packet", cat({be16(1), be16(0), packetHead(0x60, 7, 0, 0)}), {}, 1, 0, 0},
        {"every entry kind",
         cat({be16(1), be16(0), packetHead(0xE0, 9, 0x0002, 4, 90),
              nullData(), immediate({0xAA, 0xBB, 0xCC}), sampleData(0, 100, 2, 10), descriptionData(1, 8, 0, 0)}),
         {}, 1, 3 + 100 + 8, 0},
        {"an immediate count above 14 gives the 14 bytes it has",
         cat({be16(1), be16(0), packetHead(0x60, 1, 0, 1), {1, 200}, Bytes(14, 0x5A)}), {}, 1, 14, 0},
        {"padding, extension, repeat and B-frame bits",
         cat({be16(1), be16(0), packetHead(0x61, 0xFFFF, 0x0003, 0, 0xFFFFFFFF, 0xB0)}), {}, 1, 0, 0},
        {"the canonical timestamp offset",
         cat({be16(1), be16(0), packetHead(0x60, 2, 0x0004, 1), rtpo(5), immediate({1})}), {}, 1, 1, 5},
        {"extra information of length 4 comes back canonical",
         cat({be16(1), be16(0), packetHead(0x60, 2, 0x0004, 0), be32(4)}),
         cat({be16(1), be16(0), packetHead(0x60, 2, 0x0004, 0), rtpo(0)}), 1, 0, 0},
        {"an unknown entry is dropped and rtpo kept",
         cat({be16(1), be16(0), packetHead(0x60, 2, 0x0004, 0), be32(4 + 12 + 12), be32(12), text("abcd"),
              be32(0x11111111), be32(12), text("rtpo"), be32(77)}),
         cat({be16(1), be16(0), packetHead(0x60, 2, 0x0004, 0), rtpo(77)}), 1, 0, 77},
        {"an rtpo entry of 16 bytes is skipped, not read",
         cat({be16(1), be16(0), packetHead(0x60, 2, 0x0004, 0), be32(4 + 16), be32(16), text("rtpo"), be32(9),
              be32(9)}),
         cat({be16(1), be16(0), packetHead(0x60, 2, 0x0004, 0), rtpo(0)}), 1, 0, 0},
        {"ffmpeg's first video hint", unhex(kFfmpegFirstHint), {}, 3, 685, 0},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = readHint(f.file(), f.videoHints(), c.in);
        ASSERT_EQ(r.error, "<none>");
        ASSERT_EQ(r.hint->GetNumberOfPackets(), c.packets);
        // A hint without packets has no packet 0 to ask for.
        if (c.packets) {
            MP4RtpPacket* p = r.hint->GetPacket(0);
            EXPECT_EQ(p->GetTimestampOffset(), c.timestampOffsetOfFirst);
            // Sizes only: the bytes of sample and description entries are
            // checked against the media below.
            uint32_t size = 0;
            // The payload size must equal the sum over the entries. For "every entry kind" that is
            // 0 + 3 + 100 + 8 = 111, the null entry giving 0.
            for (uint16_t i = 0; i < p->GetNumberOfEntries(); i++)
                size += p->GetEntry(i)->GetDataSize();
            EXPECT_EQ(p->GetPayloadSize(), c.payloadOfFirst);
            EXPECT_EQ(size, c.payloadOfFirst);
        }
        EXPECT_EQ(hex(writeHint(f.file(), *r.hint)), hex(c.out.empty() ? c.in : c.out));
    }
}

// Checks that neighbouring bit fields are separated correctly. 0xB0 is binary 10110000: version
// bits 2, then Pbit and Xbit set. The second packet has 0x80 and 0x0B, so the padding and marker
// bits must read as clear there.
TEST(HintSampleFormat, PacketFieldsAsRead)
{
    FfmpegHintFile f;
    // With an entry count of 0 the first packet is just its 12-byte head, so the second starts
    // directly after it.
    Bytes in = cat({be16(2), be16(0), packetHead(0xE0, 0x1234, 0x0002, 0, 3000, 0xB0),
                    packetHead(0x0B, 5, 0x0000, 0, 0xFFFFFFFE)});
    ReadResult r = readHint(f.file(), f.videoHints(), in);
    ASSERT_EQ(r.error, "<none>");
    MP4RtpPacket* a = r.hint->GetPacket(0);
    EXPECT_TRUE(a->GetPbit());
    EXPECT_TRUE(a->GetXbit());
    EXPECT_TRUE(a->GetMbit());
    EXPECT_EQ(a->GetPayloadType(), 0x60);
    EXPECT_EQ(a->GetSequenceNumber(), 0x1234);
    EXPECT_EQ(a->GetRelativeXmitTime(), 3000u);
    EXPECT_TRUE(a->GetBFrameFlag());
    MP4RtpPacket* b = r.hint->GetPacket(1);
    EXPECT_FALSE(b->GetPbit());
    EXPECT_FALSE(b->GetMbit());
    EXPECT_EQ(b->GetPayloadType(), 0x0B);
    EXPECT_FALSE(b->GetBFrameFlag());
    EXPECT_EQ(b->GetRelativeXmitTime(), 0xFFFFFFFEu);
}

// The layouts the write side builds.
TEST(HintSampleFormat, BuiltHintsHaveTheirLayout)
{
    FfmpegHintFile f;
    MP4RtpHintTrack& track = f.videoHints();

    {
        SCOPED_TRACE("timestamp offset 0: no extra information; 3 immediate bytes and 11 zero bytes");
        // Building needs no stored sample: the hint is tied to the track, packets are appended to
        // the hint and entries to the packets. Entries made with new are handed over by AppendData
        // and not deleted by the test.
        MP4RtpHint hint(track);
        MP4RtpPacket* p = hint.AppendPacket();
        p->SetHeader(96, 5, true);
        // A negative time is stored as its 32-bit pattern, so -2 is written as 0xFFFFFFFE.
        p->SetRelativeXmitTime(uint32_t(-2));
        auto* d = new MP4RtpImmediateData(*p);
        d->SetBytes(Bytes{1, 2, 3}.data(), 3);
        p->AppendData(d);
        EXPECT_EQ(d->GetDataSize(), 3);
        EXPECT_EQ(hex(writeHint(f.file(), hint)),
                  hex(cat({be16(1), be16(0), be32(0xFFFFFFFE), {0x00, 0xE0}, be16(5), be16(0), be16(1),
                           {1, 3, 1, 2, 3}, zeros(11)})));
    }
    {
        SCOPED_TRACE("timestamp offset 5 and a B-frame: the rtpo entry after entryCount");
        MP4RtpHint hint(track);
        // Both settings are made on the hint before the packet is appended, and the packet then
        // carries them: flags 0x0006 is 4 for the extra information plus 2 for the B-frame.
        hint.SetBFrame(true);
        hint.SetTimestampOffset(5);
        MP4RtpPacket* p = hint.AppendPacket();
        p->SetHeader(97, 0, false);
        auto* d = new MP4RtpSampleData(*p);
        // The arguments are sample, offset, length, whereas the helper below takes length before
        // sample: sample 4, offset 100, 1000 bytes.
        d->SetReference(4, 100, 1000);
        p->AppendData(d);
        EXPECT_EQ(hex(writeHint(f.file(), hint)),
                  hex(cat({be16(1), be16(0), be32(0), {0x00, 97}, be16(0), be16(0x0006), be16(1),
                           be32(16), be32(12), text("rtpo"), be32(5), sampleData(0, 1000, 4, 100)})));
        // The offset can be given to a packet only once. Counting the dumped fields from 0, number
        // 9 is extraFlag, which the offset of 5 has already set. The expected text quotes the
        // asserted expression, so rewording that expression changes this result.
        EXPECT_EQ(thrownText([&] { p->SetTimestampOffset(6); }),
                  "assert failure: (((MP4BitfieldProperty*)m_pProperties[9])->GetValue() == 0)");
    }
    {
        SCOPED_TRACE("embedded bytes after two 28-byte packets land at 60");
        MP4RtpHint hint(track);
        for (int i = 0; i < 2; i++) {
            MP4RtpPacket* p = hint.AppendPacket();
            auto* d = new MP4RtpImmediateData(*p);
            d->SetBytes(Bytes{uint8_t(i)}.data(), 1);
            p->AppendData(d);
        }
        MP4RtpPacket* p = hint.AppendPacket();
        // The test does not release this MP4Malloc buffer after SetEmbeddedBytes; it is left with
        // the entry.
        auto* embedded = static_cast<uint8_t*>(MP4Malloc(3));
        std::memcpy(embedded, "\x11\x22\x33", 3);
        auto* d = new MP4RtpSampleData(*p);
        d->SetEmbeddedBytes(9, embedded, 3);
        p->AppendData(d);
        Bytes out = writeHint(f.file(), hint);
        // The sample is 4 header bytes, three packets of 12 + 16 and the 3 embedded bytes, 91 in
        // all. The third packet runs from 60 to 88 with its entry at 72. Embedded bytes follow the
        // packets, and the entry's offset counts from the start of the whole sample, hence 88.
        ASSERT_EQ(out.size(), 4u + 3 * 28 + 3);
        EXPECT_EQ(hex(Bytes(out.begin() + 60 + 12, out.begin() + 60 + 28)), hex(sampleData(255, 3, 9, 88)));
        EXPECT_EQ(hex(Bytes(out.end() - 3, out.end())), "112233");

        // Written in the other order the offset follows the bytes.
        MP4RtpHint two(track);
        MP4RtpPacket* q = two.AppendPacket();
        for (int i = 0; i < 2; i++) {
            auto* e = new MP4RtpSampleData(*q);
            auto* bytes = static_cast<uint8_t*>(MP4Malloc(2));
            bytes[0] = bytes[1] = uint8_t(0xA0 + i);
            e->SetEmbeddedBytes(1, bytes, 2);
            q->AppendData(e);
        }
        out = writeHint(f.file(), two);
        // One packet with two entries ends at 4 + 12 + 32 = 48. The first entry's two bytes go
        // there and the second's at 50, so each offset depends on the lengths embedded before it.
        ASSERT_EQ(out.size(), 4u + 12 + 32 + 4);
        EXPECT_EQ(hex(Bytes(out.begin() + 16, out.begin() + 32)), hex(sampleData(255, 2, 1, 48)));
        EXPECT_EQ(hex(Bytes(out.begin() + 32, out.begin() + 48)), hex(sampleData(255, 2, 1, 50)));
        EXPECT_EQ(hex(Bytes(out.end() - 4, out.end())), "a0a0a1a1");
    }
    {
        SCOPED_TRACE("15 immediate bytes do not fit");
        MP4RtpHint hint(track);
        MP4RtpPacket* p = hint.AppendPacket();
        // This entry is never appended to the packet, so it can live on the stack.
        MP4RtpImmediateData d(*p);
        Bytes fifteen(15, 1);
        EXPECT_EQ(thrownText([&] { d.SetBytes(fifteen.data(), 15); }),
                  "trak.data value size 15 exceeds fixed value size 14");
    }
}

// Bytes of another track's sample copied into the hint sample: they are
// read before the file is redirected to the sample's memory buffer, where a
// sample read would find the buffer instead of the media.
TEST(HintSampleFormat, EmbeddedBytesOfAnotherSample)
{
    FfmpegHintFile f;
    MP4Track* video = f.file().GetTrack(kVideoTrackId);
    // Starting from a null pointer makes ReadSample allocate the buffer, which is copied and then
    // given back with MP4ReleaseMemory.
    uint8_t* sample = nullptr;
    uint32_t sampleSize = 0;
    video->ReadSample(2, &sample, &sampleSize);
    Bytes second(sample, sample + sampleSize);
    MP4ReleaseMemory(sample);

    // The limit is inclusive: offset sampleSize - 5 with 5 bytes ends exactly at the sample's end
    // and passes, while 6 bytes go one too far.
    struct Case {
        const char* name;
        uint32_t offset;
        uint16_t length;
        bool load;
        const char* error;
    } cases[] = {
        {"loaded first", 10, 20, true, "<none>"},
        {"up to the sample's end", sampleSize - 5, 5, true, "<none>"},
        {"past the sample's end", sampleSize - 5, 6, true,
         "assert failure: (m_refSampleOffset + length <= sampleSize)"},
        {"not loaded, inside the memory buffer", 10, 20, false, "assert failure: (!file.IsMemoryBufferEnabled())"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MP4RtpHint hint(f.videoHints());
        MP4RtpPacket* p = hint.AppendPacket();
        auto* d = new MP4RtpSampleData(*p);
        d->SetEmbeddedSample(7, video, 2, c.offset, c.length);
        p->AppendData(d);
        std::string error = c.load ? thrownText([&] { hint.LoadEmbeddedSamples(); }) : "<none>";
        Bytes out;
        if (error == "<none>") {
            // The exception is caught inside the callback, so the error text is kept and does not
            // escape through writtenToMemory.
            out = writtenToMemory(f.file(), [&] { error = thrownText([&] { hint.Write(f.file()); }); });
        }
        EXPECT_EQ(error, c.error);
        if (error == "<none>") {
            // No header was set on the packet, so its fields are all zero apart from the entry
            // count. The copied bytes start at 4 + 12 + 16 = 32.
            EXPECT_EQ(hex(out), hex(cat({be16(1), be16(0), packetHead(0x00, 0, 0, 1, 0, 0x00),
                                         sampleData(255, c.length, 7, 32),
                                         Bytes(second.begin() + c.offset, second.begin() + c.offset + c.length)})));
        }
    }
}

TEST(HintSampleFormat, DumpTexts)
{
    FfmpegHintFile f;
    {
        ReadResult r = readHint(f.file(), f.videoHints(), {0, 0, 0, 0});
        EXPECT_EQ(dumpLines(f.file(), *r.hint),
                  (std::vector<std::string>{"packetCount = 0 (0x0000)", "reserved = 0 (0x0000)"}));
    }
    // Flags 0x0006 and one entry of each type bring every optional part into the dump.
    Bytes in = cat({be16(1), be16(0), packetHead(0xE0, 9, 0x0006, 4, 90), rtpo(5), nullData(),
                    immediate({0xAA, 0xBB, 0xCC}), sampleData(0, 100, 2, 10), descriptionData(1, 8, 0, 0)});
    ReadResult r = readHint(f.file(), f.videoHints(), in);
    ASSERT_EQ(r.error, "<none>");
    // The last argument of dumpLines below, 2, indents the top level by two spaces, and each
    // nested level adds one more. Bit fields show their width in bits; byte arrays show their full
    // fixed size, so the immediate data lists 14 bytes although count is 3.
    const std::vector<std::string> expected = {
        "  packetCount = 1 (0x0001)",
        "  reserved = 0 (0x0000)",
        "  F: RtpPacket: 0",
        "   relativeXmitTime = 90 (0x0000005a)",
        "   reserved1 = 2 (0x2) <2 bits>",
        "   Pbit = 0 (0x0) <1 bits>",
        "   Xbit = 0 (0x0) <1 bits>",
        "   reserved2 = 0 (0x0) <4 bits>",
        "   Mbit = 1 (0x1) <1 bits>",
        "   payloadType = 96 (0x60) <7 bits>",
        "   sequenceNumber = 9 (0x0009)",
        "   reserved3 = 0 (0x0000) <13 bits>",
        "   extraFlag = 1 (0x1) <1 bits>",
        "   bFrameFlag = 1 (0x1) <1 bits>",
        "   repeatFlag = 0 (0x0) <1 bits>",
        "   entryCount = 4 (0x0004)",
        "   extraInformationLength = 16 (0x00000010)",
        "   tlvLength = 12 (0x0000000c)",
        "   tlvType = rtpo",
        "   timestampOffset = 5 (0x00000005)",
        "   F: RtpData: 0",
        "    type = 0 (0x00)",
        "    pad = <15 bytes>  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  |...............|",
        "   F: RtpData: 1",
        "    type = 1 (0x01)",
        "    count = 3 (0x03)",
        "    data = <14 bytes>  aa bb cc 00 00 00 00 00 00 00 00 00 00 00  |..............|",
        "   F: RtpData: 2",
        "    type = 2 (0x02)",
        "    trackRefIndex = 0 (0x00)",
        "    length = 100 (0x0064)",
        "    sampleNumber = 2 (0x00000002)",
        "    sampleOffset = 10 (0x0000000a)",
        "    bytesPerBlock = 1 (0x0001)",
        "    samplesPerBlock = 1 (0x0001)",
        "   F: RtpData: 3",
        "    type = 3 (0x03)",
        "    trackRefIndex = 1 (0x01)",
        "    length = 8 (0x0008)",
        "    sampleDescriptionIndex = 0 (0x00000000)",
        "    sampleDescriptionOffset = 0 (0x00000000)",
        "    reserved = 0 (0x00000000)",
    };
    EXPECT_EQ(dumpLines(f.file(), *r.hint, 2), expected);

    // Reading and writing at level 4 announce themselves and dump at 10 and 14.
    LogCapture log(MP4_LOG_VERBOSE1);
    ReadResult again = readHint(f.file(), f.videoHints(), {0, 0, 0, 0});
    writeHint(f.file(), *again.hint);
    std::string name = std::string("\"") + f.file().GetLogName() + "\"";
    std::string at10(10, ' ');
    std::string at14(14, ' ');
    // The texts must come in this order: the read announces itself and dumps, then the write does
    // the same. The earlier dumps are absent because the capture starts after them.
    EXPECT_EQ(log.texts(),
              (std::vector<std::string>{name + ": ReadHint:", at10 + "packetCount = 0 (0x0000)",
                                        at10 + "reserved = 0 (0x0000)", name + ": WriteRtpHint:",
                                        at14 + "packetCount = 0 (0x0000)", at14 + "reserved = 0 (0x0000)"}));
}

// The bytes each kind of entry gives, against the media itself.
TEST(HintSampleFormat, EntriesGiveTheBytesTheyName)
{
    FfmpegHintFile f;
    MP4File& file = f.file();
    MP4Track* video = file.GetTrack(kVideoTrackId);
    uint8_t* sample = nullptr;
    uint32_t sampleSize = 0;
    video->ReadSample(2, &sample, &sampleSize);
    Bytes second(sample, sample + sampleSize);
    MP4ReleaseMemory(sample);
    // The entries below take bytes 5 to 25 of this sample, so it has to be long enough for the
    // comparison to stay inside it.
    ASSERT_GT(second.size(), 40u);

    // The video track's first sample entry, straight from the file.
    MP4Atom* avc1 = file.FindAtom("moov.trak[0].mdia.minf.stbl.stsd.avc1");
    ASSERT_NE(avc1, nullptr);
    Bytes entryHead(24);
    // Description offsets count from the start of the avc1 atom. Offset 4 in the entry below
    // therefore matches GetStart() + 4 here, and the 24 bytes begin with the atom's type, after
    // its size field.
    file.ReadFileRange(avc1->GetStart() + 4, entryHead.data(), 24);

    uint8_t* hintSample = nullptr;
    uint32_t hintSize = 0;
    // An entry with reference 255 and sample 1 means the hint sample stored in the file, not the
    // literal one being parsed, so the expected bytes are read from the track.
    f.videoHints().ReadSample(1, &hintSample, &hintSize);
    Bytes firstHint(hintSample, hintSample + hintSize);
    MP4ReleaseMemory(hintSample);

    // References 0 and 1 lead to the same video track here, which is why the same run of 20 bytes
    // is expected twice.
    Bytes in = cat({be16(1), be16(0), packetHead(0x60, 0, 0, 6), sampleData(0, 20, 2, 5), sampleData(1, 20, 2, 5),
                    sampleData(255, 8, 1, 0), descriptionData(0, 24, 0, 4), immediate({9, 8}), nullData()});
    ReadResult r = readHint(file, f.videoHints(), in);
    ASSERT_EQ(r.error, "<none>");
    MP4RtpPacket* p = r.hint->GetPacket(0);
    ASSERT_EQ(p->GetPayloadSize(), 20u + 20 + 8 + 24 + 2);
    Bytes payload(p->GetPayloadSize());
    ASSERT_EQ(thrownText([&] { p->CopyPayload(payload.data()); }), "<none>");
    Bytes run(second.begin() + 5, second.begin() + 25);
    Bytes expected = cat({run, run, Bytes(firstHint.begin(), firstHint.begin() + 8), entryHead, {9, 8}});
    EXPECT_EQ(hex(payload), hex(expected));
}

// Entries that name bytes outside what they refer to.
TEST(HintSampleFormat, EntriesNeverReadOutsideWhatTheyName)
{
    FfmpegHintFile f;
    uint32_t size2 = f.file().GetTrack(kVideoTrackId)->GetSampleSize(2);
    uint32_t hintSize = f.videoHints().GetSampleSize(1);
    MP4Atom* avc1 = f.file().FindAtom("moov.trak[0].mdia.minf.stbl.stsd.avc1");
    ASSERT_NE(avc1, nullptr);
    uint32_t entryData = uint32_t(avc1->GetSize());

    // Two cases choose offsets whose 32-bit sum with the length wraps to something small:
    // 0xFFFFFFF8 + 16 gives 8, which a plain check of the sum would accept. Reference 2 is
    // reported as index 1 because the reference list is indexed from 0.
    struct Case {
        const char* name;
        Bytes entry;
        const char* error;  // null: the track's own refusal, whatever its words
    } cases[] = {
        {"the last byte of a media sample", sampleData(0, 1, 2, size2 - 1), "<none>"},
        {"one byte past a media sample", sampleData(0, 2, 2, size2 - 1), "offset and/or length are too large"},
        {"an offset that would wrap", sampleData(0, 0xFFFF, 2, 0xFFFFFFF0), "offset and/or length are too large"},
        {"one byte past the hint sample itself", sampleData(255, 1, 1, hintSize),
         "offset and/or length are too large"},
        {"sample 0", sampleData(0, 1, 0, 0), "invalid sample id"},
        {"a sample beyond the track", sampleData(0, 1, 100000, 0), nullptr},
        {"a reference the track does not have", sampleData(2, 1, 1, 0), "illegal array index: 1 of 1"},
        {"the whole description payload", descriptionData(0, uint16_t(entryData), 0, 0), "<none>"},
        {"one byte past the description", descriptionData(0, 1, 0, entryData),
         "offset and/or length are too large"},
        {"a description offset that would wrap", descriptionData(0, 16, 0, 0xFFFFFFF8),
         "offset and/or length are too large"},
        {"a second description the track lacks", descriptionData(0, 1, 1, 0), "invalid sample description index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = readHint(f.file(), f.videoHints(),
                                cat({be16(1), be16(0), packetHead(0x60, 0, 0, 1), c.entry}));
        // Reading the hint succeeds even when the entry names impossible bytes; the reference is
        // resolved and checked only when CopyPayload fetches the data.
        ASSERT_EQ(r.error, "<none>");
        MP4RtpPacket* p = r.hint->GetPacket(0);
        // One extra byte holding 0xEE follows the payload, so a copy running one byte too far
        // changes it, whether or not an error is thrown.
        Bytes payload(p->GetPayloadSize() + 1, 0xEE);
        std::string error = thrownText([&] { p->CopyPayload(payload.data()); });
        if (c.error)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_NE(error, "<none>");
        EXPECT_EQ(payload.back(), 0xEE);  // nothing written beyond the payload
    }
}

// Damaged samples: every count and length is checked against the bytes the
// sample has, with a clear error and no allocation beyond them.
TEST(HintSampleFormat, DamagedSamplesAreRefused)
{
    FfmpegHintFile f;
    // The counts are measured against minimum sizes of 12 bytes per packet and 16 per entry, so 11
    // or 15 remaining bytes are one short. Extra information needs at least the 4 bytes of its
    // length, and each entry in it at least 8 for length and type. In the last case the total of
    // 12 leaves 8 after its own length field, but the entry claims 12.
    struct Case {
        const char* name;
        Bytes in;
        const char* error;
    } cases[] = {
        {"shorter than its header", Bytes{0, 1}, "not enough bytes, reached end-of-memory"},
        {"65535 packets in 16 bytes", cat({be16(0xFFFF), be16(0), zeros(12)}), "invalid packet count"},
        {"a packet cut short", cat({be16(1), be16(0), zeros(11)}), "invalid packet count"},
        {"65535 entries in one packet", cat({be16(1), be16(0), packetHead(0x60, 0, 0, 0xFFFF), nullData()}),
         "invalid packet entry count"},
        {"an entry cut short", cat({be16(1), be16(0), packetHead(0x60, 0, 0, 1), zeros(15)}),
         "invalid packet entry count"},
        {"an entry of type 4", cat({be16(1), be16(0), packetHead(0x60, 0, 0, 1), {4}, zeros(15)}),
         "unknown packet data entry type"},
        {"extra information shorter than its length field",
         cat({be16(1), be16(0), packetHead(0x60, 0, 4, 0), be32(3)}), "bad packet extra info length"},
        {"extra information longer than the sample",
         cat({be16(1), be16(0), packetHead(0x60, 0, 4, 0), be32(0x7FFFFFFF), rtpo(0)}),
         "bad packet extra info length"},
        {"a negative extra information length",
         cat({be16(1), be16(0), packetHead(0x60, 0, 4, 0), be32(0x80000000)}), "bad packet extra info length"},
        {"an extra entry shorter than its head",
         cat({be16(1), be16(0), packetHead(0x60, 0, 4, 0), be32(16), be32(7), text("rtpo"), be32(0)}),
         "bad packet extra info entry length"},
        {"an extra entry longer than the sample",
         cat({be16(1), be16(0), packetHead(0x60, 0, 4, 0), be32(16), be32(0xFFFFFFF0), text("abcd"), be32(0)}),
         "bad packet extra info entry length"},
        {"extra entries adding up to more than their length",
         cat({be16(1), be16(0), packetHead(0x60, 0, 4, 0), be32(12), be32(12), text("rtpo"), be32(1)}),
         "invalid packet extra info length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReadResult r = readHint(f.file(), f.videoHints(), c.in);
        EXPECT_EQ(r.error, c.error);
        // A failed read must also switch the memory buffer off again. If it stayed on, later reads
        // of the shared file, including those of the next case, would go to the buffer instead of
        // the file.
        EXPECT_FALSE(f.file().IsMemoryBufferEnabled());
    }
}

}  // namespace
}  // namespace vantrel::test::hints
