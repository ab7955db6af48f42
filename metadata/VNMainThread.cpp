/*
 * Functions from any thread are appended to a mutex-guarded deque, and a queued call to drain()
 * runs them on the application's thread, oldest first. One queue object serves the whole run, made
 * by whichever of the two public functions is called first while an application exists.
 */
#include "metadata/VNMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <deque>
#include <mutex>

namespace {

class MainThreadQueue : public QObject {
    Q_OBJECT

public:
    static MainThreadQueue* shared(QCoreApplication* application)
    {
        // Made once, on whichever thread asks first, then moved to the main
        // thread; never destroyed (it may be woken until the very end).
        static MainThreadQueue* const queue = [application] {
            auto* made = new MainThreadQueue;
            made->moveToThread(application->thread());
            return made;
        }();
        return queue;
    }

    void push(std::function<void()> function)
    {
        {
            std::lock_guard guard(_lock);
            _waiting.push_back(std::move(function));
        }
        // Posted after the function is stored, so the wake-up finds it. One drain may empty
        // several pushes; the later wake-ups then find nothing and return.
        QMetaObject::invokeMethod(this, "drain", Qt::QueuedConnection);
    }

public slots:
    void drain()
    {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard guard(_lock);
                if (_waiting.empty())
                    return;
                next = std::move(_waiting.front());
                _waiting.pop_front();
            }
            // Runs with the lock released, so the function may itself push more work; this same
            // loop picks that up.
            next();
        }
    }

private:
    std::mutex _lock;
    std::deque<std::function<void()>> _waiting;
};

}  // namespace

void runOnMainThread(std::function<void()> function)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    MainThreadQueue::shared(application)->push(std::move(function));
}

void prepareMainThreadQueue()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        MainThreadQueue::shared(application);
}

#include "VNMainThread.moc"
