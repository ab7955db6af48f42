// A private serial queue: one thread of its own that runs the tasks given
// to it one after the other, in the order they came. The thread starts with
// the first task and is waited for when the queue goes (the tasks left are
// run first), so the owner must first make its running task end.
#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class KRThread;

class VNSerialQueue {
public:
    explicit VNSerialQueue(const QString& label);
    ~VNSerialQueue();
    VNSerialQueue(const VNSerialQueue&) = delete;
    VNSerialQueue& operator=(const VNSerialQueue&) = delete;

    const QString& label() const { return _label; }
    // Queues the task and returns at once.
    void async(std::function<void()> task);
    // Whether a task runs or waits.
    bool isBusy() const;

private:
    void run();

    QString _label;
    mutable std::mutex _lock;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _tasks;
    bool _running = false;
    bool _ending = false;
    std::unique_ptr<KRThread> _thread;
};
