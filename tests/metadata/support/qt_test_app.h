// Every metadata test program runs inside one QCoreApplication (the network
// manager, the event loops and the deliveries to the main thread need it),
// with Qt's test locations, so settings and caches never touch the user's
// own folders.
#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>

namespace vantrel::test {

// Turns the main thread's event loop until the condition holds or the time
// runs out; answers the condition's last value.
bool spinUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Turns the main thread's event loop for a while.
void spinFor(std::chrono::milliseconds time);

// Sets (or, with an invalid value, removes) one value in the application's
// settings store, as the preferences would.
void setSetting(const QString& key, const QVariant& value);

// Removes every value setSetting stored.
void clearSettings();

// The repository's resources folder.
QString sourceResourcesFolder();

}  // namespace vantrel::test
