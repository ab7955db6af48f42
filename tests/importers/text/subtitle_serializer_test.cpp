// The serializer: overlapping, unordered lines in, a gap-free run of packets out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "importers/text/VNSubSerializer.h"

namespace {

struct Packet {
    std::string text;
    uint32_t begin, end;
    bool operator==(const Packet&) const = default;
};

void PrintTo(const Packet& p, std::ostream* os)
{
    *os << "{\"" << p.text << "\", " << p.begin << ", " << p.end << "}";
}

struct Line {
    const char* text;
    uint32_t begin, end;
};

std::vector<Packet> drain(VNSubSerializer& serializer)
{
    std::vector<Packet> out;
    while (!serializer.isEmpty()) {
        const std::optional<VNSubLine> packet = serializer.getSerializedPacket();
        if (!packet)
            break;
        out.push_back({packet->line.toStdString(), packet->begin_time, packet->end_time});
    }
    return out;
}

TEST(VNSubSerializer, PacketsOfFinishedLines)
{
    struct Case {
        const char* what;
        std::vector<Line> lines;
        std::vector<Packet> packets;
    } const cases[] = {
        {"overlap", {{"A", 0, 2000}, {"B", 1000, 3000}},
         {{"A\n", 0, 1000}, {"A\nB\n", 1000, 2000}, {"B\n", 2000, 3000}}},
        {"late first line and a gap", {{"A", 5000, 6000}, {"B", 7000, 8000}},
         {{"\n", 0, 5000}, {"A\n", 5000, 6000}, {"\n", 6000, 7000}, {"B\n", 7000, 8000}}},
        {"empty and reversed lines are dropped, 0 to 0 is kept",
         {{"empty", 2000, 2000}, {"reversed", 3000, 1000}, {"zero", 0, 0}},
         {{"zero\n", 0, 0}}},
        {"same begin keeps input order", {{"first", 0, 1000}, {"second", 0, 1000}},
         {{"first\nsecond\n", 0, 1000}}},
        {"out of order input is sorted", {{"B", 1000, 2000}, {"A", 0, 1000}},
         {{"A\n", 0, 1000}, {"B\n", 1000, 2000}}},
        {"a long line repeats in each packet", {{"L", 0, 3000}, {"a", 1000, 2000}},
         {{"L\n", 0, 1000}, {"L\na\n", 1000, 2000}, {"L\n", 2000, 3000}}},
        {"texts that end with a line feed keep one", {{"x\n", 0, 10}}, {{"x\n", 0, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VNSubSerializer serializer;
        for (const Line& line : c.lines)
            serializer.addLine(VNSubLine(QString::fromUtf8(line.text), line.begin, line.end));
        serializer.setFinished(true);
        EXPECT_EQ(drain(serializer), c.packets);
        EXPECT_TRUE(serializer.isEmpty());
    }
}

// However the lines arrive (in order, backwards, or running back into the
// middle of those before), the packets are the same.
TEST(VNSubSerializer, TheOrderOfArrivalDoesNotChangeThePackets)
{
    std::vector<Line> sorted;
    static const char* const names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    for (uint32_t i = 0; i < 8; ++i)
        sorted.push_back({names[i], i * 1000 + 100, i * 1000 + 700});
    sorted.push_back({"long", 2500, 4300});  // over several others
    sorted.push_back({"twin", 5100, 5400});  // same begin as "f", input after it
    auto packetsOf = [](const std::vector<Line>& lines) {
        VNSubSerializer serializer;
        for (const Line& line : lines)
            serializer.addLine(VNSubLine(QString::fromUtf8(line.text), line.begin, line.end));
        serializer.setFinished(true);
        return drain(serializer);
    };
    const std::vector<Packet> expected = packetsOf(sorted);
    ASSERT_EQ(expected.size(), 19u);
    EXPECT_EQ(expected[5], (Packet{"c\n", 2100, 2500}));
    EXPECT_EQ(expected[6], (Packet{"c\nlong\n", 2500, 2700}));
    EXPECT_EQ(expected[13], (Packet{"f\ntwin\n", 5100, 5400}));

    // ("twin" always comes after "f": lines of one begin keep their input order.)
    const std::vector<Line> backwards = {sorted[7], sorted[6], sorted[8], sorted[5], sorted[9],
                                         sorted[4], sorted[3], sorted[2], sorted[1], sorted[0]};
    const std::vector<Line> intoTheMiddle = {sorted[0], sorted[1], sorted[6], sorted[7], sorted[5], sorted[2],
                                             sorted[9], sorted[4], sorted[8], sorted[3]};
    EXPECT_EQ(packetsOf(backwards), expected);
    EXPECT_EQ(packetsOf(intoTheMiddle), expected);
}

TEST(VNSubSerializer, WaitsUntilTheHeadIsSettled)
{
    VNSubSerializer serializer;
    serializer.addLine(VNSubLine(QStringLiteral("A"), 0, 2000));
    EXPECT_FALSE(serializer.getSerializedPacket());  // a single pending line
    serializer.addLine(VNSubLine(QStringLiteral("B"), 1000, 3000));
    EXPECT_FALSE(serializer.getSerializedPacket());  // every line overlaps the first
    serializer.addLine(VNSubLine(QStringLiteral("C"), 3000, 4000));
    // B ends at 3000, C starts there: A and B are settled, C is alone.
    EXPECT_EQ(drain(serializer), (std::vector<Packet>{{"A\n", 0, 1000},
                                                      {"A\nB\n", 1000, 2000},
                                                      {"B\n", 2000, 3000}}));
    EXPECT_FALSE(serializer.isEmpty());
    serializer.setFinished(true);
    EXPECT_EQ(drain(serializer), (std::vector<Packet>{{"C\n", 3000, 4000}}));
}

// A line that is over before what was handed out ends would make a packet
// end before it starts, and the time run back.
TEST(VNSubSerializer, DropsALateLineThatIsAlreadyOver)
{
    VNSubSerializer serializer;
    serializer.addLine(VNSubLine(QStringLiteral("A"), 0, 1000));
    serializer.addLine(VNSubLine(QStringLiteral("B"), 2000, 3000));
    EXPECT_EQ(drain(serializer), (std::vector<Packet>{{"A\n", 0, 1000}, {"\n", 1000, 2000}}));
    serializer.addLine(VNSubLine(QStringLiteral("late"), 500, 1500));  // ends before 2000
    serializer.addLine(VNSubLine(QStringLiteral("zero"), 0, 0));
    serializer.addLine(VNSubLine(QStringLiteral("spans"), 1500, 2500));  // still on screen
    serializer.setFinished(true);
    EXPECT_EQ(drain(serializer),
              (std::vector<Packet>{{"spans\nB\n", 2000, 2500}, {"B\n", 2500, 3000}}));
}

TEST(VNSubSerializer, PositionAndForcedTravelWithTheFirstLine)
{
    VNSubSerializer serializer;
    serializer.addLine(VNSubLine(QStringLiteral("top"), 0, 1000, 40, 1));
    serializer.setFinished(true);
    const std::optional<VNSubLine> packet = serializer.getSerializedPacket();
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->top, 40u);
    EXPECT_EQ(packet->forced, 1u);
    EXPECT_EQ(packet->description(), QStringLiteral("\"top\", from 0 s to 1000 s"));
    EXPECT_EQ(serializer.description(), QStringLiteral("lines left: 0 finished inputting: 1"));
}

// A whole file is parsed before it is drained, so every cue is pending at
// once: each packet must cost what overlaps it, not the whole list.
TEST(VNSubSerializer, ManyPendingCuesStayLinear)
{
    constexpr uint32_t count = 200000;
    VNSubSerializer serializer;
    for (uint32_t i = 0; i < count; ++i)
        serializer.addLine(VNSubLine(QStringLiteral("cue"), i * 1000 + 100, i * 1000 + 900));
    serializer.setFinished(true);
    const auto started = std::chrono::steady_clock::now();
    uint32_t packets = 0, expectedBegin = 0;
    while (std::optional<VNSubLine> packet = serializer.getSerializedPacket()) {
        ASSERT_EQ(packet->begin_time, expectedBegin);
        expectedBegin = packet->end_time;
        ++packets;
    }
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(packets, 2 * count);
    EXPECT_LT(seconds, 20.0);  // a scan of every pending line per packet takes minutes
}

}  // namespace
