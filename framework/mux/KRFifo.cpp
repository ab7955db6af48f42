#include "framework/mux/KRFifo.h"

#include <algorithm>

namespace {

// How often a producer waiting for room looks whether the queue was
// cancelled. Cancelling frees every slot at once, so this matters only when
// more producers wait than the queue has slots.
constexpr std::chrono::milliseconds kCancelPoll{20};
constexpr std::chrono::milliseconds kConsumerWait{1};

}  // namespace

KRFifo::KRFifo()
    : KRFifo(DefaultCapacity)
{
}

// A capacity of 0 could never take a sample and would block its producer for
// ever; it counts as 1.
KRFifo::KRFifo(uint32_t capacity)
    : _array(new KRSampleRef[std::clamp<uint32_t>(capacity, 1, INT32_MAX)])
    , _size(static_cast<int32_t>(std::clamp<uint32_t>(capacity, 1, INT32_MAX)))
    , _full(_size)
    , _empty(0)
{
}

KRFifo::~KRFifo()
{
    drain();
}

void KRFifo::enqueue(const KRSampleRef& sample)
{
    if (_cancelled.load(std::memory_order_acquire) != 0)
        return;
    KRSampleRef held = sample;
    while (!_full.try_acquire_for(kCancelPoll)) {
        if (_cancelled.load(std::memory_order_acquire) != 0)
            return;
    }
    {
        std::lock_guard<std::mutex> lock(_storeLock);
        // The room may have come from the drain of a cancel: then this
        // producer gives up as well. A cancel sets its flag under this lock,
        // so a store either lands before the flag (and the cancel's drain
        // takes it) or sees it.
        if (_cancelled.load(std::memory_order_acquire) != 0) {
            _full.release();
            return;
        }
        _array[_tail] = std::move(held);
        if (++_tail == _size)
            _tail = 0;
        _count.fetch_add(1, std::memory_order_acq_rel);
    }
    _empty.release();
}

KRSampleRef KRFifo::deque()
{
    KRSampleRef sample;
    {
        std::lock_guard<std::mutex> lock(_takeLock);
        if (_count.load(std::memory_order_acquire) == 0)
            return nullptr;
        sample = std::move(_array[_head]);
        if (++_head == _size)
            _head = 0;
        _count.fetch_sub(1, std::memory_order_acq_rel);
    }
    _full.release();
    return sample;
}

KRSampleRef KRFifo::dequeAndWait()
{
    if (KRSampleRef sample = deque())
        return sample;
    // Signals of stores already taken by deque stay counted, so this often
    // returns at once; the caller simply asks again.
    (void)_empty.try_acquire_for(kConsumerWait);
    return nullptr;
}

int32_t KRFifo::count() const
{
    return _count.load(std::memory_order_acquire);
}

bool KRFifo::isFull() const
{
    return count() >= _size;
}

bool KRFifo::isEmpty() const
{
    return count() == 0;
}

void KRFifo::drain()
{
    while (!isEmpty())
        deque();
}

void KRFifo::cancel()
{
    {
        std::lock_guard<std::mutex> lock(_storeLock);
        _cancelled.fetch_add(1, std::memory_order_acq_rel);
    }
    drain();
}
