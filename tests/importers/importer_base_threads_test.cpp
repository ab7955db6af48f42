// The importer base between its demux thread and the muxer's thread:
// routing one source to several outputs, the end of reading, and
// cancellation while the demux thread waits for room.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <type_traits>
#include <vector>

#include "framework/model/KRAudioTrack.h"
#include "importers/KRFileImporterBase.h"

namespace {

using namespace std::chrono_literals;

// Runs `work` and aborts the program when it does not end in time: a hung
// cancel must show as a failure, not as a test that never ends.
template <typename Work>
void finishesWithin(std::chrono::seconds limit, Work work)
{
    auto finished = std::async(std::launch::async, work);
    if (finished.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "the importer hung\n");
        std::abort();
    }
    finished.get();
}

KRSampleRef makeSample(uint32_t track, uint32_t sequence)
{
    KRSampleRef sample = KRSampleBuffer::copyOf(&sequence, sizeof sequence);
    sample->trackId = track;
    sample->timestamp = sequence;
    return sample;
}

uint32_t sequenceOf(const KRSampleBuffer& sample)
{
    uint32_t value = 0;
    std::memcpy(&value, sample.data(), sizeof value);
    return value;
}

// Sends `count` samples, alternating over the source ids, on its demux thread.
class ScriptedImporter : public KRFileImporterBase {
public:
    ScriptedImporter(KRImporterKey key, std::vector<uint32_t> sources, uint32_t count)
        : KRFileImporterBase(key, QUrl::fromLocalFile("/scripted.src"))
        , _sources(std::move(sources))
        , _count(count)
    {
    }

    void startReading() override
    {
        KRFileImporterBase::startReading();
        startDemuxThread(QStringLiteral("Scripted Demuxer"), [this] {
            threadName = KRThread::currentName();
            for (uint32_t i = 0; i < _count && !isCancelled(); ++i) {
                enqueue(makeSample(_sources[i % _sources.size()], i));
                setProgress(100.0f * float(i + 1) / float(_count));
            }
            setDone(false);
        });
    }

    QString threadName;

private:
    std::vector<uint32_t> _sources;
    uint32_t _count;
};

// What a member of an importer's own saw of the demux thread when it went.
enum class AtGoing { NotYet, ThreadEnded, ThreadRunning };

// Stands for what a demux thread reads of its importer (a source file, a
// parser): when it goes, it notes whether that thread was still running.
class WatchedMember {
public:
    WatchedMember(const std::atomic<bool>& running, std::atomic<AtGoing>& seen) : _running(running), _seen(seen) {}
    ~WatchedMember() { _seen = _running ? AtGoing::ThreadRunning : AtGoing::ThreadEnded; }

    std::vector<uint32_t> delivered;

private:
    const std::atomic<bool>& _running;
    std::atomic<AtGoing>& _seen;
};

// Feeds source 1 until cancelled, using a member of its own after every
// sample, and does nothing about its thread when it goes.
class MemberReadingImporter : public KRFileImporterBase {
public:
    MemberReadingImporter(KRImporterKey key, std::atomic<bool>& running, std::atomic<AtGoing>& seen)
        : KRFileImporterBase(key, QUrl::fromLocalFile("/member.src"))
        , _running(running)
        , _member(running, seen)
    {
    }

    void startReading() override
    {
        KRFileImporterBase::startReading();
        startDemuxThread(QStringLiteral("Member Demuxer"), [this, &running = _running] {
            running = true;
            for (uint32_t i = 0; !isCancelled(); ++i) {
                enqueue(makeSample(1, i));
                _member.delivered.push_back(i);
            }
            running = false;
            setDone();
        });
    }

private:
    std::atomic<bool>& _running;
    WatchedMember _member;
};

// Only the owner makes keys, so none can be made that would leave its
// thread running over its members.
static_assert(!std::is_constructible_v<MemberReadingImporter, std::atomic<bool>&, std::atomic<AtGoing>&>);
static_assert(!std::is_default_constructible_v<KRImporterKey>);

// A converter that works on what it is given in place (as a PCM byte swap
// would) and keeps it; its input holds `capacity` samples and then blocks
// its producer until it is cancelled.
class InPlaceConverter : public KRConverterProtocol {
public:
    explicit InPlaceConverter(uint32_t capacity) : _input(capacity) {}

    void addSample(KRSampleRef sample) override
    {
        if (sample->data())
            sample->data()[0] ^= 0xFF;
        _input.enqueue(sample);
    }
    KRSampleRef copyEncodedSample() override { return _input.deque(); }
    void cancel() override { _input.cancel(); }
    bool encoderDone() override { return _inputDone && _input.isEmpty(); }
    void setInputDone() override { _inputDone = true; }

    bool isFull() const { return _input.isFull(); }

private:
    KRFifo _input;
    bool _inputDone = false;
};

KRTrackRef outputTrack(uint32_t sourceId, std::shared_ptr<KRConverterProtocol> converter = nullptr)
{
    auto track = std::make_shared<KRAudioTrack>();
    track->setSourceId(sourceId);
    track->muxerHelper()->converter = std::move(converter);
    return track;
}

TEST(ImporterBase, EveryOutputOfASourceGetsEachOfItsSamplesInOrderAndConvertersGetTheirOwnCopy)
{
    const auto ownedImporter = KRImporterOwner::make<ScriptedImporter>(std::vector<uint32_t>{1, 2}, 2000);
    ScriptedImporter& importer = *ownedImporter;
    const KRTrackRef plain = outputTrack(1);
    auto converter = std::make_shared<InPlaceConverter>(3000);
    const KRTrackRef converted = outputTrack(1, converter);
    const KRTrackRef other = outputTrack(2);
    importer.setActiveTrack(plain);
    importer.setActiveTrack(converted);
    importer.setActiveTrack(other);

    ASSERT_EQ(importer.outputTracks().size(), 3u);
    ASSERT_EQ(importer.inputTracks().size(), 2u);
    EXPECT_EQ(importer.inputTrackWithTrackID(1), plain);
    EXPECT_EQ(importer.inputTrackWithTrackID(2), other);
    EXPECT_EQ(importer.inputTrackWithTrackID(3), nullptr);

    // More samples than a queue holds: the demux thread waits for this
    // consumer, as it does for the muxer.
    importer.startReading();
    std::vector<uint32_t> plainSeen, otherSeen;
    finishesWithin(30s, [&] {
        for (;;) {
            const bool done = importer.done();
            bool took = false;
            while (KRSampleRef s = plain->muxerHelper()->sampleQueue->deque()) {
                EXPECT_EQ(s->trackId, 1u);
                plainSeen.push_back(sequenceOf(*s));
                took = true;
            }
            while (KRSampleRef s = other->muxerHelper()->sampleQueue->deque()) {
                otherSeen.push_back(sequenceOf(*s));
                took = true;
            }
            if (done && !took)
                break;
            std::this_thread::sleep_for(100us);
        }
    });

    std::vector<uint32_t> convertedSeen;
    while (KRSampleRef s = converter->copyEncodedSample()) {
        s->data()[0] ^= 0xFF;  // undo the converter's own change
        convertedSeen.push_back(sequenceOf(*s));
    }
    std::vector<uint32_t> odd, even;
    for (uint32_t i = 0; i < 2000; ++i)
        (i % 2 ? odd : even).push_back(i);
    // The plain output never sees the converter's change to its copy.
    EXPECT_EQ(plainSeen, even);
    EXPECT_EQ(convertedSeen, even);
    EXPECT_EQ(otherSeen, odd);
    EXPECT_FLOAT_EQ(importer.progress(), 100.0f);
    EXPECT_EQ(importer.threadName, "Scripted Demuxer");
}

TEST(ImporterBase, TheOnlyOutputOfASourceGetsTheSampleItself)
{
    const auto ownedImporter = KRImporterOwner::make<ScriptedImporter>(std::vector<uint32_t>{7}, 0);
    ScriptedImporter& importer = *ownedImporter;
    auto converter = std::make_shared<InPlaceConverter>(10);
    importer.setActiveTrack(outputTrack(7, converter));
    KRSampleRef sample = makeSample(7, 42);
    importer.startReading();
    importer.enqueue(sample);
    EXPECT_EQ(converter->copyEncodedSample(), sample);
    importer.cancelReading();
}

TEST(ImporterBase, CancelReadingLetsGoADemuxThreadWaitingOnAFullQueue)
{
    const auto ownedImporter = KRImporterOwner::make<ScriptedImporter>(std::vector<uint32_t>{1}, 100000);
    ScriptedImporter& importer = *ownedImporter;
    const KRTrackRef track = outputTrack(1);
    importer.setActiveTrack(track);
    importer.startReading();
    while (!track->muxerHelper()->sampleQueue->isFull())
        std::this_thread::sleep_for(1ms);
    finishesWithin(10s, [&] { importer.cancelReading(); });
    EXPECT_TRUE(importer.done());
    EXPECT_TRUE(importer.isCancelled());
    // At most the sample the thread was waiting to store is left.
    EXPECT_LE(track->muxerHelper()->sampleQueue->count(), 1);
}

TEST(ImporterBase, CancelReadingLetsGoADemuxThreadWaitingInsideAConverter)
{
    const auto ownedImporter = KRImporterOwner::make<ScriptedImporter>(std::vector<uint32_t>{1}, 1000);
    ScriptedImporter& importer = *ownedImporter;
    auto converter = std::make_shared<InPlaceConverter>(2);
    importer.setActiveTrack(outputTrack(1, converter));
    importer.startReading();
    while (!converter->isFull())
        std::this_thread::sleep_for(1ms);
    finishesWithin(10s, [&] { importer.cancelReading(); });
    EXPECT_TRUE(importer.done());
}

TEST(ImporterBase, CancelReadingAnswersAtOnceWhenReadingEndedOrNeverBegan)
{
    const auto ownedNever = KRImporterOwner::make<ScriptedImporter>(std::vector<uint32_t>{1}, 10);
    ScriptedImporter& never = *ownedNever;
    never.setActiveTrack(outputTrack(1));
    finishesWithin(5s, [&] { never.cancelReading(); });
    EXPECT_FALSE(never.done());

    const auto ownedFinished = KRImporterOwner::make<ScriptedImporter>(std::vector<uint32_t>{1}, 10);
    ScriptedImporter& finished = *ownedFinished;
    finished.setActiveTrack(outputTrack(1));
    finished.startReading();
    while (!finished.done())
        std::this_thread::sleep_for(1ms);
    // setDone(false) still ended reading; a second cancel answers too.
    finishesWithin(5s, [&] {
        finished.cancelReading();
        finished.cancelReading();
    });
}

TEST(ImporterBase, AnImporterGoingAwayWhileItsThreadWaitsStopsIt)
{
    const KRTrackRef track = outputTrack(1);
    finishesWithin(10s, [&] {
        auto importer = KRImporterOwner::make<ScriptedImporter>(std::vector<uint32_t>{1}, 100000);
        importer->setActiveTrack(track);
        importer->startReading();
        while (!track->muxerHelper()->sampleQueue->isFull())
            std::this_thread::sleep_for(1ms);
        importer.reset();
    });
    // Nothing of the save stays on the track.
    EXPECT_EQ(track->muxerHelper()->sampleQueue, nullptr);
}

TEST(ImporterBase, TheDemuxThreadHasEndedBeforeTheImportersOwnMembersGo)
{
    std::atomic<bool> running{false};
    std::atomic<AtGoing> seen{AtGoing::NotYet};
    const KRTrackRef track = outputTrack(1);
    finishesWithin(10s, [&] {
        std::shared_ptr<KRFileImporterBase> importer = KRImporterOwner::make<MemberReadingImporter>(running, seen);
        importer->setActiveTrack(track);
        importer->startReading();
        // The thread waits for room, between two uses of the member.
        while (!track->muxerHelper()->sampleQueue->isFull())
            std::this_thread::sleep_for(1ms);
        importer.reset();
    });
    EXPECT_EQ(seen.load(), AtGoing::ThreadEnded);
    EXPECT_FALSE(running.load());
}

}  // namespace
