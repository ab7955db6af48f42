// Every application test program runs inside one QApplication on Qt's
// offscreen platform, with its settings in a folder of its own (never the
// user's), the program's resources as the build puts them beside the
// program, and the Russian interface loaded. Helpers turn the event loop,
// answer dialogs and save screenshots into <build>/screenshots.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <chrono>
#include <functional>

namespace vantrel::apptest {

// Turns the event loop until the condition holds or the time runs out;
// answers the condition's last value.
bool spinUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
void spinFor(std::chrono::milliseconds time);

// Sets (an invalid value: removes) a value of the application's settings.
void setSetting(const QString& key, const QVariant& value);
// Removes every stored value, so the store is as on a first start.
void clearSettings();

// A generated fixture (tests/support/test_support.h) as a file URL, and its
// bytes.
QUrl fixtureUrl(const char* name);
QByteArray fixtureBytes(const char* name);

// Saves a picture of the widget as <build>/screenshots/<name>.png; answers
// the path.
QString saveScreenshot(QWidget* widget, const QString& name);

// The first visible top-level widget of the type (a dialog opened by the
// code under test), or null.
template <typename T>
T* visibleTopLevel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

// Waits for a visible top-level widget of the type.
template <typename T>
T* waitForTopLevel(std::chrono::milliseconds timeout = std::chrono::milliseconds(20000))
{
    T* found = nullptr;
    spinUntil([&] { return (found = visibleTopLevel<T>()) != nullptr; }, timeout);
    return found;
}

// Closes every top-level window left by a test.
void closeAllWindows();

}  // namespace vantrel::apptest
