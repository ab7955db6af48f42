// The window of one document: the track table above, the detail pane of
// the selected track below (the place where panes go), a toolbar, the menus,
// and the document's sheets (saving, import, offset, save and export
// panels, errors), all window-modal. It shows what its VNDocument announces
// and passes the user's commands to it.
#pragma once

#include <QDialog>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>

#include "app/document/VNDocument.h"

class ButtonToolbarItem;
class KRError;
class KRTrack;
class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class VNTrackTableModel;
class VNTrackTableView;
struct VNApplicationActions;

class VNDocumentWindow : public QMainWindow {
    Q_OBJECT

public:
    // `applicationActions` (may be null) are added to the window's menus.
    explicit VNDocumentWindow(VNDocument* document, const VNApplicationActions* applicationActions = nullptr,
                              QWidget* parent = nullptr);
    ~VNDocumentWindow() override;

    VNDocument* document() const { return _document; }
    VNTrackTableView* trackTable() const { return _table; }
    VNTrackTableModel* trackModel() const { return _model; }
    // The view that holds the detail pane, and the pane shown now.
    QWidget* targetView() const { return _targetView; }
    QWidget* detailPane() const { return _pane; }
    // The selected track row, or -1.
    int selectedRow() const;
    void selectRow(int row);

    // The sheet open now (import or metadata search), or null.
    QDialog* importWindow() const { return _importWindow; }
    QDialog* savingSheet() const { return _savingSheet; }
    QProgressBar* saveProgressBar() const { return _saveProgress; }

    // The commands, by what they do (menu items and toolbar items call
    // these).
    QAction* action(VNDocumentAction which) const;
    ButtonToolbarItem* toolbarItem(VNToolbarItem which) const;
    // Enables every command as the document says now.
    void validateCommands();

    // ---- Commands ---------------------------------------------------------------------------
    void showImportSheet(const QList<QUrl>& urls);
    void saveDocument();
    void saveDocumentAs();
    void revertDocumentToSaved();
    void saveAndOptimize();
    void exportSelectedTrack();
    void sendToQueue();
    void sendToExternalApp();
    void addChaptersEvery(int minutes);
    void selectFile();
    void selectMetadataFile();
    void searchMetadata();
    void deleteTrack();
    void showTrackOffsetSheet();
    void iTunesFriendlyTrackGroups();

    // Closes without asking about unsaved changes.
    void closeWithoutAsking();
    // Asks what to do with unsaved changes (save, discard, cancel) and
    // answers whether the window may close.
    bool confirmClose();

    // A save panel set up as the document asks, with the format pop-up and
    // the two 64-bit boxes; `prompt` titles its accept button.
    QFileDialog* makeSavePanel(const QString& prompt);

    // Reloads the table (keeping the selected row when it is still there)
    // and makes the detail pane again.
    void reloadTracks();
    void refreshDetailPane();

signals:
    // The window is going away (closed by the user or by the document).
    void windowClosing(VNDocumentWindow* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildTable();
    void buildSheets();
    void buildActions(const VNApplicationActions* applicationActions);
    void buildToolbar();
    QAction* addCommand(QMenu* menu, VNDocumentAction which, const QString& text, std::function<void()> run);
    void updateTitle();
    void presentError(const KRError& error);
    void onSaveStarted(const QString& label);
    void onSaveEnded(bool success, const KRError& error);
    // Runs a save later, from the event loop, so that the panel that asked
    // for it has gone first.
    void runSave(const QUrl& url, VNSaveOperation operation);
    void routeEditAction(int which);

    VNDocument* _document;
    VNTrackTableModel* _model = nullptr;
    VNTrackTableView* _table = nullptr;
    QSplitter* _splitter = nullptr;
    QWidget* _targetView = nullptr;
    QPointer<QWidget> _pane;
    QPointer<QDialog> _importWindow;

    QDialog* _savingSheet = nullptr;
    QLabel* _saveOperationName = nullptr;
    QProgressBar* _saveProgress = nullptr;
    QPushButton* _cancelSave = nullptr;

    std::map<VNDocumentAction, QAction*> _actions;
    std::map<VNToolbarItem, ButtonToolbarItem*> _toolbarItems;
    QList<QAction*> _chapterIntervals;
    QAction* _undo = nullptr;
    QAction* _redo = nullptr;
    QList<QAction*> _editActions;
    bool _forceClose = false;
};
