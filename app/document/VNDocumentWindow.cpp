/*
 * Builds and runs the window of one document: a track table above a detail pane, with menus, a
 * toolbar and window-modal sheets. Commands go from an action through a method here to the
 * document, which answers with signals the constructor has connected to the table, title, saving
 * sheet and error box. Changes of selection, focus, activation and save state lead to
 * validateCommands(), which enables or disables the commands. The menu and toolbar saves start
 * from the event loop through runSave(); the one made while closing runs directly, because its
 * result decides whether the window may go.
 */
#include "app/document/VNDocumentWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/common/ButtonToolbarItem.h"
#include "app/common/VNApplicationActions.h"
#include "app/common/VNQueueLink.h"
#include "app/common/VNTextValues.h"
#include "app/common/VNWindowKeys.h"
#include "app/document/VNTrackTableModel.h"
#include "app/document/VNTrackTableView.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRTrack.h"

namespace {

// The saving sheet: only its cancel button ends a save, never Escape.
class VNSavingSheet : public QDialog {
public:
    using QDialog::QDialog;
    // QDialog sends both the Escape key and a close from the window manager through reject(), so
    // the empty body keeps the sheet up in both cases. onSaveEnded() takes it down with done(0),
    // which does not pass through here.
    void reject() override {}
};

// The language column's editor: the list of language names.
class VNLanguageDelegate : public QStyledItemDelegate {
public:
    VNLanguageDelegate(const QStringList& languages, QObject* parent)
        : QStyledItemDelegate(parent)
        , _languages(languages)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->addItems(_languages);
        box->setMaxVisibleItems(20);
        return box;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        // findText() gives -1 for a name that is not in the list, and the editor then starts on
        // entry 0 instead of showing a blank box.
        const int at = box->findText(index.data(Qt::EditRole).toString());
        box->setCurrentIndex(at < 0 ? 0 : at);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The model receives the language name itself, not its position in the list, so the order
        // of the names can change without touching the model's side.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList _languages;
};

// The file-format items of the save panel, in the order of their indexes.
QStringList saveFormatNames()
{
    return {VNDocumentWindow::tr("MPEG-4 video (.m4v)"), VNDocumentWindow::tr("MPEG-4 (.mp4)"),
            VNDocumentWindow::tr("MPEG-4 audio (.m4a)")};
}

// Sets the panel's suffix, its filter and the property that chosenUrl() reads later, so the three
// stay in step. For "m4v" the suffix is m4v and the filter reads "M4V files (*.m4v)". An empty
// extension returns early and leaves what an earlier call has set.
void applyExtension(QFileDialog* panel, const QString& extension)
{
    if (extension.isEmpty())
        return;
    panel->setDefaultSuffix(extension);
    panel->setNameFilter(VNDocumentWindow::tr("%1 files (*.%2)").arg(extension.toUpper(), extension));
    panel->setProperty("allowedExtension", extension);
}

// The panel's chosen file, with the extension the panel allows.
QUrl chosenUrl(QFileDialog* panel)
{
    const QList<QUrl> urls = panel->selectedUrls();
    // An empty selection gives an empty URL, which the callers take as nothing to write. Otherwise
    // the extension comes from the property as it stands now, so a format picked while the panel
    // was open counts, not the one it opened with.
    if (urls.isEmpty())
        return QUrl();
    return VNDocument::urlWithExtension(urls.first(), panel->property("allowedExtension").toString());
}

// Finds an option by its object name, which has to match the name given in makeSavePanel(). A box
// that is not found reads as unchecked, so a renamed box would turn its option off without any
// error.
bool boxChecked(QFileDialog* panel, const char* name)
{
    auto* box = panel->findChild<QCheckBox*>(QString::fromLatin1(name));
    return box && box->isChecked();
}

}  // namespace

// The order of the steps matters. The table, the sheets and the actions are built first, because
// the connections below use the save label and the two closing calls need the model, the pane's
// container and the action maps. The saved geometry is restored after the default sizes are set,
// so the defaults stay when nothing has been stored yet.
VNDocumentWindow::VNDocumentWindow(VNDocument* document, const VNApplicationActions* applicationActions,
                                   QWidget* parent)
    : QMainWindow(parent)
    , _document(document)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    setObjectName(QStringLiteral("documentWindow"));
    buildTable();
    buildSheets();
    buildActions(applicationActions);
    buildToolbar();
    resize(860, 600);
    _splitter->setSizes({330, 270});
    // With rememberWindowSize the window keeps its frame and its divider.
    if (KRSettings::standard().integerForKey(QStringLiteral("rememberWindowSize")) != 0) {
        restoreGeometry(KRSettings::standard().value(QStringLiteral("documentSave")).toByteArray());
        _splitter->restoreState(KRSettings::standard().value(QStringLiteral("splitViewSave")).toByteArray());
    }

    connect(_document, &VNDocument::tracksChanged, this, &VNDocumentWindow::reloadTracks);
    connect(_document, &VNDocument::trackDataChanged, this, [this] { _model->refreshData(); });
    connect(_document, &VNDocument::paneRefreshRequested, this, &VNDocumentWindow::refreshDetailPane);
    connect(_document, &VNDocument::editedChanged, this, [this] {
        updateTitle();
        validateCommands();
    });
    connect(_document, &VNDocument::fileURLChanged, this, &VNDocumentWindow::updateTitle);
    connect(_document, &VNDocument::showImportSheetRequested, this, &VNDocumentWindow::showImportSheet);
    connect(_document, &VNDocument::saveStarted, this, &VNDocumentWindow::onSaveStarted);
    connect(_document, &VNDocument::saveLabelChanged, _saveOperationName, &QLabel::setText);
    connect(_document, &VNDocument::saveProgress, this, [this](float percent) {
        // onSaveStarted() leaves the bar in its busy state with the range 0 to 0. The first
        // progress report gives it a real range, and the fraction is cut off, so 42.9 percent
        // shows as 42.
        _saveProgress->setRange(0, 100);
        _saveProgress->setValue(int(percent));
    });
    connect(_document, &VNDocument::saveEnded, this, &VNDocumentWindow::onSaveEnded);
    connect(_document, &VNDocument::errorPresented, this, &VNDocumentWindow::presentError);
    connect(_document, &VNDocument::closeRequested, this, &VNDocumentWindow::closeWithoutAsking);
    // The Edit commands depend on which widget has the focus, and the focus can move without any
    // signal from the document or the table.
    connect(qApp, &QApplication::focusChanged, this, [this] { validateCommands(); });

    updateTitle();
    refreshDetailPane();
    validateCommands();
}

VNDocumentWindow::~VNDocumentWindow() = default;

// ---- Building ----------------------------------------------------------------------------------------

void VNDocumentWindow::buildTable()
{
    _model = new VNTrackTableModel(_document, this);
    _table = new VNTrackTableView;
    _table->setObjectName(QStringLiteral("fileTracksTable"));
    _table->setModel(_model);
    _table->setSelectionBehavior(QAbstractItemView::SelectRows);
    _table->setSelectionMode(QAbstractItemView::SingleSelection);
    _table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::SelectedClicked);
    // The table does not take ownership of a column delegate, so the delegate is given the table
    // as its parent and is deleted with it.
    _table->setItemDelegateForColumn(VNTrackTableModel::TrackLanguage,
                                     new VNLanguageDelegate(_model->languages(), _table));
    _table->verticalHeader()->hide();
    _table->horizontalHeader()->setStretchLastSection(false);
    _table->horizontalHeader()->setSectionResizeMode(VNTrackTableModel::TrackInfo, QHeaderView::Stretch);
    _table->setColumnWidth(VNTrackTableModel::TrackEnabled, 50);
    _table->setColumnWidth(VNTrackTableModel::TrackId, 50);
    _table->setColumnWidth(VNTrackTableModel::TrackName, 180);
    _table->setColumnWidth(VNTrackTableModel::TrackDuration, 100);
    _table->setColumnWidth(VNTrackTableModel::TrackLanguage, 120);
    // Files dropped on the table go to the same document call as files dropped elsewhere on the
    // window in dropEvent(). The handler's result tells the table whether the drop was taken.
    _table->setFileDropHandler([this](const QList<QUrl>& urls) { return _document->performDrop(urls); });
    // This has to come after setModel(), which gives the view a new selection model; a connection
    // made earlier would listen to the wrong object.
    connect(_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        refreshDetailPane();
        validateCommands();
    });

    _targetView = new QWidget;
    _targetView->setObjectName(QStringLiteral("targetView"));
    auto* paneLayout = new QVBoxLayout(_targetView);
    paneLayout->setContentsMargins(0, 0, 0, 0);

    _splitter = new QSplitter(Qt::Vertical);
    _splitter->setObjectName(QStringLiteral("splitView"));
    _splitter->addWidget(_table);
    _splitter->addWidget(_targetView);
    _splitter->setStretchFactor(0, 1);
    _splitter->setStretchFactor(1, 1);
    setCentralWidget(_splitter);
}

// Makes the saving sheet once and keeps it for the life of the window. onSaveStarted() opens it
// and onSaveEnded() closes it, so its label, bar and button carry state from one save to the next
// and are reset by those two methods.
void VNDocumentWindow::buildSheets()
{
    _savingSheet = new VNSavingSheet(this);
    _savingSheet->setObjectName(QStringLiteral("savingWindow"));
    _savingSheet->setWindowModality(Qt::WindowModal);
    _savingSheet->setWindowTitle(tr("Saving"));
    auto* layout = new QVBoxLayout(_savingSheet);
    _saveOperationName = new QLabel;
    _saveOperationName->setObjectName(QStringLiteral("saveOperationName"));
    _saveProgress = new QProgressBar;
    _saveProgress->setObjectName(QStringLiteral("optBar"));
    _saveProgress->setMinimumWidth(320);
    _cancelSave = new QPushButton(tr("Cancel"));
    _cancelSave->setObjectName(QStringLiteral("cancelSave"));
    layout->addWidget(_saveOperationName);
    layout->addWidget(_saveProgress);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(_cancelSave);
    layout->addLayout(buttons);
    connect(_cancelSave, &QPushButton::clicked, this, [this] {
        // The button goes off with the first press, so one save gets one cancel request. The sheet
        // itself stays up until the document reports the end of the save, and onSaveStarted()
        // enables the button again for the next one.
        _cancelSave->setEnabled(false);
        _document->cancelSaveOperation();
    });
}

// Adds a menu item and records it in _actions, the map validateCommands() walks to set the enabled
// state. One command has one entry: a second call with the same value would replace the first
// action, which would then no longer be updated.
QAction* VNDocumentWindow::addCommand(QMenu* menu, VNDocumentAction which, const QString& text,
                                      std::function<void()> run)
{
    QAction* action = menu->addAction(text);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    _actions[which] = action;
    return action;
}

void VNDocumentWindow::buildActions(const VNApplicationActions* app)
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    // The application's own actions are shared and optional, and the pointer to the whole set may
    // be null as well. Adding them to a menu leaves their ownership alone, and they stay out of
    // _actions, so validateCommands() does not change their state.
    if (app && app->openDocument)
        file->addAction(app->openDocument);
    file->addSeparator();
    QAction* closeWindow = file->addAction(tr("&Close"));
    closeWindow->setShortcut(QKeySequence::Close);
    connect(closeWindow, &QAction::triggered, this, &QWidget::close);
    addCommand(file, VNDocumentAction::Save, tr("&Save"), [this] { saveDocument(); })
        ->setShortcut(QKeySequence::Save);
    addCommand(file, VNDocumentAction::SaveAs, tr("Save &As…"), [this] { saveDocumentAs(); })
        ->setShortcuts(saveAsKeys());
    addCommand(file, VNDocumentAction::SaveAndOptimize, tr("Save and &Optimize"), [this] { saveAndOptimize(); });
    addCommand(file, VNDocumentAction::Revert, tr("&Revert to Saved"), [this] { revertDocumentToSaved(); });
    file->addSeparator();
    addCommand(file, VNDocumentAction::Export, tr("&Export…"), [this] { exportSelectedTrack(); });
    addCommand(file, VNDocumentAction::SendToQueue, tr("Send to &Queue"), [this] { sendToQueue(); });
    addCommand(file, VNDocumentAction::SendToExternalApp, tr("Open in &Player"), [this] { sendToExternalApp(); });
    if (app && app->quit) {
        file->addSeparator();
        file->addAction(app->quit);
    }

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    // Undo and redo actions made by the stack follow its state and text by themselves, so they are
    // not entered in _actions.
    _undo = _document->undoStack()->createUndoAction(this, tr("&Undo"));
    _undo->setShortcut(QKeySequence::Undo);
    _redo = _document->undoStack()->createRedoAction(this, tr("&Redo"));
    _redo->setShortcut(QKeySequence::Redo);
    edit->addAction(_undo);
    edit->addAction(_redo);
    edit->addSeparator();
    // The position in this list is the number passed to routeEditAction(), and it also picks the
    // kind in validateCommands(). Cut, copy, paste and delete must therefore keep the order 0 to 3
    // in all these places.
    const std::pair<QString, QKeySequence> editItems[] = {
        {tr("Cu&t"), QKeySequence::Cut},
        {tr("&Copy"), QKeySequence::Copy},
        {tr("&Paste"), QKeySequence::Paste},
        // Delete is the table's own key; the menu item has no shortcut.
        {tr("&Delete"), QKeySequence()},
    };
    for (int i = 0; i < 4; i++) {
        QAction* action = edit->addAction(editItems[i].first);
        action->setShortcut(editItems[i].second);
        connect(action, &QAction::triggered, this, [this, i] { routeEditAction(i); });
        _editActions.append(action);
    }

    QMenu* tracks = menuBar()->addMenu(tr("&Tracks"));
    addCommand(tracks, VNDocumentAction::SelectFile, tr("&Add Tracks…"), [this] { selectFile(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    addCommand(tracks, VNDocumentAction::DeleteTrack, tr("&Delete Track"), [this] { deleteTrack(); });
    addCommand(tracks, VNDocumentAction::ShowTrackOffsetSheet, tr("Track &Offset…"),
               [this] { showTrackOffsetSheet(); });
    addCommand(tracks, VNDocumentAction::ITunesFriendlyTrackGroups, tr("iTunes-Friendly Track &Groups"),
               [this] { iTunesFriendlyTrackGroups(); });
    QMenu* every = tracks->addMenu(tr("&Chapters Every"));
    // The submenu's own action stands for the command, so disabling it closes off the whole list
    // of intervals at once. The interval actions themselves are kept in _chapterIntervals and get
    // no check of their own in validateCommands().
    _actions[VNDocumentAction::AddChaptersEvery] = every->menuAction();
    for (int minutes : {1, 2, 5, 10, 15, 20, 30}) {
        QAction* interval = every->addAction(tr("%n minute(s)", nullptr, minutes));
        interval->setData(minutes);
        connect(interval, &QAction::triggered, this, [this, minutes] { addChaptersEvery(minutes); });
        _chapterIntervals.append(interval);
    }
    tracks->addSeparator();
    addCommand(tracks, VNDocumentAction::SelectMetadataFile, tr("&Import Metadata…"),
               [this] { selectMetadataFile(); });
    addCommand(tracks, VNDocumentAction::SearchMetadata, tr("&Search Metadata…"), [this] { searchMetadata(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));

    if (app && (app->showBatchWindow || app->showPrefsWindow)) {
        QMenu* window = menuBar()->addMenu(tr("&Window"));
        if (app->showBatchWindow)
            window->addAction(app->showBatchWindow);
        if (app->showPrefsWindow)
            window->addAction(app->showPrefsWindow);
    }
    if (app && (app->help || app->donate)) {
        QMenu* help = menuBar()->addMenu(tr("&Help"));
        if (app->help)
            help->addAction(app->help);
        if (app->donate)
            help->addAction(app->donate);
    }
    // Has to follow the creation of the menus, since it connects those that exist now.
    // findChildren() searches in depth, so the submenu of chapter intervals is included. The check
    // on opening picks up conditions that send no signal to this window, such as a maker
    // registered later.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &VNDocumentWindow::validateCommands);
}

void VNDocumentWindow::buildToolbar()
{
    QToolBar* toolbar = addToolBar(tr("Toolbar"));
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setMovable(false);
    const struct {
        VNToolbarItem which;
        const char* identifier;
        QString label;
        const char* icon;
        std::function<void()> run;
    } items[] = {
        {VNToolbarItem::AddTracks, "addTracks", tr("Add"), "list-add", [this] { selectFile(); }},
        {VNToolbarItem::DeleteTrack, "deleteTrack", tr("Delete"), "list-remove", [this] { deleteTrack(); }},
        {VNToolbarItem::SearchMetadata, "searchMetadata", tr("Search"), "edit-find", [this] { searchMetadata(); }},
        {VNToolbarItem::SendToQueue, "sendToQueue", tr("To Queue"), "document-send", [this] { sendToQueue(); }},
    };
    // The table of items is local to this method, so each lambda takes its own copy of the item's
    // value or function. Capturing the item by reference would leave the buttons pointing at
    // storage that is gone once the toolbar is built.
    for (const auto& item : items) {
        auto* button = new ButtonToolbarItem(QString::fromLatin1(item.identifier), item.label, this);
        button->setIcon(QIcon::fromTheme(QString::fromLatin1(item.icon)));
        const VNToolbarItem which = item.which;
        // The validator runs each time the item is validated, not once at building, so a search
        // maker or queue link that arrives later is noticed. When the needed part is absent, the
        // document is not asked at all.
        button->setValidator([this, which](const ButtonToolbarItem*) {
            bool available = true;
            if (which == VNToolbarItem::SearchMetadata)
                available = bool(VNDocumentParts::metadataSearchMaker());
            else if (which == VNToolbarItem::SendToQueue)
                available = VNQueueLink::shared() != nullptr;
            // The window counts as active when the application is in front, even if a sheet or
            // another of its windows has the focus. Testing isActiveWindow() alone would report it
            // as inactive while such a sheet is open.
            const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive || isActiveWindow();
            return available && _document->validateToolbarItem(which, selectedRow(), active);
        });
        connect(button, &QAction::triggered, this, [run = item.run] { run(); });
        toolbar->addAction(button);
        _toolbarItems[which] = button;
    }
}

// ---- State ------------------------------------------------------------------------------------------------

int VNDocumentWindow::selectedRow() const
{
    return _table->selectedRow();
}

void VNDocumentWindow::selectRow(int row)
{
    // A row outside the table clears the selection instead of being ignored, so selectRow(-1) is
    // the way to select nothing. With three rows, 0 to 2 select and 3 clears.
    if (row < 0 || row >= _model->rowCount()) {
        _table->clearSelection();
        return;
    }
    _table->selectRow(row);
}

QAction* VNDocumentWindow::action(VNDocumentAction which) const
{
    // Looks the command up with find() so that asking for one that was not added gives null and
    // does not insert an empty entry, which validateCommands() would then dereference.
    const auto found = _actions.find(which);
    return found == _actions.end() ? nullptr : found->second;
}

ButtonToolbarItem* VNDocumentWindow::toolbarItem(VNToolbarItem which) const
{
    const auto found = _toolbarItems.find(which);
    return found == _toolbarItems.end() ? nullptr : found->second;
}

// Brings menus and toolbar in line with the present state. A menu command needs three things: no
// save running, the document's consent for the selected row, and for three commands an outside
// condition, namely a search maker, a queue link or a file URL. It can be called at any time after
// building and as often as needed, since it works everything out anew.
void VNDocumentWindow::validateCommands()
{
    const int row = selectedRow();
    const bool saving = _document->isSaving();
    for (const auto& [which, action] : _actions) {
        bool enabled = !saving && _document->validateAction(which, row);
        if (which == VNDocumentAction::SearchMetadata)
            enabled = enabled && bool(VNDocumentParts::metadataSearchMaker());
        else if (which == VNDocumentAction::SendToQueue)
            enabled = enabled && VNQueueLink::shared() != nullptr;
        else if (which == VNDocumentAction::SendToExternalApp)
            enabled = enabled && !_document->fileURL().isEmpty();
        action->setEnabled(enabled);
    }
    for (const auto& [which, item] : _toolbarItems)
        item->validate();

    // The Edit menu works on the table that has the focus.
    VNTableView* table = nullptr;
    // The focus may sit on a child of a table, such as an open cell editor, so the search climbs
    // the parents until it meets a table or runs out of widgets.
    for (QWidget* w = QApplication::focusWidget(); w && !table; w = w->parentWidget())
        table = qobject_cast<VNTableView*>(w);
    const VNTableEditAction kinds[] = {VNTableEditAction::Cut, VNTableEditAction::Copy, VNTableEditAction::Paste,
                                       VNTableEditAction::Delete};
    // Without a table in the focus chain, Cut, Copy and Paste stay enabled for text fields and
    // Delete is off. With the focus in a line edit, i from 0 to 2 gives true and 3 gives false.
    // With a table, the table decides on all four.
    for (int i = 0; i < _editActions.size(); i++)
        _editActions[i]->setEnabled(table ? table->validateEditAction(kinds[i]) : i < 3);
}

// Sends an Edit command to the nearest table at or above the focused widget. The climb is the same
// as in validateCommands(), so the table that decided whether the command is enabled is also the
// one that carries it out.
void VNDocumentWindow::routeEditAction(int which)
{
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* table = qobject_cast<VNTableView*>(w)) {
            switch (which) {
            case 0:
                table->cutSelection();
                break;
            case 1:
                table->copySelection();
                break;
            case 2:
                table->paste();
                break;
            default:
                table->deleteSelection();
                break;
            }
            return;
        }
    }
    // Text fields and other editors have the commands as slots of their own.
    static const char* const commands[] = {"cut", "copy", "paste", "del"};
    // The slot is called by name, which works for line edits and text editors without knowing
    // their class. A widget that has no such slot makes invokeMethod() return false and nothing
    // else happens; with no focus there is nothing to call.
    if (focus)
        QMetaObject::invokeMethod(focus, commands[which]);
}

void VNDocumentWindow::updateTitle()
{
    // Qt shows the [*] placeholder as an asterisk while the window is marked as modified and drops
    // it otherwise. Without the placeholder in the title, setWindowModified() would have no place
    // to show the mark. A document named Film appears as "Film*" while it has changes.
    setWindowTitle(_document->displayName() + QStringLiteral("[*]"));
    setWindowModified(_document->isDocumentEdited());
}

void VNDocumentWindow::changeEvent(QEvent* event)
{
    // The toolbar validators read the window's active state, so gaining or losing activation has
    // to trigger a new check.
    if (event->type() == QEvent::ActivationChange)
        validateCommands();
    QMainWindow::changeEvent(event);
}

// ---- The table and the pane -----------------------------------------------------------------------------------

void VNDocumentWindow::reloadTracks()
{
    // The row is noted before the reload and selected again afterwards by number, not by track. If
    // row 4 was selected and three rows remain, 4 fails the range test and the pane is refreshed
    // directly, so it does not go on showing a track that has left the table.
    const int row = selectedRow();
    _model->reload();
    if (row >= 0 && row < _model->rowCount())
        selectRow(row);
    else
        refreshDetailPane();
    validateCommands();
}

// Replaces the detail pane with a new one for the selected row. It also clears the document's undo
// history, so every caller, including a mere change of selection, ends what could be undone
// before.
void VNDocumentWindow::refreshDetailPane()
{
    // The old pane may be the sender of the signal being handled, so it is not deleted on the
    // spot. It is hidden and taken out of its parent at once, which frees the place in the layout,
    // and deleteLater() removes it when control is back in the event loop.
    if (_pane) {
        _pane->hide();
        _pane->setParent(nullptr);
        _pane->deleteLater();
    }
    // What the old pane could undo goes with it.
    _document->clearUndoHistory();
    const std::shared_ptr<KRTrack> track = _model->trackAtRow(selectedRow());
    QWidget* pane = nullptr;
    if (const VNDocumentParts::PaneMaker& maker = VNDocumentParts::paneMaker())
        pane = maker(_document, track, _targetView);
    // No maker, or a maker that returns null, leads to a plain empty widget. The container thus
    // has a pane after every refresh and the splitter keeps both its halves.
    if (!pane) {
        pane = new QWidget(_targetView);
        pane->setObjectName(QStringLiteral("EmptyView"));
    }
    _targetView->layout()->addWidget(pane);
    pane->show();
    _pane = pane;
}

// ---- Drops ----------------------------------------------------------------------------------------------------------

void VNDocumentWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Takes URLs only when the source permits a copy, and fixes the action to copy. If a move were
    // reported instead, the source could remove its files after the drop.
    if (event->mimeData()->hasUrls() && (event->possibleActions() & Qt::CopyAction)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void VNDocumentWindow::dropEvent(QDropEvent* event)
{
    // The document decides whether the files are of use. When it refuses them, the event is
    // ignored, so the source does not take the drop as done.
    if (event->mimeData()->hasUrls() && _document->performDrop(event->mimeData()->urls())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

// ---- Sheets ----------------------------------------------------------------------------------------------------------

void VNDocumentWindow::presentError(const KRError& error)
{
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setObjectName(QStringLiteral("errorSheet"));
    QString description = error.localizedDescription();
    if (description.isEmpty())
        description = tr("The operation could not be completed.");
    box->setText(description);
    box->setInformativeText(error.localizedRecoverySuggestion());
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
}

void VNDocumentWindow::onSaveStarted(const QString& label)
{
    _saveOperationName->setText(label);
    // A range of 0 to 0 makes the bar show a busy animation while no percentage is known. The
    // first saveProgress signal switches it to 0 to 100.
    _saveProgress->setRange(0, 0);
    _cancelSave->setEnabled(true);
    _savingSheet->open();
    validateCommands();
}

void VNDocumentWindow::onSaveEnded(bool success, const KRError& error)
{
    // The sheet goes first, so that an error box does not open on top of it. done() is needed here
    // because the sheet's reject() does nothing.
    _savingSheet->done(0);
    _saveProgress->setRange(0, 100);
    _saveProgress->setValue(0);
    // An error with an empty domain counts as no error to report, so a failed save that carries
    // one ends without a message.
    if (!success && !error.domain().isEmpty())
        presentError(error);
    validateCommands();
}

void VNDocumentWindow::showImportSheet(const QList<QUrl>& urls)
{
    const VNDocumentParts::ImportSheetMaker& maker = VNDocumentParts::importSheetMaker();
    // The import sheet and the metadata search share _importWindow, so while one of them is open
    // neither can be started. The pointer is set once the sheet exists and cleared when it
    // finishes.
    if (!maker || _importWindow || urls.isEmpty())
        return;
    KRError error;
    QDialog* sheet = maker(this, _document, urls, &error);
    if (!sheet) {
        // A null sheet means there is nothing to show. The error is presented only if the maker
        // filled it in, which its domain tells.
        if (!error.domain().isEmpty())
            presentError(error);
        return;
    }
    _importWindow = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        // The handler runs inside the sheet's own finished signal, so the sheet is deleted later
        // and not here. Clearing _importWindow lets the next sheet open.
        sheet->deleteLater();
        _importWindow = nullptr;
        // The table is read again once the sheet has gone.
        QTimer::singleShot(0, this, &VNDocumentWindow::reloadTracks);
    });
    sheet->open();
}

// Opens the search window under the same rule of one sheet at a time as showImportSheet(). The
// maker has no way to pass an error, so a null result ends quietly. Finishing does not reload the
// tracks here; the result goes from the search window straight to the document.
void VNDocumentWindow::searchMetadata()
{
    const VNDocumentParts::MetadataSearchMaker& maker = VNDocumentParts::metadataSearchMaker();
    if (!maker || _importWindow)
        return;
    QDialog* sheet = maker(this, _document);
    if (!sheet)
        return;
    _importWindow = sheet;
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        sheet->deleteLater();
        _importWindow = nullptr;
    });
    sheet->open();
}

// Builds the save panel with its format and 64-bit options but does not open it. The caller
// connects to accepted and calls open(), or runs it with exec(). The panel deletes itself on
// closing, so its choices have to be read in the accepted handler unless that attribute is turned
// off. An empty prompt keeps the standard button text.
QFileDialog* VNDocumentWindow::makeSavePanel(const QString& prompt)
{
    const VNSavePanelSetup setup = _document->prepareSavePanel();
    auto* panel = new QFileDialog(this);
    panel->setObjectName(QStringLiteral("savePanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // The options are added to the dialog's own widget layout, which works only with Qt's dialog
    // and not with the platform's native one.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    if (!prompt.isEmpty())
        panel->setLabelText(QFileDialog::Accept, prompt);

    auto* accessory = new QWidget(panel);
    accessory->setObjectName(QStringLiteral("saveView"));
    auto* layout = new QHBoxLayout(accessory);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Format:")));
    auto* format = new QComboBox;
    format->setObjectName(QStringLiteral("fileFormat"));
    format->addItems(saveFormatNames());
    // The index from the document is held within the list. With three formats, -1 becomes 0 and 5
    // becomes 2, so a format is selected in any case.
    format->setCurrentIndex(std::clamp(setup.formatIndex, 0, format->count() - 1));
    layout->addWidget(format);
    auto* data64 = new QCheckBox(tr("64-bit chunk offsets"));
    data64->setObjectName(QStringLiteral("_64bit_data"));
    data64->setChecked(setup.check64BitData);
    auto* time64 = new QCheckBox(tr("64-bit times"));
    time64->setObjectName(QStringLiteral("_64bit_time"));
    layout->addWidget(data64);
    layout->addWidget(time64);
    layout->addStretch();
    // rowCount() is read before the widget is added, so it is the number of the first free row.
    // The options go there, below the standard controls, across all columns.
    if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());

    applyExtension(panel, setup.allowedExtension);
    // Connected after the first index is set, so opening the panel does not count as a choice of
    // format. A later change tells the document and also moves the suffix, filter and stored
    // extension to the new format.
    connect(format, &QComboBox::currentIndexChanged, panel, [this, panel](int index) {
        _document->setSaveFormat(index);
        applyExtension(panel, VNDocument::extensionForSaveFormat(index));
    });

    const QUrl current = _document->fileURL();
    if (!current.isEmpty())
        panel->setDirectory(QFileInfo(current.toLocalFile()).absolutePath());
    // The document's suggested name wins, and the current file's name serves when there is none.
    // completeBaseName() drops just the last extension: clip.final.mp4 gives clip.final, and with
    // m4v allowed the panel proposes clip.final.m4v.
    QString name = setup.defaultName;
    if (name.isEmpty() && !current.isEmpty())
        name = QFileInfo(current.toLocalFile()).completeBaseName();
    if (!name.isEmpty()) {
        const QString extension = panel->property("allowedExtension").toString();
        panel->selectFile(extension.isEmpty() ? name : name + QLatin1Char('.') + extension);
    }
    return panel;
}

// Puts the save off until control is back in the event loop, so the handler of an accepted panel
// can finish first. The URL and operation are copied for that reason. The save state is tested
// again when the timer fires, because two requests can be queued before the first one starts.
void VNDocumentWindow::runSave(const QUrl& url, VNSaveOperation operation)
{
    QTimer::singleShot(0, this, [this, url, operation] {
        if (!_document->isSaving())
            _document->writeSafelyToURL(url, operation, nullptr);
    });
}

void VNDocumentWindow::saveDocument()
{
    if (_document->isSaving())
        return;
    // A document without a file has nowhere to save to, so the command turns into Save As.
    if (_document->fileURL().isEmpty()) {
        saveDocumentAs();
        return;
    }
    runSave(_document->fileURL(), VNSaveOperation::Save);
}

void VNDocumentWindow::saveDocumentAs()
{
    if (_document->isSaving())
        return;
    QFileDialog* panel = makeSavePanel(QString());
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QUrl url = chosenUrl(panel);
        if (url.isEmpty())
            return;
        // The boxes are read now, while the panel still exists; by the time runSave() starts
        // writing, the panel may be gone. Setting the options on the document before queueing the
        // save makes them ready for it.
        _document->setSaveOptions(boxChecked(panel, "_64bit_data"), boxChecked(panel, "_64bit_time"));
        runSave(url, VNSaveOperation::SaveAs);
    });
    panel->open();
}

void VNDocumentWindow::saveAndOptimize()
{
    if (!_document->validateAction(VNDocumentAction::SaveAndOptimize, selectedRow()) || _document->isSaving())
        return;
    // The flag is set on the document before the save is queued, since writeSafelyToURL() has no
    // parameter for it. The save then goes to the file the document already has.
    _document->setOptimize(true);
    runSave(_document->fileURL(), VNSaveOperation::Save);
}

void VNDocumentWindow::revertDocumentToSaved()
{
    if (!_document->validateAction(VNDocumentAction::Revert, selectedRow()))
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                tr("Do you want to revert to the most recently saved version of the document?"),
                                QMessageBox::NoButton, this);
    box->setInformativeText(tr("Your current changes will be lost."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* revert = box->addButton(tr("Revert"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box, revert] {
        // The Revert button is a custom one, for which the result code of the box is not
        // meaningful, so the clicked button itself is compared. Cancel and Escape both lead to the
        // early return and leave the document as it is.
        if (box->clickedButton() != revert)
            return;
        KRError error;
        if (!_document->revertToContentsOfURL(_document->fileURL(), &error))
            presentError(error);
    });
    box->open();
}

void VNDocumentWindow::exportSelectedTrack()
{
    const int row = selectedRow();
    // The row is checked before the setup is asked for, so exportSetup() is not called for a row
    // that cannot be exported, such as -1 with nothing selected.
    if (!_document->canExportTrack(row))
        return;
    const VNExportSetup setup = _document->exportSetup(row);
    auto* panel = new QFileDialog(this);
    panel->setObjectName(QStringLiteral("exportPanel"));
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    applyExtension(panel, setup.allowedExtension);
    const QUrl current = _document->fileURL();
    if (!current.isEmpty())
        panel->setDirectory(QFileInfo(current.toLocalFile()).absolutePath());
    // The proposed name is the default name and extension joined by a dot: Sound and ac3 give
    // Sound.ac3.
    panel->selectFile(setup.defaultName + QLatin1Char('.') + setup.allowedExtension);
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QUrl url = chosenUrl(panel);
        if (url.isEmpty())
            return;
        // The row as it is now.
        if (_document->exportTrack(selectedRow(), url, nullptr))
            return;
        // No error object was passed to the export, so the alert can name only the file. It is
        // made in the handler of a closing panel and belongs to the window, so it outlives that
        // panel.
        auto* alert = new QMessageBox(this);
        alert->setObjectName(QStringLiteral("exportFailedAlert"));
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        alert->setIcon(QMessageBox::Warning);
        alert->setText(tr("File Could Not Be Saved"));
        alert->setInformativeText(tr("There was a problem creating the file \"%1\".").arg(url.fileName()));
        alert->addButton(tr("OK"), QMessageBox::AcceptRole);
        alert->open();
    });
    panel->open();
}

void VNDocumentWindow::sendToQueue()
{
    if (!VNQueueLink::shared() || _document->isSaving())
        return;
    // A document that already has a file goes to the queue at once, with an empty URL and both
    // 64-bit options off. Otherwise the user has to choose a destination first, and the URL and
    // options come from the save panel.
    if (_document->mp4File()->hasFileRepresentation()) {
        _document->sendToQueue(QUrl(), false, false);
        return;
    }
    QFileDialog* panel = makeSavePanel(QStringLiteral("Send To Queue"));
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QUrl url = chosenUrl(panel);
        if (!url.isEmpty())
            _document->sendToQueue(url, boxChecked(panel, "_64bit_data"), boxChecked(panel, "_64bit_time"));
    });
    panel->open();
}

void VNDocumentWindow::sendToExternalApp()
{
    const QUrl url = _document->fileURL();
    // The file is handed to whatever application the desktop has set for its type. A document that
    // was never saved has no URL, and the call does nothing.
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

void VNDocumentWindow::addChaptersEvery(int minutes)
{
    _document->addChaptersEvery(minutes);
}

void VNDocumentWindow::selectFile()
{
    auto* panel = new QFileDialog(this, tr("Add Tracks"));
    panel->setObjectName(QStringLiteral("openPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QStringList patterns;
    for (const QString& extension : importableExtensions())
        patterns.append(QStringLiteral("*.%1").arg(extension));
    // Extensions that occur more than once in the list would repeat in the visible filter text, so
    // each pattern is kept once.
    patterns.removeDuplicates();
    panel->setNameFilter(tr("Supported files (%1)").arg(patterns.join(QLatin1Char(' '))));
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QList<QUrl> urls = panel->selectedUrls();
        if (urls.isEmpty())
            return;
        // A text file is taken as a list of chapters and goes to the document without the import
        // sheet. The comparison ignores case, so Chapters.TXT takes this way too.
        if (QFileInfo(urls.first().path()).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0) {
            _document->addChapterTrack(urls.first());
            return;
        }
        // The call is queued so that the panel can finish closing before the import sheet opens as
        // the next window-modal dialog. The list is copied into the lambda because the panel may
        // be deleted by then.
        QMetaObject::invokeMethod(
            this, [this, urls] { showImportSheet(urls); }, Qt::QueuedConnection);
    });
    panel->open();
}

void VNDocumentWindow::selectMetadataFile()
{
    auto* panel = new QFileDialog(this, tr("Import Metadata"));
    panel->setObjectName(QStringLiteral("metadataPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setNameFilter(tr("Metadata files (*.mp4 *.m4v *.m4a *.xml *.nfo)"));
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        const QList<QUrl> urls = panel->selectedUrls();
        if (!urls.isEmpty())
            _document->addMetadata(urls.first());
    });
    panel->open();
}

void VNDocumentWindow::deleteTrack()
{
    // While a cell is being edited the command is ignored, so a delete meant for the text does not
    // remove the track beneath the editor.
    if (_table->isEditingCell())
        return;
    _document->deleteTrack(selectedRow());
}

// Asks for a new offset of the selected track in milliseconds, starting from the present one. The
// row is tested before trackOffset() reads it.
void VNDocumentWindow::showTrackOffsetSheet()
{
    const int row = selectedRow();
    if (!_document->validateAction(VNDocumentAction::ShowTrackOffsetSheet, row))
        return;
    auto* sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("offsetWindow"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(tr("Track Offset"));
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(new QLabel(tr("Start offset (milliseconds):")));
    auto* field = new QLineEdit(QString::number(_document->trackOffset(row)));
    field->setObjectName(QStringLiteral("offset"));
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Set"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, sheet, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, sheet, &QDialog::reject);
    // The field belongs to the sheet, and a dialog opened with open() is deleted only after
    // control returns to the event loop, so its text can still be read here. The selected row is
    // asked for again when the sheet is accepted.
    connect(sheet, &QDialog::accepted, this, [this, field] {
        _document->setTrackOffset(selectedRow(), intValueOfText(field->text()));
    });
    sheet->open();
}

void VNDocumentWindow::iTunesFriendlyTrackGroups()
{
    _document->iTunesFriendlyTrackGroups();
}

// ---- Closing ----------------------------------------------------------------------------------------------------------

bool VNDocumentWindow::confirmClose()
{
    if (_document->isSaving())
        return false;
    if (!_document->isDocumentEdited())
        return true;
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("Do you want to save the changes made to the document \"%1\"?").arg(_document->displayName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("closeQuestion"));
    box.setInformativeText(tr("Your changes will be lost if you don't save them."));
    box.button(QMessageBox::Save)->setText(tr("Save"));
    box.button(QMessageBox::Discard)->setText(tr("Don't Save"));
    box.button(QMessageBox::Cancel)->setText(tr("Cancel"));
    // exec() waits for the answer, unlike open() in the other boxes, because the close event must
    // be accepted or ignored before it returns. That is also why this box can live on the stack.
    switch (box.exec()) {
    case QMessageBox::Discard:
        return true;
    case QMessageBox::Save: {
        // Calls the document directly and not through runSave(), which would return before the
        // save had begun and give no result to decide on.
        if (!_document->fileURL().isEmpty())
            return _document->writeSafelyToURL(_document->fileURL(), VNSaveOperation::Save, nullptr);
        QFileDialog* panel = makeSavePanel(QString());
        // The panel is still read after exec() returns, so it must not delete itself on closing.
        // In exchange it is deleted by hand below, whether it was accepted or cancelled.
        panel->setAttribute(Qt::WA_DeleteOnClose, false);
        bool saved = false;
        if (panel->exec() == QDialog::Accepted) {
            const QUrl url = chosenUrl(panel);
            _document->setSaveOptions(boxChecked(panel, "_64bit_data"), boxChecked(panel, "_64bit_time"));
            // An empty URL stops before the write and leaves saved at false, so the window stays
            // open as if the panel had been cancelled.
            saved = !url.isEmpty() && _document->writeSafelyToURL(url, VNSaveOperation::SaveAs, nullptr);
        }
        delete panel;
        return saved;
    }
    default:
        return false;
    }
}

void VNDocumentWindow::closeWithoutAsking()
{
    // The flag makes closeEvent() skip the question for this one close. If the close is refused,
    // closeEvent() clears it again, so a later close by the user asks as usual.
    _forceClose = true;
    close();
}

void VNDocumentWindow::closeEvent(QCloseEvent* event)
{
    // A save in progress finishes (or is cancelled) before its window goes.
    if (_document->isSaving() || (!_forceClose && !confirmClose())) {
        _forceClose = false;
        event->ignore();
        return;
    }
    // Stored only once the close is certain, under the same two keys the constructor reads, so the
    // next window opens with this frame and divider. When several windows are open, the one closed
    // last sets the values.
    if (KRSettings::standard().integerForKey(QStringLiteral("rememberWindowSize")) != 0) {
        KRSettings::standard().setValue(QStringLiteral("documentSave"), saveGeometry());
        KRSettings::standard().setValue(QStringLiteral("splitViewSave"), _splitter->saveState());
    }
    event->accept();
    // Sent while the window is still whole, so receivers can use the pointer during the signal.
    // WA_DeleteOnClose deletes the window after the accepted event, so the pointer must not be
    // kept.
    emit windowClosing(this);
}
