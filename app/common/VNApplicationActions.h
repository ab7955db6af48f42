// The application's own commands, shared by the menus of every window:
// open, quit, the queue and preferences windows, help and the donation page.
// An action whose window does not exist yet is disabled.
#pragma once

class QAction;
class QMenu;
class QMenuBar;

struct VNApplicationActions {
    QAction* openDocument = nullptr;
    QAction* quit = nullptr;
    QAction* showBatchWindow = nullptr;
    QAction* showPrefsWindow = nullptr;
    QAction* help = nullptr;
    QAction* donate = nullptr;
};
