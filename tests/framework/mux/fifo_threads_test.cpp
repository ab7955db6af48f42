// The sample queue between threads: blocking producers, polling consumers,
// cancellation, and a stress run of a million samples through several
// producers and consumers with random cancels.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "framework/mux/KRFifo.h"

namespace {

using namespace std::chrono_literals;

// The sequence number is stored both as the 8-byte payload and as the timestamp, so a test can
// recognise a sample and check its order by the timestamp alone.
KRSampleRef makeSample(uint32_t track, uint64_t sequence)
{
    KRSampleRef sample = KRSampleBuffer::copyOf(&sequence, 8);
    sample->trackId = track;
    sample->timestamp = sequence;
    return sample;
}

// Fails the whole program if a test does not end in time: a hung queue must
// show as a failure, not as a test that never ends.
class Watchdog {
public:
    // The thread starts inside the initializer list and uses the mutex, the condition variable and
    // the flag at once. They must therefore be constructed before `_thread`.
    explicit Watchdog(std::chrono::seconds limit)
        : _thread([this, limit] {
            std::unique_lock<std::mutex> lock(_mutex);
            // The predicate is tested before the first wait, so a destructor that sets the flag
            // before this thread gets here is not missed. The call returns false only when the
            // limit has passed with the flag still unset.
            if (!_done.wait_for(lock, limit, [this] { return _finished; })) {
                std::fprintf(stderr, "KRFifo test hung\n");
                std::abort();
            }
        })
    {
    }
    // The flag changes under the mutex, so the change cannot fall between the thread's test and
    // its sleep. The join then keeps the members alive until the thread has left them.
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _finished = true;
        }
        _done.notify_all();
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _finished = false;
    // Must stay the last member: members are built in the order of declaration, and this one's
    // thread uses all the others.
    std::thread _thread;
};

TEST(KRFifo, HandsSamplesOverInOrder)
{
    KRFifo fifo;
    // The default capacity is 300, so these stores fit exactly. They run on the test's own thread,
    // where a store into a full queue would wait for a take that never comes.
    for (uint64_t i = 0; i < 300; ++i)
        fifo.enqueue(makeSample(1, i));
    EXPECT_TRUE(fifo.isFull());
    EXPECT_EQ(fifo.count(), 300);
    for (uint64_t i = 0; i < 300; ++i) {
        KRSampleRef sample = fifo.deque();
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->timestamp, i);
    }
    EXPECT_TRUE(fifo.isEmpty());
    EXPECT_FALSE(fifo.deque());
    // The signals of the 300 stores are still counted: this returns at once.
    EXPECT_FALSE(fifo.dequeAndWait());
}

TEST(KRFifo, TheQueueHoldsItsOwnReference)
{
    KRFifo fifo(4);
    KRSampleRef sample = makeSample(1, 1);
    fifo.enqueue(sample);
    EXPECT_EQ(sample.use_count(), 2);
    KRSampleRef taken = fifo.deque();
    // The pointers are equal: the queue hands back the very buffer it was given, not a copy.
    EXPECT_EQ(taken, sample);
    EXPECT_EQ(sample.use_count(), 2);  // the queue's reference went to `taken`
    taken.reset();
    fifo.enqueue(sample);
    fifo.drain();
    // After `taken` is reset the count is 1, the second store makes it 2, and the drain must bring
    // it back to 1.
    EXPECT_EQ(sample.use_count(), 1);
    EXPECT_EQ(fifo.count(), 0);
}

// A failed take must not count as freeing a slot. If it did, five of them would let a later
// producer store up to 25 samples in a queue of 20.
TEST(KRFifo, EmptyDequeLeavesTheFreeSlotsAlone)
{
    KRFifo fifo(20);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(fifo.deque());
    // Still exactly 20 free slots: 20 stores fit without blocking and the
    // queue is then full.
    for (uint64_t i = 0; i < 20; ++i)
        fifo.enqueue(makeSample(1, i));
    EXPECT_TRUE(fifo.isFull());
    EXPECT_EQ(fifo.count(), 20);
}

TEST(KRFifo, AFullQueueBlocksItsProducerUntilATake)
{
    Watchdog watchdog(60s);
    KRFifo fifo(20);
    for (uint64_t i = 0; i < 20; ++i)
        fifo.enqueue(makeSample(1, i));
    std::atomic<bool> stored{false};
    std::thread producer([&] {
        fifo.enqueue(makeSample(1, 20));
        stored = true;
    });
    // Gives the producer time to reach the full queue. A thread that starts late leaves `stored`
    // false too, so a slow machine cannot make the next check fail.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(stored.load());
    EXPECT_EQ(fifo.count(), 20);
    KRSampleRef first = fifo.deque();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->timestamp, 0u);
    // Join before counting: the take leaves 19 samples, and only the producer's finished store
    // brings the count back to 20.
    producer.join();
    EXPECT_TRUE(stored.load());
    EXPECT_EQ(fifo.count(), 20);
}

TEST(KRFifo, EnqueueAfterCancelDoesNothing)
{
    KRFifo fifo(2);
    fifo.enqueue(makeSample(1, 0));
    fifo.cancel();
    EXPECT_EQ(fifo.count(), 0);
    KRSampleRef sample = makeSample(1, 1);
    for (int i = 0; i < 5; ++i)  // more than the capacity: it must not block
        fifo.enqueue(sample);
    // Only the local reference is left, so none of the five refused calls kept one.
    EXPECT_EQ(sample.use_count(), 1);
    EXPECT_EQ(fifo.count(), 0);
    EXPECT_FALSE(fifo.deque());
}

TEST(KRFifo, CancelReleasesEverySampleAndWakesABlockedProducer)
{
    Watchdog watchdog(60s);
    KRFifo fifo(20);
    // Weak references show when a buffer is freed without keeping it alive. The strong `sample`
    // ends with each pass, which leaves the queue as the only owner.
    std::vector<std::weak_ptr<KRSampleBuffer>> held;
    for (uint64_t i = 0; i < 20; ++i) {
        KRSampleRef sample = makeSample(1, i);
        held.push_back(sample);
        fifo.enqueue(sample);
    }
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        fifo.enqueue(makeSample(1, 99));
        returned = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load());
    fifo.cancel();
    producer.join();
    for (const auto& weak : held)
        EXPECT_TRUE(weak.expired());
    // The producer woken by the cancel's drain stores nothing either.
    EXPECT_EQ(fifo.count(), 0);
}

// Draining one slot could let only one of the four waiting producers go on, so the cancel has to
// release the others as well. Otherwise the joins would hang until the watchdog ends the program.
TEST(KRFifo, CancelUnblocksMoreProducersThanSlots)
{
    Watchdog watchdog(60s);
    KRFifo fifo(1);
    fifo.enqueue(makeSample(0, 0));
    std::vector<std::thread> producers;
    for (uint32_t p = 1; p <= 4; ++p)
        producers.emplace_back([&fifo, p] { fifo.enqueue(makeSample(p, 0)); });
    std::this_thread::sleep_for(50ms);
    fifo.cancel();
    for (auto& t : producers)
        t.join();
    EXPECT_LE(fifo.count(), 1);
}

TEST(KRFifo, DequeAndWaitReturnsASampleStoredWhileItWaits)
{
    Watchdog watchdog(60s);
    KRFifo fifo(4);
    std::thread producer([&] {
        std::this_thread::sleep_for(5ms);
        fifo.enqueue(makeSample(1, 7));
    });
    KRSampleRef got;
    // `dequeAndWait` can return null before anything is stored, so one call is not enough and the
    // loop asks again.
    while (!got)
        got = fifo.dequeAndWait();
    producer.join();
    EXPECT_EQ(got->timestamp, 7u);
}

// A real capacity of zero would block the first store for good. The queue treats it as one: a
// single store succeeds and fills it.
TEST(KRFifo, ACapacityOfZeroStillTakesOneSample)
{
    KRFifo fifo(0);
    fifo.enqueue(makeSample(1, 1));
    EXPECT_TRUE(fifo.isFull());
    EXPECT_TRUE(fifo.deque());
}

// Each sample knows its producer and sequence number; the ledger records,
// once per sample, whether a consumer took it or it was released untaken
// (by a drain, a refused enqueue or the queue's destruction).
struct Ledger {
    // Atomics can be neither copied nor moved, so the vectors get their full size here and cannot
    // grow later. Their counters start at zero.
    explicit Ledger(uint32_t producers, uint64_t perProducer)
        : perProducer(perProducer)
        , taken(producers * perProducer)
        , released(producers * perProducer)
    {
    }
    // Gives each producer its own block of slots: with 10000 samples per producer, sample 5 of
    // producer 2 has index 20005.
    size_t index(const KRSampleBuffer& s) const { return s.trackId * perProducer + s.timestamp; }
    uint64_t perProducer;
    // Counters rather than flags, so that a second take or release shows as 2 instead of
    // vanishing.
    std::vector<std::atomic<uint8_t>> taken;
    std::vector<std::atomic<uint8_t>> released;
};

// The deleter records the release, whichever thread drops the last reference. It holds the ledger
// by reference, so the ledger must outlive every sample.
KRSampleRef makeTracked(Ledger& ledger, uint32_t producer, uint64_t sequence)
{
    auto* raw = new KRSampleBuffer;
    raw->trackId = producer;
    raw->timestamp = sequence;
    return KRSampleRef(raw, [&ledger](KRSampleBuffer* s) {
        // The index is read from the sample's own fields, so this has to come before the delete.
        ledger.released[ledger.index(*s)].fetch_add(1);
        delete s;
    });
}

struct RoundResult {
    uint64_t taken = 0;
    uint64_t releasedUntaken = 0;
};

RoundResult runRound(std::mt19937& random, uint32_t producers, uint32_t consumers,
                     uint64_t perProducer, bool withCancel)
{
    // Declared outside the inner block so that it outlives the queue, whose destruction may still
    // run deleters that write here.
    Ledger ledger(producers, perProducer);
    std::atomic<uint32_t> producersLeft{producers};
    std::atomic<bool> orderBroken{false};
    {
        const uint32_t capacity = std::uniform_int_distribution<uint32_t>(1, 40)(random);
        KRFifo fifo(capacity);
        std::vector<std::thread> threads;
        for (uint32_t p = 0; p < producers; ++p) {
            threads.emplace_back([&, p] {
                for (uint64_t i = 0; i < perProducer; ++i)
                    fifo.enqueue(makeTracked(ledger, p, i));
                // Counted down only after the last enqueue has returned, so zero means that no
                // further store can come.
                producersLeft.fetch_sub(1);
            });
        }
        for (uint32_t c = 0; c < consumers; ++c) {
            const bool waits = c % 2 == 0;
            threads.emplace_back([&, waits] {
                // One consumer sees each producer's samples in their order.
                std::vector<int64_t> last(producers, -1);
                for (;;) {
                    // Read before the take: if it is already true, nothing can be stored after a
                    // take that finds the queue empty.
                    const bool finished = producersLeft.load() == 0;
                    KRSampleRef s = waits ? fifo.dequeAndWait() : fifo.deque();
                    if (!s) {
                        if (finished && fifo.isEmpty())
                            break;
                        if (!waits)
                            std::this_thread::yield();
                        continue;
                    }
                    // Gaps are fine, because other consumers take the samples between: 4 then 9
                    // passes, 9 then 4 does not. Starting from -1 lets sequence 0 pass.
                    if (static_cast<int64_t>(s->timestamp) <= last[s->trackId])
                        orderBroken = true;
                    last[s->trackId] = static_cast<int64_t>(s->timestamp);
                    ledger.taken[ledger.index(*s)].fetch_add(1);
                }
            });
        }
        if (withCancel) {
            // Drawn on this thread before the canceller starts, since the generator is not made
            // for use by several threads at once.
            const auto delay = std::chrono::microseconds(
                std::uniform_int_distribution<int>(0, 3000)(random));
            threads.emplace_back([&fifo, delay] {
                std::this_thread::sleep_for(delay);
                fifo.cancel();
            });
        }
        for (auto& t : threads)
            t.join();
    }  // the queue's destruction releases what a late producer left in it

    EXPECT_FALSE(orderBroken.load()) << "a consumer saw a producer's samples out of order";
    RoundResult result;
    for (size_t i = 0; i < ledger.taken.size(); ++i) {
        const int taken = ledger.taken[i].load();
        const int released = ledger.released[i].load();
        // Every sample is released exactly once (nothing leaks, nothing is
        // freed twice) and taken at most once.
        EXPECT_EQ(released, 1) << "sample " << i;
        EXPECT_LE(taken, 1) << "sample " << i << " taken twice";
        if (!withCancel)
            EXPECT_EQ(taken, 1) << "sample " << i << " lost without a cancel";
        result.taken += taken;
        result.releasedUntaken += taken == 0 ? 1 : 0;
    }
    return result;
}

TEST(KRFifoStress, AMillionSamplesThroughSeveralThreadsWithRandomCancels)
{
    Watchdog watchdog(500s);
    // A fixed seed repeats the same capacities and cancel delays in each run; the interleaving of
    // the threads still varies.
    std::mt19937 random(20240601);
    const uint32_t producers = 3;
    const uint32_t consumers = 3;
    const uint64_t perProducer = 10000;
    uint64_t total = 0;
    uint64_t cancelled = 0;
    uint64_t takenInCancelled = 0;
    uint64_t dropped = 0;
    // Each round adds 30000 samples, so the loop ends after 34 rounds with 1020000. Rounds 2, 5, 8
    // and so on up to 32 are cancelled, 11 in all.
    for (int round = 0; total < 1000000; ++round) {
        const bool withCancel = round % 3 == 2;
        const RoundResult result = runRound(random, producers, consumers, perProducer, withCancel);
        total += producers * perProducer;
        cancelled += withCancel ? 1 : 0;
        if (!withCancel)
            EXPECT_EQ(result.taken, producers * perProducer);
        else
            takenInCancelled += result.taken;
        dropped += result.releasedUntaken;
        // Stops at the first bad round and names it, instead of repeating the same failure for
        // thousands of samples.
        if (HasFailure())
            FAIL() << "round " << round << (withCancel ? " (cancelled)" : "");
    }
    EXPECT_GE(total, 1000000u);
    EXPECT_GT(cancelled, 0u);
    // The cancels came while samples were flowing.
    EXPECT_GT(takenInCancelled, 0u);
    EXPECT_GT(dropped, 0u);
}

}  // namespace
