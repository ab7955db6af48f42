/*
 * Callers put tasks into a deque under one lock; a thread made on first use takes them out in
 * order and sleeps while there are none.
 */
#include "app/queue/VNSerialQueue.h"

#include "framework/base/KRThread.h"

VNSerialQueue::VNSerialQueue(const QString& label) : _label(label) {}

VNSerialQueue::~VNSerialQueue()
{
    {
        std::lock_guard guard(_lock);
        _ending = true;
    }
    _wake.notify_all();
    _thread.reset();
}

void VNSerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard guard(_lock);
        _tasks.push_back(std::move(task));
        if (!_thread)
            _thread = std::make_unique<KRThread>(_label, [this] { run(); });
    }
    _wake.notify_one();
}

bool VNSerialQueue::isBusy() const
{
    std::lock_guard guard(_lock);
    return _running || !_tasks.empty();
}

void VNSerialQueue::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(_lock);
            _wake.wait(guard, [this] { return _ending || !_tasks.empty(); });
            // The wait ends with an empty deque only once _ending is set, so tasks queued earlier
            // still run.
            if (_tasks.empty())
                return;
            task = std::move(_tasks.front());
            _tasks.pop_front();
            _running = true;
        }
        task();
        // Frees what the task captured outside the lock, before the queue counts as idle.
        task = nullptr;
        std::lock_guard guard(_lock);
        _running = false;
    }
}
