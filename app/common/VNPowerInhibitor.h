// Holds off display and system sleep while it lives, through the desktop's
// inhibitor on the session bus (org.freedesktop.ScreenSaver, else
// org.freedesktop.PowerManagement.Inhibit). Without a session bus, or with
// neither service on it, it does nothing. Interface thread only.
#pragma once

#include <QDBusConnection>
#include <QString>

class VNPowerInhibitor {
public:
    explicit VNPowerInhibitor(const QString& reason,
                              const QDBusConnection& bus = QDBusConnection::sessionBus());
    ~VNPowerInhibitor();
    VNPowerInhibitor(const VNPowerInhibitor&) = delete;
    VNPowerInhibitor& operator=(const VNPowerInhibitor&) = delete;

    // Whether a service took the request.
    bool isHeld() const { return _held; }

private:
    QDBusConnection _bus;
    QString _service;
    QString _path;
    QString _interface;
    uint _cookie = 0;
    bool _held = false;
};
