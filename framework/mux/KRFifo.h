// The bounded hand-over queue of samples between a producing thread (an
// importer's demux thread, a converter's decoder or encoder) and a consuming
// one (the muxer loop, a converter).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>

#include "framework/mux/KRSampleBuffer.h"

// A ring of sample references with a semaphore of free slots (`_full`) and one
// of stores (`_empty`). A producer blocks while the ring is full; a consumer
// never blocks: `deque` polls and `dequeAndWait` waits at most a millisecond.
// `cancel` empties the queue and makes it refuse further samples, which is how
// a cancelled save unblocks its producers.
//
// The queue is built for one producer and one consumer, but `cancel` and
// `drain` take samples from a third thread while the consumer may still be
// taking. So the storing side and the taking side are each serialised by a
// small mutex of their own, which also makes several producers or several
// consumers safe. The two sides never wait for each other's mutex; the
// blocking is done by the semaphore alone. `cancel` sets its flag under the
// storing side's mutex, so no sample is stored after a cancel has drained.
class KRFifo {
public:
    static constexpr uint32_t DefaultCapacity = 300;

    KRFifo();
    explicit KRFifo(uint32_t capacity);
    // Drains the queue, releasing every sample it still holds.
    ~KRFifo();
    KRFifo(const KRFifo&) = delete;
    KRFifo& operator=(const KRFifo&) = delete;

    // Keeps a reference to the sample and stores it, waiting while the queue
    // is full. Once the queue is cancelled it does nothing: the sample is
    // neither kept nor stored, and a producer still waiting for room gives up.
    void enqueue(const KRSampleRef& sample);
    // The oldest sample (the caller takes over the queue's reference), or null
    // at once when the queue is empty.
    KRSampleRef deque();
    // Like deque; on an empty queue it waits up to 1 ms for a store and then
    // answers null without trying again. Callers loop on it.
    KRSampleRef dequeAndWait();

    int32_t count() const;
    bool isFull() const;
    bool isEmpty() const;

    // Takes and releases samples until the queue is empty.
    void drain();
    // Refuses every later enqueue, then drains. Never undone.
    void cancel();

private:
    std::unique_ptr<KRSampleRef[]> _array;
    int32_t _head = 0;  // next slot to take; written by the taking side only
    int32_t _tail = 0;  // next slot to fill; written by the storing side only
    std::atomic<int32_t> _count{0};
    int32_t _size;
    std::atomic<int32_t> _cancelled{0};
    std::counting_semaphore<> _full;   // free slots
    std::counting_semaphore<> _empty;  // one signal per store
    std::mutex _storeLock;
    std::mutex _takeLock;
};
