// Reading a Matroska file made by mkvmerge: the tracks it offers (kinds,
// formats, sizes and aspect, languages, names, groups), its chapters and
// tags, the codec records, and a demux pass whose samples are ffprobe's
// packets of the same file, byte for byte and time for time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <typeinfo>

#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "importers/KRCodecRecords.h"
#include "importers/matroska/MatroskaSource.h"
#include "mkv_import_support.h"
#include "support/test_support.h"

using vantrel::test::fixture;
using namespace vantrel::test::mkvimport;

namespace {

// Compares the dynamic type itself, so a class derived from T does not pass, as it would with
// dynamic_cast.
template <typename T>
bool isExactly(const KRTrack& track)
{
    return typeid(track) == typeid(T);
}

// Tracks come in file order, with the chapters as an extra last track: four media tracks and one
// of chapters make the five. The size is asserted first because the checks below index the list
// directly.
TEST(MatroskaSource, OffersTheTracksChaptersAndTagsOfTheFile)
{
    auto source = MatroskaSource::open(QString::fromStdString(fixture("mkv_full.mkv")));
    ASSERT_TRUE(source);
    const auto& tracks = source->tracks();
    ASSERT_EQ(tracks.size(), 5u);

    ASSERT_TRUE(isExactly<KRVideoTrack>(*tracks[0]));
    const auto& video = static_cast<const KRVideoTrack&>(*tracks[0]);
    EXPECT_EQ(video.format(), "H.264");
    EXPECT_EQ(video.width(), 320u);
    EXPECT_EQ(video.height(), 240u);
    // Displayed at 400 x 240: pixels of 5:4.
    EXPECT_EQ(video.hSpacing(), 5u);
    EXPECT_EQ(video.vSpacing(), 4u);
    EXPECT_EQ(video.trackWidth(), 400.0f);
    EXPECT_EQ(video.trackHeight(), 240.0f);
    EXPECT_EQ(video.language(), "Japanese");
    EXPECT_EQ(video.name(), "Main video");
    EXPECT_EQ(video.origProfile(), 100) << "x264 High";
    EXPECT_EQ(video.newProfile(), video.origProfile());

    // What one non-video track must offer. The id is also its index in the track list.
    struct Expected {
        uint32_t id;
        const char* format;
        const char* language;
        const char* name;
        uint64_t group;
        bool enabled;
    };
    // Both sound tracks share group 1 and only the first is enabled, while the subtitles are alone
    // in group 2 and so stay enabled.
    const Expected rest[] = {
        {1, "AAC", "English", "English AAC", 1, true},
        {2, "AC-3", "Russian", "Русский AC-3", 1, false},  // the second sound track
        {3, "Text", "French", "Sous-titres", 2, true},
    };
    for (const Expected& e : rest) {
        const KRTrack& t = *tracks[e.id];
        EXPECT_EQ(t.Id(), e.id);
        EXPECT_EQ(t.format(), e.format) << e.id;
        // Decoded explicitly as UTF-8, since some of the names are not ASCII.
        EXPECT_EQ(t.language(), QString::fromUtf8(e.language)) << e.id;
        EXPECT_EQ(t.name(), QString::fromUtf8(e.name)) << e.id;
        EXPECT_EQ(t.alternate_group(), e.group) << e.id;
        EXPECT_EQ(t.enabled(), e.enabled) << e.id;
    }
    EXPECT_TRUE(isExactly<KRAudioTrack>(*tracks[1]));
    EXPECT_EQ(static_cast<const KRAudioTrack&>(*tracks[1]).channels(), 2u);
    EXPECT_EQ(static_cast<const KRAudioTrack&>(*tracks[2]).channels(), 1u);
    EXPECT_TRUE(isExactly<KRSubtitleTrack>(*tracks[3]));
    // The parser measures the segment by its video: 75 frames of 40 ms.
    for (size_t i = 0; i < 4; ++i) {
        // The audio and subtitle tracks report the segment's 3000 ms too, not the end of their own
        // last sample.
        EXPECT_EQ(tracks[i]->duration(), 3000u) << i;
        EXPECT_EQ(tracks[i]->sourceURL().toLocalFile().toStdString(), fixture("mkv_full.mkv"));
    }
    // Guessed from the first 1/64 of the file, where the subtitles have not begun.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_GT(tracks[i]->dataLength(), 0u) << i;
    EXPECT_EQ(tracks[3]->dataLength(), 0u);
    EXPECT_EQ(source->fileDuration(), 3000u);

    // The first edition's top-level chapters, not the nested ones.
    ASSERT_TRUE(isExactly<KRChapterTrack>(*tracks[4]));
    const auto& chapters = static_cast<const KRChapterTrack&>(*tracks[4]);
    EXPECT_EQ(chapters.duration(), 3000u);
    // Asserted, not just expected, because the lines below index both chapters.
    ASSERT_EQ(chapters.chapterCount(), 2);
    EXPECT_EQ(chapters.chapterAtIndex(0)->title(), "Opening");
    EXPECT_EQ(chapters.chapterAtIndex(0)->timestamp(), 0u);
    EXPECT_EQ(chapters.chapterAtIndex(1)->title(), "Second part");
    EXPECT_EQ(chapters.chapterAtIndex(1)->timestamp(), 1500u);

    // The tag's TITLE replaces the segment title.
    const auto metadata = source->metadata();
    ASSERT_TRUE(metadata);
    const QVariantMap& tags = metadata->tagsDict();
    EXPECT_EQ(tags.value("Name").toString(), "Tagged title");
    EXPECT_EQ(tags.value("Director").toString(), "A. Director");
    EXPECT_EQ(tags.value("Release Date").toString(), "2011");
    EXPECT_EQ(tags.value("Comments").toString(), QString::fromUtf8("Комментарий"));
    // The count shows that nothing besides the four entries above came through.
    EXPECT_EQ(tags.size(), 4);
}

// The first edition only; a later chapter at 0 is passed over; one without
// a name is named by its place in the edition.
TEST(MatroskaSource, ChaptersOfTheFirstEditionNamedByTheirPlace)
{
    auto source = MatroskaSource::open(QString::fromStdString(fixture("mkvimp_odd_chapters.mka")));
    ASSERT_TRUE(source);
    ASSERT_EQ(source->tracks().size(), 2u);
    const auto& chapters = static_cast<const KRChapterTrack&>(*source->tracks()[1]);
    std::vector<std::pair<uint64_t, QString>> list;
    for (qsizetype i = 0; i < chapters.chapterCount(); ++i)
        list.emplace_back(chapters.chapterAtIndex(i)->timestamp(), chapters.chapterAtIndex(i)->title());
    // The passed-over chapter still takes a place: the first is "Chapter 1", the second is
    // dropped, and the unnamed third at 3000 ms is therefore "Chapter 3", not 2.
    EXPECT_EQ(list, (std::vector<std::pair<uint64_t, QString>>{
                        {0, "Chapter 1"}, {3000, "Chapter 3"}, {4500, "Named"}}));
    // With nothing to tell, the source gives no metadata object at all, not an empty one.
    EXPECT_FALSE(source->metadata()) << "no title, no tags";
}

TEST(MatroskaSource, AnswersTheMuxersQuestions)
{
    auto source = MatroskaSource::open(QString::fromStdString(fixture("mkv_full.mkv")));
    ASSERT_TRUE(source);
    // Video runs at 100000 ticks a second, so one millisecond is 100 ticks; the sound tracks use
    // their sampling rate and text uses milliseconds.
    EXPECT_EQ(source->timescaleForTrack(0), 100000u);
    EXPECT_EQ(source->timescaleForTrack(1), 48000u);
    EXPECT_EQ(source->timescaleForTrack(2), 48000u);
    EXPECT_EQ(source->timescaleForTrack(3), 1000u);

    // The avcC and AudioSpecificConfig as stored.
    const QByteArray avcC = source->magicCookieForTrack(0);
    ASSERT_GE(avcC.size(), 7);
    EXPECT_EQ(avcC[0], 1);
    // The bits of 11 90 read 00010 0011 0010 000: object type 2 (AAC LC), rate index 3 (48 kHz),
    // two channels. Only the start is compared, so further bytes may follow.
    EXPECT_TRUE(source->magicCookieForTrack(1).startsWith("\x11\x90")) << "AAC LC, 48 kHz, stereo";
    // Mono AC-3 at 48 kHz from ffmpeg's encoder at 96 kbit/s.
    const QByteArray ac3 = source->magicCookieForTrack(2);
    ASSERT_EQ(ac3.size(), 48);
    KRAc3Config config;
    ASSERT_TRUE(readAc3ConfigRecord(ac3, &config));
    // In AC-3's codes 0 is 48 kHz, 1 as the channel mode is mono, and 6 as the rate code is 96
    // kbit/s.
    EXPECT_EQ(config, (KRAc3Config{0, 8, 0, 1, 0, 6}));
    EXPECT_TRUE(source->magicCookieForTrack(3).isEmpty());
    // An id the file does not have gets an empty answer, the same as a track without a record.
    EXPECT_TRUE(source->magicCookieForTrack(9).isEmpty());
}

// A file of another kind and a missing file end alike, in a null source.
TEST(MatroskaSource, FailsOnWhatIsNotMatroska)
{
    EXPECT_FALSE(MatroskaSource::open(QString::fromStdString(fixture("mkv_src_video.mp4"))));
    EXPECT_FALSE(MatroskaSource::open(QStringLiteral("/nonexistent/file.mkv")));
}

// What one demux pass delivered. A track that gave no samples has no key in the map, so at()
// throws for it and count() answers 0.
struct Demuxed {
    std::map<uint32_t, std::vector<KRSampleRef>> samples;
    std::vector<float> progress;
};

// Runs one pass and gathers what reaches the sink. The callbacks refer to locals here, so demux
// must make its last call before it returns. The helpers are shared pointers, so a caller that
// keeps its own can read the totals afterwards.
Demuxed demuxAll(MatroskaSource& source, std::vector<std::shared_ptr<MatroskaDemuxHelper>> helpers,
                 int cancelAfter = -1)
{
    Demuxed out;
    int sent = 0;
    MatroskaSource::DemuxSink sink;
    sink.enqueue = [&](const KRSampleRef& s) {
        out.samples[s->trackId].push_back(s);
        ++sent;
    };
    sink.progress = [&](float p) { out.progress.push_back(p); };
    // The count covers all tracks together. The default of -1 never cancels, while 0 would cancel
    // at the first question.
    sink.cancelled = [&] { return cancelAfter >= 0 && sent >= cancelAfter; };
    source.demux(helpers, sink);
    return out;
}

// The samples of each stream are ffprobe's packets of the same stream:
// same bytes in the same (decode) order; video presentation times equal.
TEST(MatroskaSource, DemuxGivesTheFilesPacketsInDecodeOrder)
{
    const std::string path = fixture("mkv_full.mkv");
    auto source = MatroskaSource::open(QString::fromStdString(path));
    ASSERT_TRUE(source);
    std::vector<std::shared_ptr<MatroskaDemuxHelper>> helpers;
    for (uint32_t id : {0u, 1u, 2u, 3u})
        helpers.push_back(std::make_shared<MatroskaDemuxHelper>(id));
    const Demuxed out = demuxAll(*source, helpers);

    const char* streams[] = {"v:0", "a:0", "a:1"};
    // The id doubles as the index into the stream names. Text, track 3, is left out: its samples
    // are rebuilt and get their own check below.
    for (uint32_t id = 0; id < 3; ++id) {
        const auto packets = probePackets(path, streams[id]);
        const auto& samples = out.samples.at(id);
        // Equal counts are asserted before indexing, and the video loop further down relies on
        // them too.
        ASSERT_EQ(samples.size(), packets.size()) << streams[id];
        for (size_t i = 0; i < packets.size(); ++i) {
            // Stops at the first difference, since one lost or extra sample would make all the
            // following ones differ as well.
            ASSERT_EQ(md5Of(*samples[i]), packets[i].md5) << streams[id] << " packet " << i;
            EXPECT_EQ(bool(samples[i]->isSync), packets[i].key) << streams[id] << " packet " << i;
        }
    }
    // Video: the decode time is the sum of the durations before; with the
    // offset it gives ffprobe's presentation time (milliseconds here).
    const auto videoPackets = probePackets(path, "v:0");
    int64_t dts = 0;
    const auto& video = out.samples.at(0);
    for (size_t i = 0; i < video.size(); ++i) {
        // The factor 100 turns milliseconds into the video's ticks. A packet shown at 160 ms, with
        // 4000 ticks decoded before it, needs an offset of 16000 - 4000 = 12000.
        EXPECT_EQ(dts + video[i]->offset, *videoPackets[i].pts * 100) << i;
        dts += int64_t(video[i]->duration);
    }
    EXPECT_EQ(helpers[0]->samplesWritten, video.size());
    EXPECT_LT(helpers[0]->minDisplayOffset, 0) << "B-frames decode after their time";
    // This value is a marker and not a length, so audio durations cannot be summed the way the
    // video ones are above.
    for (const auto& s : out.samples.at(1))
        EXPECT_EQ(s->duration, UINT64_MAX) << "audio takes the track's fixed duration";

    // Text: gap-free timed-text samples, empty between the cues.
    std::vector<std::pair<uint64_t, std::string>> text;
    for (const auto& s : out.samples.at(3)) {
        ASSERT_GE(s->size(), 2u);
        // A text sample starts with its length in two bytes, high byte first, then the UTF-8 text:
        // "First line" begins with 00 0A. The size check above makes both bytes readable.
        const size_t length = size_t(s->data()[0]) << 8 | s->data()[1];
        text.emplace_back(s->duration, std::string(reinterpret_cast<const char*>(s->data()) + 2, length));
    }
    // Summed up, the durations put the cues at 250 to 1000, 1200 to 2100 and 2300 to 2900 ms. The
    // empty samples hold the gaps open, as a sample has no start time of its own. None is added
    // after the last cue.
    EXPECT_EQ(text, (std::vector<std::pair<uint64_t, std::string>>{{250, ""},
                                                                   {750, "First line"},
                                                                   {200, ""},
                                                                   {900, "Second line\nwith two rows"},
                                                                   {200, ""},
                                                                   {600, "Третья строка"}}));

    ASSERT_FALSE(out.progress.empty());
    // The end need not be exactly 100: the last video frame begins at 2960 of 3000 ms, about 98.7
    // percent.
    EXPECT_GE(out.progress.back(), 95.0f);
    EXPECT_LE(out.progress.back(), 100.0f);
}

// Without a duration the progress goes by the position in the file.
TEST(MatroskaSource, ProgressWithoutADuration)
{
    auto source = MatroskaSource::open(QString::fromStdString(fixture("mkvimp_noduration.mka")));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->fileDuration(), 0u);
    const Demuxed out = demuxAll(*source, {std::make_shared<MatroskaDemuxHelper>(0)});
    EXPECT_EQ(out.samples.at(0).size(), probePackets(fixture("mkvimp_noduration.mka"), "a:0").size());
    // Many reports, in rising order, from under 5 to over 90: together these show a steady
    // advance, not a single jump at the end. Equal neighbours are allowed.
    ASSERT_GT(out.progress.size(), 100u);
    EXPECT_TRUE(std::is_sorted(out.progress.begin(), out.progress.end()));
    EXPECT_LT(out.progress.front(), 5.0f);
    EXPECT_GT(out.progress.back(), 90.0f);
    EXPECT_LE(out.progress.back(), 100.0f);
}

// Asks to stop once ten samples have arrived, and expects that not one more is delivered.
TEST(MatroskaSource, CancelledDemuxStopsAtTheNextFrame)
{
    auto source = MatroskaSource::open(QString::fromStdString(fixture("mkv_full.mkv")));
    ASSERT_TRUE(source);
    std::vector<std::shared_ptr<MatroskaDemuxHelper>> helpers = {std::make_shared<MatroskaDemuxHelper>(1),
                                                                 std::make_shared<MatroskaDemuxHelper>(3)};
    const Demuxed out = demuxAll(*source, helpers, 10);
    // Exactly ten from the sound track also means that no text sample was among those counted.
    EXPECT_EQ(out.samples.at(1).size(), 10u);
    // In a full pass the text track does deliver samples; after a cancel, whatever is still held
    // back must not be sent at the end.
    EXPECT_FALSE(out.samples.count(3)) << "the text flush stops too";
}

}  // namespace
