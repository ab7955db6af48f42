// Text samples: ordering by start time.
#include <gtest/gtest.h>

#include "framework/KRTextSample.h"

namespace {

// Checks that KRTextSample orders by timestamp alone and that its copies are independent. The
// compared samples carry different titles, yet equal timestamps must give 0, and the extreme
// values must still give exactly -1 or 1. A new sample starts at timestamp 0 with a null title and
// no image.
TEST(TextSample, ComparesByTimestampOverTheWholeUnsignedRange)
{
    struct Case {
        uint64_t mine, theirs;
        int expected;
    };
    // A comparison by subtraction would get the last two wrong.
    const Case cases[] = {
        {0, 0, 0},
        {5000, 9000, -1},
        {9000, 5000, 1},
        {0, UINT64_MAX, -1},
        {UINT64_MAX, 1, 1},
    };
    for (const Case& c : cases) {
        const KRTextSample a(c.mine, QStringLiteral("a"));
        const KRTextSample b(c.theirs, QStringLiteral("b"));
        EXPECT_EQ(a.compare(b), c.expected) << c.mine << " vs " << c.theirs;
    }
}

TEST(TextSample, NewSampleHasNoTitleAndACopyIsIndependent)
{
    KRTextSample sample;
    EXPECT_EQ(sample.timestamp(), 0u);
    EXPECT_TRUE(sample.title().isNull());
    EXPECT_EQ(sample.image(), nullptr);

    // The copy is taken after both setters, so it must carry 1500 over, while the later title
    // change must stay in the copy.
    sample.setTitle(QStringLiteral("Intro"));
    sample.setTimestamp(1500);
    KRTextSample copy(sample);
    copy.setTitle(QStringLiteral("Changed"));
    EXPECT_EQ(sample.title(), QStringLiteral("Intro"));
    EXPECT_EQ(copy.timestamp(), 1500u);
}

}  // namespace
