// The muxer: the MP4 track each kind of new track becomes, the tracks it
// leaves out or refuses, and the sample loop (pacing, progress, end,
// cancellation, converters), checked through the library and ffprobe.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <cstdlib>
#include <cstring>
#include <map>

#include "tests/framework/file_test_support.h"
#include "framework/model/KRAudioTrack.h"
#include "framework/model/KRChapterTrack.h"
#include "framework/mux/KRFileImporter.h"
#include "framework/base/KRFormats.h"
#include "framework/mux/KRMP4Muxer.h"
#include "framework/model/KRSubtitleTrack.h"
#include "framework/model/KRVideoTrack.h"
#include "support/test_support.h"

namespace {

using vantrel::test::fixture;
using vantrel::test::TempDir;
using vantrel::test::file::probe;

// The payload is `size` zero bytes. The vector is a temporary that dies at the end of the
// statement, so the sample needs its own copy of the bytes. `duration` and `offset` are in units
// of the track's time scale.
KRSampleRef makeSample(uint32_t sourceId, uint64_t duration, size_t size = 16, int64_t offset = 0)
{
    KRSampleRef sample = KRSampleBuffer::copyOf(std::vector<uint8_t>(size).data(), size);
    sample->trackId = sourceId;
    sample->duration = duration;
    sample->offset = offset;
    sample->isSync = 1;
    return sample;
}

// What the importer answers for one source track, and the samples it sends.
struct Source {
    QByteArray cookie;
    // Also what a source id without an entry gets, because the lookups below use `operator[]`,
    // which creates a default `Source`.
    uint32_t timescale = 1000;
    KRFrameSize size;
    std::vector<KRSampleRef> samples;
};

// Hands every sample over when reading starts (each source holds fewer
// samples than a queue takes) and is done at once.
class ListImporter : public KRFileImporter {
public:
    std::map<uint32_t, Source> sources;
    std::vector<KRTrackRef> outputs;
    int started = 0, cancelled = 0, cleanedUp = 0;

    // Collects the tracks that will be read; `startReading` makes queues and sends samples for
    // these and no others.
    void setActiveTrack(const KRTrackRef& track) override { outputs.push_back(track); }
    uint32_t timescaleForTrack(const KRTrack& t) override { return sources[t.sourceId()].timescale; }
    KRFrameSize sizeForTrack(const KRTrack& t) override { return sources[t.sourceId()].size; }
    QByteArray magicCookieForTrack(const KRTrack& t) override { return sources[t.sourceId()].cookie; }
    void startReading() override
    {
        ++started;
        for (const auto& track : outputs) {
            muxer_helper* helper = track->muxerHelper();
            // The queue is made here and not by the test, so a track that was never made active
            // has none.
            helper->sampleQueue = std::make_shared<KRFifo>();
            for (const auto& sample : sources[track->sourceId()].samples) {
                // Converted tracks get their input through the converter and their queue stays
                // empty; the others are fed directly.
                if (helper->converter)
                    helper->converter->addSample(sample);
                else
                    helper->sampleQueue->enqueue(sample);
            }
        }
        // Set only after every sample has been handed over, so a reader that sees it true can
        // trust an empty queue to mean the end.
        _done = true;
    }
    bool done() const override { return _done; }
    // A constant, so a test can compare the whole list of reports with a row of 40s.
    float progress() const override { return 40; }
    void cancelReading() override { ++cancelled; }
    bool cleanUp(MP4FileRef) override
    {
        ++cleanedUp;
        return true;
    }

private:
    bool _done = false;
};

// Gives one sample every `every` calls on the muxer's thread, so that its
// track needs many passes of the loop, and then says it has ended.
class TrickleConverter : public KRConverterProtocol {
public:
    // With `every` 2 a null follows each sample, which ends the track's turn and holds it to one
    // sample per pass. With `every` 1 there is always a next sample, and a pass takes as many as
    // the muxer allows.
    TrickleConverter(uint32_t sourceId, int samples, int every) : _sourceId(sourceId), _left(samples), _every(every) {}
    // Input is dropped: the output depends only on the counters, so the importer needs no samples
    // for a converted track.
    void addSample(KRSampleRef) override {}
    KRSampleRef copyEncodedSample() override
    {
        // The test for `_left` comes first, so calls after the end change nothing. With `every` 2,
        // calls 1 and 3 give null and calls 2 and 4 give a sample.
        if (_left == 0 || ++_calls % _every != 0)
            return nullptr;
        --_left;
        ++_handed;
        return makeSample(_sourceId, 1024);
    }
    void cancel() override { cancelled = true; }
    // True as soon as the last sample is out, without waiting for one more call that returns null.
    bool encoderDone() override { return _left == 0; }
    void setInputDone() override {}
    bool answersMagicCookie() const override { return true; }
    QByteArray magicCookie() override { return QByteArray::fromHex("1190"); }
    // Fails once it has handed out that many samples (0: never).
    bool failed(KRError* error) const override
    {
        // Failure is only reported here; `copyEncodedSample` goes on handing out samples. A test
        // can thus see at which point the muxer asks.
        if (_failAfter == 0 || _handed < _failAfter)
            return false;
        if (error)
            *error = makeFrameworkError(QStringLiteral("Unknown Error."), QStringLiteral("decoding failed"),
                                        KRErrorAudioConverter);
        return true;
    }
    void failAfter(int samples) { _failAfter = samples; }
    bool cancelled = false;

private:
    uint32_t _sourceId;
    int _left;
    int _every;
    int _calls = 0;
    int _handed = 0;
    int _failAfter = 0;
};

// Keeps every reported value. The hook runs inside the report, while the muxer is still in its
// loop, which lets a test cancel from there.
struct Reports : KRMuxerDelegate {
    std::vector<float> progress;
    std::function<void()> onProgress;
    void progressStatus(float percent) override
    {
        progress.push_back(percent);
        if (onProgress)
            onProgress();
    }
};

template <class Kind>
std::shared_ptr<Kind> newTrack(const std::shared_ptr<ListImporter>& importer, uint32_t sourceId,
                               const QString& format)
{
    // Builds a track as the muxer expects it: the source id is the key into the importer's
    // `sources`, the name turns up in error messages, and the helper leads the muxer to the
    // importer.
    auto track = std::make_shared<Kind>();
    track->setSourceId(sourceId);
    track->setFormat(format);
    track->setName(QStringLiteral("track %1").arg(sourceId));
    track->muxerHelper()->importer = importer;
    return track;
}

// A new, empty MP4 file open for writing, closed by the test.
MP4FileRef createFile(const std::string& path)
{
    const char* brands[] = {"mp42", "isom"};
    // The check below is an EXPECT because a function that returns a value cannot use ASSERT; a
    // failed creation is reported, but the function goes on.
    MP4FileRef file = MP4CreateEx(path.c_str(), 0, 1, 1, "mp42", 0, brands, 2);
    EXPECT_NE(file, nullptr);
    MP4SetTimeScale(file, 600);
    return file;
}

// The avcC of the fixture's H.264 track, built from its parameter sets.
QByteArray fixtureAvcRecord()
{
    MP4FileRef source = MP4Read(fixture("file_movie.mp4").c_str());
    EXPECT_NE(source, nullptr);
    uint8_t** sps = nullptr;
    uint32_t* spsSizes = nullptr;
    uint8_t** pps = nullptr;
    uint32_t* ppsSizes = nullptr;
    EXPECT_TRUE(MP4GetTrackH264SeqPictHeaders(source, 1, &sps, &spsSizes, &pps, &ppsSizes));
    QByteArray record;
    // Version 1, then the three bytes after the set's first one, which repeat its profile,
    // compatibility flags and level.
    record.append(char(1)).append(char(sps[0][1])).append(char(sps[0][2])).append(char(sps[0][3]));
    // 0xE1 is 0xE0 with a count of one in the low five bits, the same form `avcRecord` writes.
    record.append(char(0xFF)).append(char(0xE1));
    // Lengths are two bytes, high byte first; the second cast keeps only the low eight bits.
    record.append(char(spsSizes[0] >> 8)).append(char(spsSizes[0]));
    record.append(reinterpret_cast<char*>(sps[0]), spsSizes[0]);
    record.append(char(1)).append(char(ppsSizes[0] >> 8)).append(char(ppsSizes[0]));
    record.append(reinterpret_cast<char*>(pps[0]), ppsSizes[0]);
    // The library returns null-terminated arrays. Each set is released first and then the arrays
    // themselves, as the pointers are read from the arrays.
    for (int i = 0; sps[i]; ++i)
        MP4ReleaseMemory(sps[i]);
    for (int i = 0; pps[i]; ++i)
        MP4ReleaseMemory(pps[i]);
    MP4ReleaseMemory(sps);
    MP4ReleaseMemory(spsSizes);
    MP4ReleaseMemory(pps);
    MP4ReleaseMemory(ppsSizes);
    MP4Close(source, 0);
    return record;
}

// Builds a record from any list of sets, so that tests can vary their number and length. The count
// of sequence sets has five bits, which limits it to 31; the picture sets have a whole byte.
QByteArray avcRecord(const std::vector<QByteArray>& sequence, const std::vector<QByteArray>& picture)
{
    QByteArray record = QByteArray::fromHex("0164001fff");
    record.append(char(0xE0 | sequence.size()));
    for (const QByteArray& set : sequence)
        record.append(char(set.size() >> 8)).append(char(set.size())).append(set);
    record.append(char(picture.size()));
    for (const QByteArray& set : picture)
        record.append(char(set.size() >> 8)).append(char(set.size())).append(set);
    return record;
}

// A missing property is recorded as a failure under its name and gives 0, so the caller's own
// comparison still runs.
uint64_t trackInteger(MP4FileRef file, MP4TrackId id, const char* property)
{
    uint64_t value = 0;
    EXPECT_TRUE(MP4GetTrackIntegerProperty(file, id, property, &value)) << property;
    return value;
}

// Six fields of eight bytes each, 48 in all. Every value sits in the first byte of its field, so
// the sixth is at offset 40, and the other bytes stay zero.
QByteArray ac3Record(uint8_t fscod, uint8_t bsid, uint8_t bsmod, uint8_t acmod, uint8_t lfeon, uint8_t rate)
{
    QByteArray record(48, '\0');
    const uint8_t values[] = {fscod, bsid, bsmod, acmod, lfeon, rate};
    for (int i = 0; i < 6; ++i)
        record[8 * i] = char(values[i]);
    return record;
}

TEST(Muxer, EveryKindOfTrackBecomesTheMP4TrackFfprobeKnows)
{
    TempDir dir;
    const std::string path = dir.file("kinds.mp4");
    MP4FileRef file = createFile(path);
    auto importer = std::make_shared<ListImporter>();
    KRMP4Muxer muxer;

    struct Row {
        std::shared_ptr<KRTrack> track;
        QByteArray cookie;
        uint32_t timescale;
        const char* codec;  // ffprobe's codec_name
    };
    auto video = [&](uint32_t id, const QString& format) {
        auto track = newTrack<KRVideoTrack>(importer, id, format);
        track->setWidth(320);
        track->setHeight(240);
        return track;
    };
    // A pointer to the function template's audio version, so the rows can call it like the `video`
    // lambda.
    auto audio = newTrack<KRAudioTrack>;
    auto dts = audio(importer, 6, KRFormatNameDTS);
    std::static_pointer_cast<KRAudioTrack>(dts)->setChannels(6);
    const std::vector<Row> rows = {
        {video(1, KRFormatNameH264), fixtureAvcRecord(), 25000, "h264"},
        {video(2, KRFormatNameMPEG4Visual), {}, 25, "mpeg4"},
        {video(3, KRFormatNamePhotoJPEG), {}, 25, "mjpeg"},
        {audio(importer, 4, KRFormatNameAAC), QByteArray::fromHex("1190"), 48000, "aac"},
        {audio(importer, 5, KRFormatNameAC3), ac3Record(0, 8, 0, 7, 1, 15), 48000, "ac3"},
        {dts, {}, 48000, "dts"},
        // 4096 frames, 16 bits, 2 channels, 44100 Hz.
        {audio(importer, 7, KRFormatNameALAC), QByteArray::fromHex("00001000 00 10 28 0a 0e 02 00ff 00000000 00000000 0000ac44"),
         44100, "alac"},
        {newTrack<KRSubtitleTrack>(importer, 8, KRFormatNameTx3g), {}, 1000, "mov_text"},
        {newTrack<KRSubtitleTrack>(importer, 9, KRFormatNameVobSub), QByteArray(64, '\0'), 90000, "dvd_subtitle"},
        {newTrack<KRClosedCaptionTrack>(importer, 10, KRFormatNameCEA608), {}, 30000, "eia_608"},
        // An eighth of 4 units is none: chunks of one unit instead.
        {audio(importer, 11, KRFormatNameAAC), QByteArray::fromHex("1190"), 4, "aac"},
    };
    for (const Row& row : rows) {
        Source& source = importer->sources[row.track->sourceId()];
        source.cookie = row.cookie;
        source.timescale = row.timescale;
        source.size = {320, 240};
        // One sample of a tenth of a second. Integer division gives 2 units at time scale 25, and
        // 0 at time scale 4.
        source.samples = {makeSample(row.track->sourceId(), row.timescale / 10)};
        muxer.addTrack(row.track);
    }

    KRError error;
    ASSERT_TRUE(muxer.setup(file, &error)) << error.localizedDescription().toStdString();
    muxer.work();
    for (const Row& row : rows) {
        ASSERT_NE(row.track->Id(), 0u) << row.codec;
        EXPECT_EQ(MP4GetTrackTimeScale(file, row.track->Id()), row.timescale) << row.codec;
        // Chunks of an eighth of a second.
        MP4Duration perChunk = 0;
        EXPECT_TRUE(MP4GetTrackDurationPerChunk(file, row.track->Id(), &perChunk));
        // 48000 gives 6000 units and 25 gives 3. For 4 the division gives 0, and the lower limit
        // of 1 applies.
        EXPECT_EQ(perChunk, std::max(row.timescale / 8, 1u)) << row.codec;
        EXPECT_EQ(MP4GetTrackNumberOfSamples(file, row.track->Id()), 1u) << row.codec;
    }
    // The DTS source has no cookie, so the channel count can only come from the track itself.
    EXPECT_EQ(trackInteger(file, dts->Id(), "mdia.minf.stbl.stsd.*.channels"), 6u);
    EXPECT_EQ(importer->started, 1);
    EXPECT_EQ(importer->cleanedUp, 1);
    // Closing completes the file on disk, so it has to happen before ffprobe opens the path.
    ASSERT_TRUE(MP4Close(file, 0));

    const QJsonArray streams = probe(path, {"-show_streams"})["streams"].toArray();
    ASSERT_EQ(streams.size(), qsizetype(rows.size()));
    // Compares by position: the streams must appear in the order in which the tracks were added.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(streams[qsizetype(i)]["codec_name"].toString().toStdString(), rows[i].codec);
}

TEST(Muxer, TracksWithoutAnMP4FormLeaveTheLoopAtOnce)
{
    TempDir dir;
    MP4FileRef file = createFile(dir.file("skipped.mp4"));
    auto importer = std::make_shared<ListImporter>();
    KRMP4Muxer muxer;
    struct Case {
        std::shared_ptr<KRTrack> track;
        QByteArray cookie;
    };
    // The first three have a cookie too short for their format: 5 bytes where an avcC record needs
    // more, 40 of the 48 bytes of an AC-3 record, and 63 of the 64 bytes of a palette. The last
    // two have formats the muxer does not write. All five are left out without failing the setup.
    const std::vector<Case> skipped = {
        {newTrack<KRVideoTrack>(importer, 1, KRFormatNameH264), QByteArray(5, '\1')},
        {newTrack<KRAudioTrack>(importer, 2, KRFormatNameAC3), QByteArray(40, '\0')},
        {newTrack<KRSubtitleTrack>(importer, 3, KRFormatNameVobSub), QByteArray(63, '\0')},
        {newTrack<KRAudioTrack>(importer, 4, KRFormatNameVorbis), QByteArray(30, '\0')},
        {newTrack<KRVideoTrack>(importer, 5, KRFormatNameMPEG2), {}},
    };
    for (const Case& c : skipped) {
        // Each left-out track still has a sample to offer. If one stayed active, its data would
        // end up in the file and the counts below would differ.
        importer->sources[c.track->sourceId()] = {c.cookie, 1000, {}, {makeSample(c.track->sourceId(), 10)}};
        muxer.addTrack(c.track);
    }
    // A chapter track is never muxed: it writes itself.
    muxer.addTrack(std::make_shared<KRChapterTrack>());
    auto aac = newTrack<KRAudioTrack>(importer, 6, KRFormatNameAAC);
    importer->sources[6] = {QByteArray::fromHex("1190"), 48000, {}, {makeSample(6, 1024), makeSample(6, 1024)}};
    muxer.addTrack(aac);

    KRError error;
    EXPECT_TRUE(muxer.setup(file, &error));
    for (const Case& c : skipped)
        EXPECT_EQ(c.track->Id(), 0u);
    ASSERT_EQ(muxer.activeTracks(), std::vector<KRTrackRef>{aac});
    muxer.work();  // ends: nothing waits for the left-out tracks
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, aac->Id()), 2u);
    EXPECT_EQ(MP4GetNumberOfTracks(file, nullptr, 0), 1u);
    MP4Close(file, 0);
}

// With no active track the setup still succeeds, here with a null error pointer, and `work` must
// return instead of waiting for a track to end.
TEST(Muxer, OnlyAChapterTrackIsNothingToDo)
{
    TempDir dir;
    MP4FileRef file = createFile(dir.file("chapters.mp4"));
    KRMP4Muxer muxer;
    muxer.addTrack(std::make_shared<KRChapterTrack>());
    EXPECT_TRUE(muxer.setup(file, nullptr));
    EXPECT_TRUE(muxer.activeTracks().empty());
    muxer.work();
    MP4Close(file, 0);
}

TEST(Muxer, ParameterSetsOfTheAvcRecordAreAddedInOrderWhateverTheirLength)
{
    TempDir dir;
    MP4FileRef file = createFile(dir.file("avc.mp4"));
    auto importer = std::make_shared<ListImporter>();
    KRMP4Muxer muxer;
    // A set longer than 255 bytes has a two-byte length (0x01 0x2C).
    const QByteArray long1(300, '\x67');
    const QByteArray short2 = QByteArray::fromHex("6742c01e");
    const QByteArray pps = QByteArray::fromHex("68ce3c80");
    auto track = newTrack<KRVideoTrack>(importer, 1, KRFormatNameH264);
    importer->sources[1] = {avcRecord({long1, short2}, {pps}), 25000, {640, 360}, {}};
    muxer.addTrack(track);
    ASSERT_TRUE(muxer.setup(file, nullptr));

    uint8_t** sps = nullptr;
    uint32_t* spsSizes = nullptr;
    uint8_t** ppsOut = nullptr;
    uint32_t* ppsSizes = nullptr;
    ASSERT_TRUE(MP4GetTrackH264SeqPictHeaders(file, track->Id(), &sps, &spsSizes, &ppsOut, &ppsSizes));
    std::vector<QByteArray> seenSps, seenPps;
    // The size arrays end with a zero entry, which stops the loops; the arrays of sets end with a
    // null pointer, which the release loops below use.
    for (int i = 0; spsSizes[i]; ++i)
        seenSps.emplace_back(reinterpret_cast<char*>(sps[i]), int(spsSizes[i]));
    for (int i = 0; ppsSizes[i]; ++i)
        seenPps.emplace_back(reinterpret_cast<char*>(ppsOut[i]), int(ppsSizes[i]));
    EXPECT_EQ(seenSps, (std::vector<QByteArray>{long1, short2}));
    EXPECT_EQ(seenPps, std::vector<QByteArray>{pps});
    for (int i = 0; sps[i]; ++i)
        MP4ReleaseMemory(sps[i]);
    for (int i = 0; ppsOut[i]; ++i)
        MP4ReleaseMemory(ppsOut[i]);
    MP4ReleaseMemory(sps);
    MP4ReleaseMemory(spsSizes);
    MP4ReleaseMemory(ppsOut);
    MP4ReleaseMemory(ppsSizes);
    // The track was given no width or height, so 640 by 360 must have come from the importer's
    // `sizeForTrack`.
    EXPECT_EQ(MP4GetTrackVideoWidth(file, track->Id()), 640);
    EXPECT_EQ(MP4GetTrackVideoHeight(file, track->Id()), 360);
    MP4Close(file, 0);
}

TEST(Muxer, RefusedTracksFailTheSetupWithTheirReason)
{
    // This record has 19 bytes: 5 of header, the sequence set count, a length of 2 and the set's 4
    // bytes, then the picture set count, another length and 4 more bytes. The cuts below follow
    // from these positions.
    const QByteArray good = avcRecord({QByteArray::fromHex("6742c01e")}, {QByteArray::fromHex("68ce3c80")});
    struct Case {
        const char* what;
        QByteArray cookie;
        uint32_t timescale;
        const char* reason;  // in the recovery suggestion
    };
    // A record of 6 bytes or more that breaks off is an error, unlike the 5-byte one above that
    // merely leaves its track out. `left(8)` ends after the first length, `left(12)` just before
    // the picture set count, and the cut by 2 leaves half of the picture set.
    const Case cases[] = {
        {"no time scale", good, 0, "no time scale"},
        {"no sequence set count", QByteArray::fromHex("0164001fffe0"), 25000, "damaged"},
        {"sequence set past the end", good.left(8), 25000, "damaged"},
        {"no picture set count", good.left(12), 25000, "damaged"},
        {"picture set past the end", good.left(good.size() - 2), 25000, "damaged"},
        {"two sequence sets claimed, one given", [&] {
             QByteArray r = good;
             // With two sets claimed, the bytes 01 00 after the first set, really the picture set
             // count and half a length, are read as a length of 256. Only 5 bytes follow, so the
             // record is refused.
             r[5] = char(0xE2);
             return r;
         }(), 25000, "damaged"},
    };
    // Every case gets a new file, importer and muxer, so nothing made for one refused track can
    // affect the next.
    for (const Case& c : cases) {
        TempDir dir;
        MP4FileRef file = createFile(dir.file("refused.mp4"));
        auto importer = std::make_shared<ListImporter>();
        KRMP4Muxer muxer;
        auto refused = newTrack<KRVideoTrack>(importer, 1, KRFormatNameH264);
        auto kept = newTrack<KRAudioTrack>(importer, 2, KRFormatNameAAC);
        importer->sources[1] = {c.cookie, c.timescale, {320, 240}, {}};
        importer->sources[2] = {QByteArray::fromHex("1190"), 48000, {}, {}};
        muxer.addTrack(refused);
        muxer.addTrack(kept);
        KRError error;
        EXPECT_FALSE(muxer.setup(file, &error)) << c.what;
        EXPECT_EQ(error.code(), KRErrorTrackWrite) << c.what;
        EXPECT_TRUE(error.localizedRecoverySuggestion().contains(c.reason)) << c.what;
        // The message has to name the track, using the name `newTrack` gave it, so that a user can
        // tell which one was refused.
        EXPECT_TRUE(error.localizedRecoverySuggestion().contains("track 1")) << c.what;
        EXPECT_EQ(refused->Id(), 0u) << c.what;
        // The other tracks are still made, for the caller to take out.
        EXPECT_NE(kept->Id(), 0u) << c.what;
        MP4Close(file, 0);
    }
}

TEST(Muxer, ACreationTheLibraryRefusesFailsTheSetup)
{
    // A file open only for reading takes no new track.
    MP4FileRef file = MP4Read(fixture("file_movie.mp4").c_str());
    ASSERT_NE(file, nullptr);
    auto importer = std::make_shared<ListImporter>();
    KRMP4Muxer muxer;
    auto track = newTrack<KRAudioTrack>(importer, 1, KRFormatNameAC3);
    // The record is complete, so it is the library that refuses, not the muxer's own check of the
    // cookie. The setup must turn that into an error that names the format.
    importer->sources[1] = {ac3Record(0, 8, 0, 2, 0, 10), 48000, {}, {}};
    muxer.addTrack(track);
    KRError error;
    EXPECT_FALSE(muxer.setup(file, &error));
    EXPECT_EQ(error.code(), KRErrorTrackWrite);
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains("did not take the AC-3 track"));
    MP4Close(file, 0);
}

TEST(Muxer, VobSubPalettesAreStoredAsLimitedRangeYCrCb)
{
    TempDir dir;
    MP4FileRef file = createFile(dir.file("palette.mp4"));
    auto importer = std::make_shared<ListImporter>();
    KRMP4Muxer muxer;
    auto track = newTrack<KRSubtitleTrack>(importer, 1, KRFormatNameVobSub);
    // Sixteen colours of four bytes. In limited range white has a luma of 235 (0xEB) and black one
    // of 16 (0x10), and both have neutral chroma of 0x80. Hence the expected bytes 00 eb 80 80 and
    // 00 10 80 80.
    QByteArray palette(64, '\0');
    palette[0] = char(0xFF), palette[1] = char(0xFF), palette[2] = char(0xFF);  // white
    importer->sources[1] = {palette, 90000, {}, {}};
    muxer.addTrack(track);
    ASSERT_TRUE(muxer.setup(file, nullptr));
    uint8_t* config = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(MP4GetTrackESConfiguration(file, track->Id(), &config, &size));
    ASSERT_EQ(size, 64u);
    EXPECT_EQ(vantrel::test::hex(config, 8), "00eb808000108080");  // white, then black
    MP4ReleaseMemory(config);
    MP4Close(file, 0);
}

TEST(Muxer, TimedTextTracksSitUnderTheVideo)
{
    struct Case {
        bool withVideo, placement, someForced, allForced;
        uint64_t width, boxHeight, fontSize, displayFlags;
        uint32_t translation;  // whole pixels of the matrix' vertical move, 0 for none
    };
    // The box is 15% of the picture's height and the font 5%: 1080 gives 162 and 54. The box then
    // moves down by the rest, 1080 - 162 = 918. Without a video the numbers fit a 640 by 480
    // picture: 72, 24 and 408. With vertical placement the box covers the whole height and does
    // not move.
    const Case cases[] = {
        {true, false, false, false, 1920, 162, 54, 0, 918},
        {false, false, false, false, 640, 72, 24, 0, 408},
        {true, true, false, true, 1920, 1080, 54, 0xE0000000, 0},
        {false, false, true, true, 640, 72, 24, 0x40000000, 408},
    };
    for (const Case& c : cases) {
        TempDir dir;
        MP4FileRef file = createFile(dir.file("text.mp4"));
        auto importer = std::make_shared<ListImporter>();
        KRMP4Muxer muxer;
        auto text = newTrack<KRSubtitleTrack>(importer, 2, KRFormatNameTx3g);
        text->setVerticalPlacement(c.placement);
        text->setSomeSamplesAreForced(c.someForced);
        text->setAllSamplesAreForced(c.allForced);
        importer->sources[2] = {{}, 1000, {}, {}};
        muxer.addTrack(text);
        // The video is added after the text on purpose: the text's size must come from a search
        // through all the tracks, not just those added earlier.
        if (c.withVideo) {
            auto video = newTrack<KRVideoTrack>(importer, 1, KRFormatNameMPEG4Visual);
            video->setTrackWidth(1920);
            video->setTrackHeight(1080);
            importer->sources[1] = {{}, 25, {}, {}};
            muxer.addTrack(video);
        }
        ASSERT_TRUE(muxer.setup(file, nullptr));
        const MP4TrackId id = text->Id();
        EXPECT_EQ(trackInteger(file, id, "mdia.minf.stbl.stsd.tx3g.defTextBoxRight"), c.width);
        EXPECT_EQ(trackInteger(file, id, "mdia.minf.stbl.stsd.tx3g.defTextBoxBottom"), c.boxHeight);
        EXPECT_EQ(trackInteger(file, id, "mdia.minf.stbl.stsd.tx3g.fontSize"), c.fontSize);
        // Forcing all samples also sets the flag for some: with vertical placement the sum is
        // 0xE0000000, while some forced samples alone give 0x40000000.
        EXPECT_EQ(trackInteger(file, id, "mdia.minf.stbl.stsd.tx3g.displayFlags"), c.displayFlags);
        EXPECT_EQ(trackInteger(file, id, "tkhd.alternate_group"), 2u);
        // The setup also writes the size back to the track object, not only into the file.
        EXPECT_EQ(text->trackWidth(), float(c.width));
        EXPECT_EQ(text->trackHeight(), float(c.boxHeight));
        uint8_t* matrix = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(MP4GetTrackBytesProperty(file, id, "tkhd.matrix", &matrix, &size));
        ASSERT_EQ(size, 36u);
        // The matrix is nine 32-bit big-endian numbers, 36 bytes, and the vertical move is the
        // eighth, at offset 28. It is 16.16 fixed point, so 918 pixels are stored as 0x03960000
        // and the shift by 16 gives 918 again.
        const uint32_t ty = uint32_t(matrix[28]) << 24 | uint32_t(matrix[29]) << 16 | uint32_t(matrix[30]) << 8 |
                            matrix[31];
        EXPECT_EQ(ty >> 16, c.translation);
        MP4ReleaseMemory(matrix);
        MP4Close(file, 0);
    }
}

TEST(Muxer, ATrackThatNeedsAConverterWithoutOneFailsTheSetup)
{
    TempDir dir;
    MP4FileRef file = createFile(dir.file("noconverter.mp4"));
    // The maker is static and shared by every muxer in the process, so the test clears it instead
    // of relying on what ran before.
    KRMP4Muxer::setConverterMaker(nullptr);
    auto importer = std::make_shared<ListImporter>();
    KRMP4Muxer muxer;
    auto track = newTrack<KRAudioTrack>(importer, 1, KRFormatNameAAC);
    track->setSourceFormat(KRFormatNameVorbis);
    track->setNeedConversion(true);
    importer->sources[1] = {{}, 48000, {}, {}};
    muxer.addTrack(track);
    KRError error;
    EXPECT_FALSE(muxer.setup(file, &error));
    EXPECT_EQ(error.code(), KRErrorAudioConverter);
    // The message must name the source format, the one that needs converting, and not the AAC the
    // track would become.
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains("Vorbis"));
    MP4Close(file, 0);
}

// A track whose samples come slowly beside one that ends at once: the loop
// runs until the slow one has ended, reports progress every 200 passes
// from the first on, and writes the converter's configuration afterwards.
TEST(Muxer, TheLoopRunsUntilEveryTrackHasEnded)
{
    TempDir dir;
    MP4FileRef file = createFile(dir.file("loop.mp4"));
    auto converter = std::make_shared<TrickleConverter>(1, 420, 2);
    // The lambda holds the local `converter` by reference and is stored in a static, so the maker
    // has to be cleared before this test returns.
    KRMP4Muxer::setConverterMaker([&](KRTrack&, KRError*) { return converter; });
    auto importer = std::make_shared<ListImporter>();
    Reports reports;
    KRMP4Muxer muxer(&reports);
    auto slow = newTrack<KRAudioTrack>(importer, 1, KRFormatNameAAC);
    slow->setNeedConversion(true);
    slow->setSourceFormat(KRFormatNameFLAC);
    auto quick = newTrack<KRAudioTrack>(importer, 2, KRFormatNameAAC);
    importer->sources[1] = {{}, 44100, {}, {}};
    // The quick track is finished in the first pass. The loop then has to drop it and go on with
    // the slow one alone.
    importer->sources[2] = {QByteArray::fromHex("1210"), 44100, {}, {makeSample(2, 1024)}};
    muxer.addTrack(slow);
    muxer.addTrack(quick);
    ASSERT_TRUE(muxer.setup(file, nullptr));
    muxer.work();
    KRMP4Muxer::setConverterMaker(nullptr);

    // One sample per pass: 420 passes, so reports after passes 0, 200, 400.
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, slow->Id()), 420u);
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, quick->Id()), 1u);
    EXPECT_EQ(reports.progress, (std::vector<float>{40, 40, 40}));
    MP4Duration perChunk = 0;
    MP4GetTrackDurationPerChunk(file, slow->Id(), &perChunk);
    // 44100 / 8 is 5512.5, cut to a whole number.
    EXPECT_EQ(perChunk, 5512u);
    uint8_t* config = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(MP4GetTrackESConfiguration(file, slow->Id(), &config, &size));
    // The importer's cookie for this track is empty, so these bytes can only come from the
    // converter.
    EXPECT_EQ(vantrel::test::hex(config, size), "1190");
    MP4ReleaseMemory(config);
    // A loop that ends by itself cleans the importer up and does not cancel it; the cancelled runs
    // in the next test do the opposite.
    EXPECT_EQ(importer->cleanedUp, 1);
    EXPECT_EQ(importer->cancelled, 0);
    MP4Close(file, 0);
}

TEST(Muxer, ACancelOrAFailedWriteEndsTheLoopAndCancelsTheImporters)
{
    // Both ways of stopping must leave the same state behind, so one body checks them in turn.
    for (const bool failWrite : {false, true}) {
        TempDir dir;
        MP4FileRef file = createFile(dir.file("cancel.mp4"));
        // Far more samples than one pass takes, so the loop cannot reach the natural end before it
        // is stopped.
        auto converter = std::make_shared<TrickleConverter>(1, 100000, 1);
        KRMP4Muxer::setConverterMaker([&](KRTrack&, KRError*) { return converter; });
        auto importer = std::make_shared<ListImporter>();
        Reports reports;
        KRMP4Muxer muxer(&reports);
        auto endless = newTrack<KRAudioTrack>(importer, 1, KRFormatNameAAC);
        endless->setNeedConversion(true);
        importer->sources[1] = {{}, 48000, {}, {}};
        muxer.addTrack(endless);
        if (failWrite) {
            // A rendering offset the composition table cannot hold.
            auto bad = newTrack<KRAudioTrack>(importer, 2, KRFormatNameAAC);
            // The file's composition offsets have 32 bits, so an offset of 2 to the 40th cannot be
            // stored and the library refuses the sample.
            importer->sources[2] = {{}, 48000, {}, {makeSample(2, 1024, 16, int64_t(1) << 40)}};
            muxer.addTrack(bad);
        } else {
            // The first report comes after the first pass, so the cancel takes effect before a
            // second one.
            reports.onProgress = [&] { muxer.cancel(); };
        }
        ASSERT_TRUE(muxer.setup(file, nullptr));
        muxer.work();
        KRMP4Muxer::setConverterMaker(nullptr);
        EXPECT_TRUE(muxer.isCancelled());
        // A pass takes at most 200 samples from one track. Staying within that shows that the loop
        // did not start another pass.
        EXPECT_LE(MP4GetTrackNumberOfSamples(file, endless->Id()), 200u) << failWrite;
        EXPECT_EQ(importer->cancelled, 1);
        EXPECT_EQ(importer->cleanedUp, 0);
        // The converted track still gets its configuration.
        uint8_t* config = nullptr;
        // The configuration is known only to the converter and is written after the loop, so a
        // loop stopped early must still reach that step.
        uint32_t size = 0;
        EXPECT_TRUE(MP4GetTrackESConfiguration(file, endless->Id(), &config, &size));
        MP4ReleaseMemory(config);
        MP4Close(file, 0);
    }
}

// A converter that cannot go on stops the loop as a failed write does, and
// the muxer gives its error as the reason: the save must not keep a track
// that ended early as if it were whole.
TEST(Muxer, AFailedConverterEndsTheLoopWithItsError)
{
    TempDir dir;
    MP4FileRef file = createFile(dir.file("failed.mp4"));
    auto converter = std::make_shared<TrickleConverter>(1, 100000, 1);
    // The failure begins inside the first pass, at sample 150. The converter keeps giving samples,
    // so the pass still runs to its limit of 200 before the muxer acts on the error.
    converter->failAfter(150);
    KRMP4Muxer::setConverterMaker([&](KRTrack&, KRError*) { return converter; });
    auto importer = std::make_shared<ListImporter>();
    KRMP4Muxer muxer;
    auto track = newTrack<KRAudioTrack>(importer, 1, KRFormatNameAAC);
    track->setNeedConversion(true);
    importer->sources[1] = {{}, 48000, {}, {}};
    muxer.addTrack(track);
    ASSERT_TRUE(muxer.setup(file, nullptr));
    KRError reason;
    // Checked before the loop as well, so that the true answer afterwards can only come from the
    // converter's failure.
    EXPECT_FALSE(muxer.failureReason(&reason)) << "nothing failed yet";
    muxer.work();
    KRMP4Muxer::setConverterMaker(nullptr);
    EXPECT_TRUE(muxer.isCancelled());
    ASSERT_TRUE(muxer.failureReason(&reason));
    // The code is the converter's own, not the one for a failed track write, so the caller learns
    // the real cause.
    EXPECT_EQ(reason.code(), KRErrorAudioConverter);
    EXPECT_EQ(MP4GetTrackNumberOfSamples(file, track->Id()), 200u) << "the pass it failed in, and no more";
    EXPECT_EQ(importer->cancelled, 1);
    MP4Close(file, 0);
}

}  // namespace
