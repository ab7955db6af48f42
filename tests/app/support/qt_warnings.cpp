#include "tests/app/support/qt_warnings.h"

#include <QHash>
#include <gtest/gtest.h>
#include <mutex>

namespace vantrel::apptest {

namespace {

struct Recorder {
    std::mutex lock;
    QStringList recorded;
    // Expected texts and how often each came.
    QHash<QString, int> expected;
    QtMessageHandler previous = nullptr;
};

Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

bool isWarningOrWorse(QtMsgType type)
{
    // QtInfoMsg has the highest number of all, but is no warning.
    return type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Recorder& r = recorder();
    if (isWarningOrWorse(type) && !allowedPlatformWarnings().contains(message)) {
        std::lock_guard guard(r.lock);
        if (auto it = r.expected.find(message); it != r.expected.end()) {
            ++it.value();
        } else {
            QString where;
            if (context.category && qstrcmp(context.category, "default") != 0)
                where += QStringLiteral(" [%1]").arg(QString::fromLatin1(context.category));
            if (context.file)
                where += QStringLiteral(" (%1:%2)").arg(QString::fromUtf8(context.file)).arg(context.line);
            r.recorded.append(message + where);
        }
    }
    if (r.previous)
        r.previous(type, context, message);
}

QStringList takeRecorded()
{
    Recorder& r = recorder();
    std::lock_guard guard(r.lock);
    QStringList taken;
    taken.swap(r.recorded);
    return taken;
}

void failForRecorded()
{
    for (const QString& warning : takeRecorded())
        ADD_FAILURE() << "Qt printed a warning: " << warning.toStdString();
}

class CheckAtTestEnd : public ::testing::EmptyTestEventListener {
public:
    // The fixture has been torn down and destroyed by now; failures added
    // here still belong to the test.
    void OnTestEnd(const ::testing::TestInfo&) override { failForRecorded(); }
    // What is printed after the last test (the application going away).
    void OnTestProgramEnd(const ::testing::UnitTest&) override { failForRecorded(); }
};

}  // namespace

const QStringList& allowedPlatformWarnings()
{
    // The offscreen platform has no window system behind it: it says so when
    // asked for what only a window system gives. Each text is the platform's
    // own, exact.
    static const QStringList texts{
        // Asked by every top-level window that is shown.
        QStringLiteral("This plugin does not support propagateSizeHints()"),
        // Bubbles and popups brought to the front, and faded in.
        QStringLiteral("This plugin does not support raise()"),
        QStringLiteral("This plugin does not support setting window opacity"),
    };
    return texts;
}

void installQtWarningCheck()
{
    static std::once_flag once;
    std::call_once(once, [] {
        recorder().previous = qInstallMessageHandler(handler);
        ::testing::UnitTest::GetInstance()->listeners().Append(new CheckAtTestEnd);
    });
}

QStringList recordedQtWarnings()
{
    Recorder& r = recorder();
    std::lock_guard guard(r.lock);
    return r.recorded;
}

ExpectQtWarning::ExpectQtWarning(const QString& text) : _text(text)
{
    Recorder& r = recorder();
    std::lock_guard guard(r.lock);
    r.expected.insert(_text, 0);
}

ExpectQtWarning::~ExpectQtWarning()
{
    int count = 0;
    {
        Recorder& r = recorder();
        std::lock_guard guard(r.lock);
        count = r.expected.take(_text);
    }
    EXPECT_GT(count, 0) << "expected the warning \"" << _text.toStdString() << "\"";
}

}  // namespace vantrel::apptest
