/*
 * Asks the session bus services in turn to inhibit sleep, keeps the cookie of the first that
 * agrees, and returns it on destruction. Both calls block the calling thread for up to the
 * timeout.
 */
#include "app/common/VNPowerInhibitor.h"

#include <QDBusMessage>
#include <QDBusReply>

namespace {

// A bus that does not answer must not hold up the save.
constexpr int kCallTimeoutMs = 2000;

struct InhibitService {
    const char* service;
    const char* path;
    const char* interface;
};

// Tried in this order; the first valid reply ends the search.
constexpr InhibitService kServices[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
     "org.freedesktop.PowerManagement.Inhibit"},
};

}  // namespace

VNPowerInhibitor::VNPowerInhibitor(const QString& reason, const QDBusConnection& bus) : _bus(bus)
{
    // _held stays false, so the destructor sends nothing either.
    if (!_bus.isConnected())
        return;
    for (const InhibitService& candidate : kServices) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(candidate.service),
                                                           QString::fromLatin1(candidate.path),
                                                           QString::fromLatin1(candidate.interface),
                                                           QStringLiteral("Inhibit"));
        call << QStringLiteral("Vantrel") << reason;
        const QDBusReply<uint> reply = _bus.call(call, QDBus::Block, kCallTimeoutMs);
        // An error, a timeout or a reply of another type moves on to the next service. If both
        // time out, construction takes about 4 seconds (2 x 2000 ms).
        if (!reply.isValid())
            continue;
        // The cookie means something only to the service that issued it, so its address is kept
        // for UnInhibit.
        _service = QString::fromLatin1(candidate.service);
        _path = QString::fromLatin1(candidate.path);
        _interface = QString::fromLatin1(candidate.interface);
        _cookie = reply.value();
        _held = true;
        return;
    }
}

VNPowerInhibitor::~VNPowerInhibitor()
{
    if (!_held)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(_service, _path, _interface, QStringLiteral("UnInhibit"));
    call << _cookie;
    _bus.call(call, QDBus::Block, kCallTimeoutMs);
}
