// The pictures of chapter previews are decoded side by side, each decoder
// on a thread of its own: every picture is the one a single decoder gives
// for its time, pixel for pixel, in its own slot, whatever order the times
// come in and however far each lies from its key frame.
#include <gtest/gtest.h>

#include "framework/convert/KRChaptersPreview.h"
#include "support/test_support.h"

// Each decoder's own frame threads hand frames to each other and back
// through reference counts and progress flags inside libavcodec and
// libavutil, built without ThreadSanitizer, which sees the buffers they
// allocate in one thread and free in another but not the atomics between.
// Only accesses those libraries make themselves are suppressed; races in
// our code (the pictures' slots, the decoders' shared settings) still stop
// the run.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n";
}
#endif
#endif

namespace {

using namespace vantrel::test;

TEST(FrameGrabberThreads, EachPictureIsTheOneASingleDecoderGivesInItsOwnSlot)
{
    TempDir dir;
    const std::string movie = dir.file("long_gop.mp4");
    // One key frame in ten seconds, B-frames, every frame different: the
    // pictures cost from a few frames to nearly the whole group.
    const CommandResult made = run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                    "testsrc2=size=320x240:rate=25:duration=10", "-c:v", "libx264", "-preset",
                                    "veryfast", "-g", "250", "-bf", "3", "-sc_threshold", "0", "-crf", "18",
                                    "-pix_fmt", "yuv420p", movie});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    // More times than a machine has decoders for, out of order, one twice,
    // and three whose pictures (1.8 s later) would lie past the end.
    const std::vector<uint64_t> starts = {7000, 0,    3200, 5960, 1000, 8160, 600,  9000, 4400, 2280, 6500, 120,
                                          3200, 7720, 5000, 1560, 200,  8700, 2900, 4020, 6040, 840,  9500, 7400};
    const QString path = QString::fromStdString(movie);
    const std::vector<QImage> together = generatePreviewImages(path, starts, 0, 0);
    ASSERT_EQ(together.size(), starts.size());

    KRFrameGrabber alone(path, 1);
    ASSERT_TRUE(alone.isOpen());
    for (size_t i = 0; i < starts.size(); ++i) {
        const QImage expected = alone.imageAt(starts[i] + 1800);
        EXPECT_EQ(together[i].isNull(), expected.isNull()) << starts[i];
        EXPECT_EQ(together[i].isNull(), starts[i] + 1800 >= 10000) << starts[i];
        EXPECT_TRUE(together[i] == expected) << "the picture for " << starts[i] << " ms";
    }
}

}  // namespace
