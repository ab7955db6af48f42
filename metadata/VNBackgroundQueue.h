// The global concurrent queue on which the metadata services run their
// background work: a few threads of our own, started as work arrives (at
// most kBackgroundThreads), taking tasks in the order they were queued.
// Built on standard threads and locks, so ThreadSanitizer follows every
// hand-over.
//
// The queue is stopped once, as the program quits: from then on it takes
// no task, the tasks still waiting are dropped unrun, the running ones are
// asked to end through the cancel function they were queued with, and
// every thread is waited for. Nothing of the queue runs after that.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class KRThread;

inline constexpr int kBackgroundThreads = 4;

class VNBackgroundQueue {
public:
    explicit VNBackgroundQueue(int maxThreads = kBackgroundThreads);
    // Stops the queue first.
    ~VNBackgroundQueue();
    VNBackgroundQueue(const VNBackgroundQueue&) = delete;
    VNBackgroundQueue& operator=(const VNBackgroundQueue&) = delete;

    // The queue of the metadata services (never destroyed).
    static VNBackgroundQueue& shared();

    // Queues the task and returns at once; false, the task dropped, once the
    // queue was stopped. `cancel`, when given, is called should the queue
    // be stopped while the task runs, on the thread that stops it; it asks
    // the task to end soon (a cancel flag the task's requests look at).
    bool dispatch(std::function<void()> task, std::function<void()> cancel = {});
    // Waits until no task is queued or running; false when the time ran out.
    bool waitUntilIdle(std::chrono::milliseconds timeout);
    // Stops the queue for good and waits for its threads to end (a task
    // without a cancel function is waited for to its end). Not from a task.
    void stop();
    bool isStopped() const;

private:
    struct Job {
        std::function<void()> task;
        std::function<void()> cancel;
    };
    void work();

    const int _maxThreads;
    mutable std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _done;
    std::deque<Job> _tasks;
    // The cancel functions of the running tasks (empty for a task without one).
    std::list<std::function<void()>> _running;
    std::vector<std::unique_ptr<KRThread>> _threads;
    int _idle = 0;
    bool _stopped = false;
};

// The shared queue's operations, as the services call them.
bool dispatchToBackground(std::function<void()> task, std::function<void()> cancel = {});
// The application's tests call it to know the work has ended.
bool waitForBackgroundWork(std::chrono::milliseconds timeout);
// The program calls it on the main thread as it quits, once its event loop
// has ended (the cancel functions of the interface's tasks are for that
// thread).
void stopBackgroundWork();
