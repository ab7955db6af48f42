// The conversions of typed tag texts: the track and disc pair and the
// integer value of a text.
#include <gtest/gtest.h>

#include <limits>

#include "framework/model/KRTagValues.h"

namespace {

// The first number decides the result: it must come right after optional blanks, so a leading
// slash, letter or minus fails. The total is optional and is 0 when something other than
// separators precedes it, as in "7 of 9". Numbers above 65535 stop there instead of wrapping.
TEST(TagValues, TrackAndDiscPairsTakeAnySeparatorRunAndAreBounded)
{
    struct Case {
        const char* text;
        bool parsed;
        uint16_t index, total;
    };
    const Case cases[] = {
        {"3/10", true, 3, 10},
        {"3-10", true, 3, 10},
        {"3 / 10", true, 3, 10},
        {"  3//--  10", true, 3, 10},
        {"7", true, 7, 0},
        {"7/", true, 7, 0},
        {"7/x", true, 7, 0},
        {"7 of 9", true, 7, 0},
        {"70000/99999999999999999999", true, 65535, 65535},
        // A run far longer than any buffer a scanner might give it.
        {"1////////////////////////////////////////////////////////////////////////////////"
         "//////////////////////////////////////////////////////////////////////////////2",
         true, 1, 2},
        {"", false, 0, 0},
        {"/10", false, 0, 0},
        {"x3/10", false, 0, 0},
        {"-3/10", false, 0, 0},
    };
    for (const Case& c : cases) {
        // 99 is no expected value in the table, so a parse that reports success without setting
        // both outputs is caught. After a failed parse the outputs are not checked.
        uint16_t index = 99, total = 99;
        EXPECT_EQ(parseIndexAndTotal(QString::fromLatin1(c.text), &index, &total), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_EQ(index, c.index) << c.text;
            EXPECT_EQ(total, c.total) << c.text;
        }
    }
}

TEST(TagValues, IntegerValueOfATextReadsLeadingDigitsAndHoldsAtTheLimits)
{
    const std::pair<const char*, qint64> cases[] = {
        {"42", 42},
        {"  -17abc", -17},
        {"+8", 8},
        {"abc", 0},
        {"", 0},
        {"3000000000", 3000000000},
        {"99999999999999999999999", std::numeric_limits<qint64>::max()},
        {"-99999999999999999999999", std::numeric_limits<qint64>::min()},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(integerValueOfText(QString::fromLatin1(text)), value) << text;
    // 3000000000 lies above 2147483647, so it is held at the limit; a plain narrowing would wrap
    // it to -1294967296.
    EXPECT_EQ(clampToInt32(3000000000), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(clampToInt32(-3000000000), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(integerValueOf(QVariant(12)), 12);
    EXPECT_EQ(integerValueOf(QVariant(QStringLiteral("12"))), 12);
    // 1e300 has no qint64 form and casting it directly is undefined in C++, so a bound just under
    // the qint64 maximum is expected.
    EXPECT_EQ(integerValueOf(QVariant(1e300)), qint64(9.2e18));
}

}  // namespace
