#include "metadata/VNBackgroundQueue.h"

#include "framework/base/KRThread.h"

VNBackgroundQueue::VNBackgroundQueue(int maxThreads) : _maxThreads(maxThreads) {}

VNBackgroundQueue::~VNBackgroundQueue()
{
    stop();
}

VNBackgroundQueue& VNBackgroundQueue::shared()
{
    // Never destroyed: a program that does not stop it (a test) leaves its
    // threads waiting on it until the process ends.
    static VNBackgroundQueue* const queue = new VNBackgroundQueue;
    return *queue;
}

bool VNBackgroundQueue::dispatch(std::function<void()> task, std::function<void()> cancel)
{
    {
        std::lock_guard guard(_lock);
        if (_stopped)
            return false;
        _tasks.push_back({std::move(task), std::move(cancel)});
        // A thread for every task no idle thread is there for: tasks queued
        // in a burst, before a woken thread has taken the first, still run
        // side by side.
        if (_tasks.size() > size_t(_idle) && _threads.size() < size_t(_maxThreads)) {
            ++_idle;
            _threads.push_back(std::make_unique<KRThread>(QStringLiteral("Background Work"), [this] { work(); }));
        }
    }
    _wake.notify_one();
    return true;
}

bool VNBackgroundQueue::waitUntilIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(_lock);
    return _done.wait_for(guard, timeout, [this] { return _tasks.empty() && _running.empty(); });
}

void VNBackgroundQueue::stop()
{
    std::deque<Job> dropped;
    std::vector<std::function<void()>> cancels;
    std::vector<std::unique_ptr<KRThread>> threads;
    {
        std::lock_guard guard(_lock);
        _stopped = true;
        dropped.swap(_tasks);
        for (const auto& cancel : _running)
            if (cancel)
                cancels.push_back(cancel);
        threads.swap(_threads);
    }
    _wake.notify_all();
    // Outside the lock: what the tasks hold may be the last owner of an
    // object whose destruction queues work or cancels.
    dropped.clear();
    for (const auto& cancel : cancels)
        cancel();
    threads.clear();  // waits for each
    _done.notify_all();
}

bool VNBackgroundQueue::isStopped() const
{
    std::lock_guard guard(_lock);
    return _stopped;
}

void VNBackgroundQueue::work()
{
    std::unique_lock guard(_lock);
    for (;;) {
        _wake.wait(guard, [this] { return _stopped || !_tasks.empty(); });
        if (_stopped)
            return;
        Job job = std::move(_tasks.front());
        _tasks.pop_front();
        --_idle;
        const auto running = _running.insert(_running.end(), std::move(job.cancel));
        guard.unlock();
        job.task();
        job.task = nullptr;  // its captures go before the queue counts it done
        // The cancel function's captures go too, outside the lock, before
        // the task stops counting as running.
        guard.lock();
        std::function<void()> cancel = std::move(*running);
        *running = nullptr;
        guard.unlock();
        cancel = nullptr;
        guard.lock();
        _running.erase(running);
        ++_idle;
        if (_tasks.empty() && _running.empty())
            _done.notify_all();
    }
}

bool dispatchToBackground(std::function<void()> task, std::function<void()> cancel)
{
    return VNBackgroundQueue::shared().dispatch(std::move(task), std::move(cancel));
}

bool waitForBackgroundWork(std::chrono::milliseconds timeout)
{
    return VNBackgroundQueue::shared().waitUntilIdle(timeout);
}

void stopBackgroundWork()
{
    VNBackgroundQueue::shared().stop();
}
