// The keys of window commands as a Linux desktop binds them. Qt's standard
// keys come from the desktop's theme, which may bind nothing for one (Save
// As has no key outside GNOME's and macOS's bindings): the usual key is
// always bound beside the theme's.
#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QWidget;

// QKeySequence::SaveAs and Ctrl+Shift+S.
QList<QKeySequence> saveAsKeys();
// QKeySequence::Close and Ctrl+W.
QList<QKeySequence> closeWindowKeys();

// A command of the window, owned by it, that closes it on those keys and
// on `extra` (Escape for a preferences window) while it is active.
QAction* addCloseWindowShortcut(QWidget* window, const QList<QKeySequence>& extra = {});
