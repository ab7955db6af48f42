/*
 * Joins the desktop's bindings with fixed keys, skipping added keys that are empty or already
 * listed, and puts the close keys on a window as an action.
 */
#include "app/common/VNWindowKeys.h"

#include <QAction>
#include <QWidget>

namespace {

QList<QKeySequence> withKeys(QKeySequence::StandardKey standard, const QList<QKeySequence>& more)
{
    // The theme's keys stay first, which makes the first of them the action's primary shortcut;
    // where Close is Ctrl+W already, it is listed once.
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    for (const QKeySequence& key : more)
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    return keys;
}

}  // namespace

QList<QKeySequence> saveAsKeys()
{
    return withKeys(QKeySequence::SaveAs, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
}

QList<QKeySequence> closeWindowKeys()
{
    return withKeys(QKeySequence::Close, {QKeySequence(Qt::CTRL | Qt::Key_W)});
}

QAction* addCloseWindowShortcut(QWidget* window, const QList<QKeySequence>& extra)
{
    QList<QKeySequence> keys = closeWindowKeys();
    for (const QKeySequence& key : extra)
        if (!key.isEmpty() && !keys.contains(key))
            keys.append(key);
    auto* close = new QAction(window);
    close->setObjectName(QStringLiteral("closeWindow"));
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    // The shortcut works only once the action is added to a widget; being its child is not enough.
    window->addAction(close);
    return close;
}
