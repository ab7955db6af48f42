// The window shown while no document is open. The desktops this program
// runs on have no menu bar of their own without a window, so this one
// carries the application's menus (open, queue, preferences, help, quit)
// and takes dropped files, which open as documents. It is no document.
#pragma once

#include <QMainWindow>

class VNAppDelegate;

class VNStartWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit VNStartWindow(VNAppDelegate* delegate, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    VNAppDelegate* _delegate;
};
