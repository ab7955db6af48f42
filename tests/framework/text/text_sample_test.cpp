// Text samples: ordering by start time.
#include <gtest/gtest.h>

#include <QCborMap>

#include "framework/store/KRKeyedArchiver.h"
#include "framework/text/KRTextSample.h"

namespace {

// Checks KRTextSample as a value that can be ordered, copied and archived. Samples are built
// directly, and compare() must answer exactly -1, 0 or 1 from the timestamps. A copy must be
// changeable without touching its source. The archive test sends a sample through the archiver and
// unarchiver, then spoils one field of the good bytes and expects a null result with the error
// filled in.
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
        // The two titles differ in each row, so the 0 expected for equal timestamps also shows
        // that the title takes no part in the order.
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

    sample.setTitle(QStringLiteral("Intro"));
    sample.setTimestamp(1500);
    KRTextSample copy(sample);
    copy.setTitle(QStringLiteral("Changed"));
    EXPECT_EQ(sample.title(), QStringLiteral("Intro"));
    EXPECT_EQ(copy.timestamp(), 1500u);
}

TEST(TextSample, ArchiveKeepsTimestampAndTitleAndRefusesWrongTypes)
{
    // This timestamp is above the signed 64-bit range and has no exact double, so it comes back
    // equal only if the archive keeps all 64 bits.
    const KRTextSample sample(UINT64_MAX - 1, QStringLiteral("Глава"));
    KRError error;
    const QByteArray data = KRKeyedArchiver::archivedDataWithRootObject(sample, &error);
    ASSERT_FALSE(data.isEmpty()) << error.localizedDescription().toStdString();
    const auto back = KRKeyedUnarchiver::unarchivedObject<KRTextSample>(data, &error);
    ASSERT_NE(back, nullptr) << error.localizedDescription().toStdString();
    EXPECT_EQ(back->timestamp(), UINT64_MAX - 1);
    EXPECT_EQ(back->title(), QStringLiteral("Глава"));

    // A title that is a number.
    QCborMap root = QCborValue::fromCbor(data).toMap();
    QCborMap object = root.value(QStringLiteral("root")).toMap();
    object.insert(QStringLiteral("title"), 12);
    // toMap() returned a copy, so the changed object has to be put back before the root is encoded
    // again.
    root.insert(QStringLiteral("root"), object);
    EXPECT_EQ(KRKeyedUnarchiver::unarchivedObject<KRTextSample>(root.toCborValue().toCbor(), &error), nullptr);
    EXPECT_EQ(error.domain(), KRErrorDomain);
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains(QStringLiteral("title")))
        << error.localizedRecoverySuggestion().toStdString();
}

}  // namespace
