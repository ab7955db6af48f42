#include "framework/KRThread.h"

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
    _thread = std::thread([this, entry = std::move(entry)] {
        const QByteArray shortName = systemName(_name);
        pthread_setname_np(pthread_self(), shortName.constData());
        currentThreadName = &_name;
        entry();
        currentThreadName = nullptr;
    });
}

KRThread::~KRThread()
{
    join();
    // A thread that ends itself cannot wait for itself; it is let go.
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
