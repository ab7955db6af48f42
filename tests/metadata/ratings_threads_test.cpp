// A change of the ratings country while providers look ratings up on their
// own threads: every lookup sees one whole set of lists, old or new.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

#include "metadata/VNMetadataSettings.h"
#include "metadata/VNRatings.h"
#include "tests/metadata/support/qt_test_app.h"

namespace {

TEST(RatingsThreads, LookupsDuringARebuildSeeWholeLists)
{
    auto ratings = VNRatings::fromFile(vantrel::test::sourceResourcesFolder() + "/Ratings.json", VNAllCountries);
    ASSERT_TRUE(ratings);
    const qsizetype allSize = ratings->ratings().size();
    const qint64 allIndex = ratings->ratingIndexForiTunesCountry("USA", "movie", "PG-13");
    ratings->setRatingsCountry("Germany");
    const qsizetype germanSize = ratings->ratings().size();
    const qint64 germanIndex = ratings->ratingIndexForiTunesCountry("USA", "movie", "PG-13");
    // If both countries gave the same size or index, the readers would pass without two different
    // sets of lists ever being in play.
    ASSERT_NE(allSize, germanSize);
    ASSERT_NE(allIndex, germanIndex);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const qint64 index = ratings->ratingIndexForiTunesCountry("USA", "movie", "PG-13");
                const qsizetype size = ratings->iTunesCodes().size();
                // A rebuild may fall between the two calls, so an old index beside a new size is
                // accepted and each value is checked on its own. The size test relies on
                // iTunesCodes() being as long as ratings().
                if ((index != allIndex && index != germanIndex) || (size != allSize && size != germanSize))
                    ++wrong;
            }
        });
    }
    for (int i = 0; i < 300; ++i)
        ratings->setRatingsCountry(i % 2 ? VNAllCountries : QStringLiteral("Germany"));
    stop = true;
    // The threads are joined before the count is read and before the locals they captured by
    // reference go out of scope.
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
