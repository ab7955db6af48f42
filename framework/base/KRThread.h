// A named thread: the demux threads of the importers and the converters'
// decoder and encoder threads. Linux keeps only 15 bytes of a thread's name
// (what debuggers and `top -H` show), so the object keeps the whole name
// and the running thread can ask for it.
#pragma once

#include <QString>
#include <functional>
#include <thread>

class KRThread {
public:
    // Starts `entry` on a new thread called `name`.
    KRThread(const QString& name, std::function<void()> entry);
    // Waits for the thread to end; destroyed by the thread itself, lets it
    // run to its end (it needs nothing of the object).
    ~KRThread();
    KRThread(const KRThread&) = delete;
    KRThread& operator=(const KRThread&) = delete;

    const QString& name() const { return _name; }
    // Waits for the thread to end; nothing once it was waited for, or when
    // called from the thread itself.
    void join();

    // The whole name of the calling thread when a KRThread runs it, else empty.
    static QString currentName();

private:
    QString _name;
    std::thread _thread;
};
