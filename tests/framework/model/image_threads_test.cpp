// An artwork asked for its bytes and picture from several threads at once
// (the editor and a save) loads and decodes them safely, and every thread
// gets the same answer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/model/KRImage.h"
#include "support/test_support.h"

namespace {

TEST(ImageThreads, LazyBytesAndPictureAreSafeToAskForAtOnce)
{
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(vantrel::test::fixture("src_cover.jpg")));
    for (int round = 0; round < 20; ++round) {
        KRImage image(url, KRImageTypeJPEG);
        std::vector<QSize> sizes(6);
        std::vector<qsizetype> lengths(6);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < sizes.size(); ++i) {
            threads.emplace_back([&, i] {
                if (i % 2)
                    lengths[i] = image.data().size();
                sizes[i] = image.image().size();
            });
        }
        for (auto& t : threads)
            t.join();
        for (size_t i = 0; i < sizes.size(); ++i) {
            EXPECT_EQ(sizes[i], QSize(64, 64));
            if (i % 2)
                EXPECT_EQ(lengths[i], image.data().size());
        }
    }
}

}  // namespace
