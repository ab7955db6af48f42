#include "framework/base/KRThread.h"

#include <pthread.h>

namespace {

thread_local const QString* currentThreadName = nullptr;

// The system takes at most 15 bytes and a terminating NUL; a name cut in the
// middle of a UTF-8 sequence would show as garbage, so it is cut before it.
QByteArray systemName(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= 15)
        return bytes;
    qsizetype end = 15;
    while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

}  // namespace

KRThread::KRThread(const QString& name, std::function<void()> entry)
    : _name(name)
{
    // The running thread keeps a name of its own: it reaches nothing of
    // this object, which may go before the thread ends (see the destructor).
    _thread = std::thread([name, entry = std::move(entry)] {
        const QByteArray shortName = systemName(name);
        pthread_setname_np(pthread_self(), shortName.constData());
        currentThreadName = &name;
        entry();
        currentThreadName = nullptr;
    });
}

KRThread::~KRThread()
{
    join();
    // Destroyed by its own thread (its entry let go of the last owner), the
    // thread cannot wait for itself; it is let go. That is safe: the thread
    // touches nothing of this object, and it is already running what is left
    // of it, the owner's destruction and the return out of the entry, which
    // must no longer touch the owner. No other thread outlives its object.
    if (_thread.joinable())
        _thread.detach();
}

void KRThread::join()
{
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id())
        _thread.join();
}

QString KRThread::currentName()
{
    return currentThreadName ? *currentThreadName : QString();
}
