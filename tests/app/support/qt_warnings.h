// Every warning Qt prints during an application test is a fault: a message
// handler records each message of QtWarningMsg and above (still printing it
// as before), and at the end of every test those recorded while it ran fail
// it, except the few that the offscreen platform itself prints, allowed by
// their exact text. The handler is installed before the QApplication is
// made, so that what the platform says while starting is seen too.
//
// A test that provokes a line of the program's own log on purpose says so
// with ExpectQtWarning; the line must then come, exactly, or the test fails.
#pragma once

#include <QString>
#include <QStringList>

namespace vantrel::apptest {

// Installs the handler and the end-of-test check (once per program).
void installQtWarningCheck();

// The warnings recorded since the last check, allowed ones left out.
QStringList recordedQtWarnings();

// The exact texts the offscreen platform prints, each with its reason.
const QStringList& allowedPlatformWarnings();

// While it lives, warnings of exactly this text are taken as expected; at
// its end at least one must have come.
class ExpectQtWarning {
public:
    explicit ExpectQtWarning(const QString& text);
    ~ExpectQtWarning();
    ExpectQtWarning(const ExpectQtWarning&) = delete;
    ExpectQtWarning& operator=(const ExpectQtWarning&) = delete;

private:
    QString _text;
};

}  // namespace vantrel::apptest
