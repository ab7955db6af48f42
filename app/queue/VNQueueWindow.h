// The queue window: the list of the queue (files dropped on it or chosen in
// its open panel, rows dragged to reorder it, deleted with undo), the
// Start/Stop button and the status line, the output folder pop-up and the
// options area. The list and every decision live in VNQueueController; the
// window shows them and hands over the user's commands.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "app/common/VNTableView.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class VNQueueController;

// The queue's table: takes files dropped from outside and rows dragged
// within itself, always above a row.
class VNQueueTableView : public VNTableView {
    Q_OBJECT

public:
    explicit VNQueueTableView(VNQueueController* controller, QWidget* parent = nullptr);
    // The row a drop at the point goes above (the row count: the end).
    int dropRowAt(const QPoint& point) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool accepts(QDropEvent* event) const;

    VNQueueController* _controller;
};

// The delegate of its own table: Delete and the Edit menu's delete remove
// the selection as deleteSelection() does.
class VNQueueWindow : public QMainWindow, public VNTableViewDelegate {
    Q_OBJECT

public:
    // Makes this window the one every queue shows (VNQueueController::
    // showWindow()), made on first showing and deleted with its queue.
    static void install();

    // The options area's height.
    static constexpr int kOptionsHeight = 88;
    // The tags of the output folder pop-up's items.
    enum DestinationTag { SourceFolderTag = 0, FolderTag = 10, ChooseTag = 20 };

    explicit VNQueueWindow(VNQueueController* controller, QWidget* parent = nullptr);
    ~VNQueueWindow() override;

    VNQueueController* controller() const { return _controller; }
    VNQueueTableView* tableView() const { return _tableView; }
    QComboBox* destButton() const { return _destButton; }
    QPushButton* startButton() const { return _start; }
    QLabel* countLabel() const { return _countLabel; }
    QGroupBox* optionsBox() const { return _optionsBox; }
    bool optionsStatus() const { return _optionsStatus; }
    QAction* undoAction() const { return _undo; }
    QAction* redoAction() const { return _redo; }

    // The output folder item from the settings (the Movies folder when the
    // stored one is gone).
    void prepareDestPopup();
    // A pop-up item was chosen.
    void destination(int index);
    // The folder panel, as a sheet; answers it (for tests: it is open).
    QFileDialog* chooseDestination();
    void toggleOptions();
    // The open panel, as a sheet.
    QFileDialog* open();
    // Deletes the table's selection, or the clicked row when it is not
    // part of it; the working item stays.
    void deleteSelection(VNTableView* tableView, int clickedRow = -1);
    // The context menu's commands on the clicked row.
    void edit(int clickedRow);
    void showInFinder(int clickedRow);
    // Whether a context-menu command is enabled for the clicked row (-1: none).
    bool validateRemoveSelected(int clickedRow) const;
    bool validateShowInFinder(int clickedRow) const;

    // ---- VNTableViewDelegate ---------------------------------------------------------------------
    bool answersDeleteSelection() const override { return true; }
    void deleteSelectionFromTableView(VNTableView* tableView) override { deleteSelection(tableView); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildInterface();
    void awakeFromNib();
    void windowDidLoad();
    void updateFromController();
    void presentError(const class KRError& error);
    void showContextMenu(const QPoint& point);
    void setFolderItem(const QUrl& folder);

    VNQueueController* _controller;
    VNQueueTableView* _tableView = nullptr;
    QPushButton* _start = nullptr;
    QPushButton* _open = nullptr;
    QPushButton* _optionsButton = nullptr;
    QLabel* _countLabel = nullptr;
    QProgressBar* _progressIndicator = nullptr;
    QGroupBox* _optionsBox = nullptr;
    QCheckBox* _optimizeOption = nullptr;
    QCheckBox* _metadataOption = nullptr;
    QCheckBox* _iTunesGroupsOption = nullptr;
    QCheckBox* _autoStartOption = nullptr;
    QComboBox* _destButton = nullptr;
    QAction* _undo = nullptr;
    QAction* _redo = nullptr;
    QAction* _removeSelected = nullptr;
    bool _optionsStatus = false;
};
