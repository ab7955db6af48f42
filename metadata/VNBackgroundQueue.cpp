#include "metadata/VNBackgroundQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class BackgroundQueue {
public:
    void push(std::function<void()> task)
    {
        std::lock_guard guard(_lock);
        _tasks.push_back(std::move(task));
        // A thread for every task no idle thread is there for: tasks queued
        // in a burst, before a woken thread has taken the first, still run
        // side by side.
        if (_tasks.size() > size_t(_idle) && _threads < kBackgroundThreads) {
            ++_threads;
            ++_idle;
            std::thread([this] { work(); }).detach();
        }
        _wake.notify_one();
    }

    bool waitUntilIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock guard(_lock);
        return _done.wait_for(guard, timeout, [this] { return _tasks.empty() && _running == 0; });
    }

private:
    void work()
    {
        std::unique_lock guard(_lock);
        for (;;) {
            _wake.wait(guard, [this] { return !_tasks.empty(); });
            std::function<void()> task = std::move(_tasks.front());
            _tasks.pop_front();
            --_idle;
            ++_running;
            guard.unlock();
            task();
            task = nullptr;  // its captures go before the queue counts it done
            guard.lock();
            --_running;
            ++_idle;
            if (_tasks.empty() && _running == 0)
                _done.notify_all();
        }
    }

    std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _done;
    std::deque<std::function<void()>> _tasks;
    int _threads = 0;
    int _idle = 0;
    int _running = 0;
};

// Never destroyed: its threads wait on it until the process ends.
BackgroundQueue& queue()
{
    static BackgroundQueue* const shared = new BackgroundQueue;
    return *shared;
}

}  // namespace

void dispatchToBackground(std::function<void()> task)
{
    queue().push(std::move(task));
}

bool waitForBackgroundWork(std::chrono::milliseconds timeout)
{
    return queue().waitUntilIdle(timeout);
}
