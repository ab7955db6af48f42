/*
 * Shows the queue in a window with a table, a progress row, a destination pop-up and an options
 * area. The controller holds the state and serves as the table's model; user actions call into it,
 * and its stateChanged signal brings the window up to date through updateFromController(). The
 * table handles two kinds of drops, its own rows and files from other programs. Closing only hides
 * the window, so the same one is shown again later. The destination and the optimize option are
 * also written to the settings.
 */
#include "app/queue/VNQueueWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "app/common/VNWindowKeys.h"
#include "app/queue/VNQueueController.h"
#include "framework/base/KRFormats.h"
#include "framework/store/KRSettings.h"

namespace {

const QString kDestinationKey = QStringLiteral("VNQueueDestination");
const QString kDestinationSelectedKey = QStringLiteral("VNQueueDestinationSelected");
const QString kQueueOptimizeKey = QStringLiteral("VNQueueOptimize");

// A file viewer that does not answer must not hold up the window.
constexpr int kFileViewerTimeoutMs = 2000;

}  // namespace

// ---- The table -------------------------------------------------------------------------------------------

VNQueueTableView::VNQueueTableView(VNQueueController* controller, QWidget* parent)
    : VNTableView(parent), _controller(controller)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
    // Drops go between rows and do not overwrite the row under the pointer.
    setDragDropOverwriteMode(false);
}

// Gives the row above which a drop is inserted. For a row 3 that covers y 60 to 79 the centre is
// 69, so a drop at 65 gives 3 and one at 75 gives 4. Below the last row the answer is the row
// count, which means the end of the list.
int VNQueueTableView::dropRowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return model() ? model()->rowCount() : 0;
    const QRect rect = visualRect(index);
    return point.y() < rect.center().y() ? index.row() : index.row() + 1;
}

bool VNQueueTableView::accepts(QDropEvent* event) const
{
    const QMimeData* data = event->mimeData();
    // A drag from inside the program is taken only from this table.
    if (event->source())
        return event->source() == this && data->hasFormat(VNQueueController::RowsMimeType);
    return data->hasUrls();
}

void VNQueueTableView::dragEnterEvent(QDragEnterEvent* event)
{
    // Entering is taken as moving over the table.
    dragMoveEvent(event);
}

void VNQueueTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    // The action is set explicitly: a move for the table's own rows, a copy for files, so that the
    // other program is not told its files were moved away.
    event->setDropAction(event->source() ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void VNQueueTableView::dropEvent(QDropEvent* event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    // The row is worked out before anything moves, because a move changes which item lies under
    // the pointer.
    const int row = dropRowAt(event->position().toPoint());
    if (event->source()) {
        const QList<int> rows = VNQueueController::rowsFromMimeData(event->mimeData());
        const int first = _controller->moveDraggedRows(rows, row);
        // The moved items now stand together from `first` on, whatever gaps they had before. Rows
        // 1 and 4 dragged with an answer of 3 leave rows 3 and 4 selected. An answer of -1 leaves
        // the selection alone.
        if (first >= 0) {
            clearSelection();
            for (int i = 0; i < rows.size(); ++i)
                selectionModel()->select(model()->index(first + i, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // The rows are moved already: the view must not remove them again.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    QList<QUrl> urls;
    // Web addresses and other URLs that are not local files are left out. If the controller takes
    // none of the rest, the drop is refused.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            urls.append(url);
    if (!_controller->dropURLs(urls, row)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

// ---- The window -------------------------------------------------------------------------------------------

void VNQueueWindow::install()
{
    // Hands the controller two functions, one that shows the window and one that tells whether it
    // is visible, so the controller can ask for either without knowing this class.
    VNQueueController::setWindowSide({
        [](VNQueueController& queue) {
            // The window is made at the first request. Its constructor attaches it to the
            // controller, which is how later requests find it again.
            auto* window = qobject_cast<VNQueueWindow*>(queue.window());
            if (!window)
                window = new VNQueueWindow(&queue);
            window->show();
            window->raise();
            window->activateWindow();
        },
        [](const VNQueueController& queue) {
            const auto* window = qobject_cast<const VNQueueWindow*>(queue.window());
            return window && window->isVisible();
        },
    });
}

VNQueueWindow::VNQueueWindow(VNQueueController* controller, QWidget* parent)
    : QMainWindow(parent), _controller(controller)
{
    setObjectName(QStringLiteral("queueWindow"));
    _controller->attachWindow(this);
    // The order matters: awakeFromNib() works on the widgets and signal connections that
    // buildInterface() makes, and the completed items are removed once the window can show the
    // result.
    buildInterface();
    awakeFromNib();
    windowDidLoad();
}

VNQueueWindow::~VNQueueWindow() = default;

void VNQueueWindow::buildInterface()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    _tableView = new VNQueueTableView(_controller, central);
    _tableView->setObjectName(QStringLiteral("tableView"));
    _tableView->setModel(_controller);
    _tableView->setTableDelegate(this);
    _tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _tableView->setShowGrid(false);
    _tableView->verticalHeader()->hide();
    _tableView->horizontalHeader()->hide();
    // The name takes the width that is left, and the status column is as wide as its content.
    _tableView->horizontalHeader()->setSectionResizeMode(VNQueueController::NameColumn, QHeaderView::Stretch);
    _tableView->horizontalHeader()->setSectionResizeMode(VNQueueController::StatusColumn,
                                                         QHeaderView::ResizeToContents);
    _tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_tableView, &QWidget::customContextMenuRequested, this, &VNQueueWindow::showContextMenu);
    layout->addWidget(_tableView, 1);

    auto* statusRow = new QHBoxLayout;
    _countLabel = new QLabel(central);
    _countLabel->setObjectName(QStringLiteral("countLabel"));
    _progressIndicator = new QProgressBar(central);
    _progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    _progressIndicator->setRange(0, 100);
    _progressIndicator->setTextVisible(false);
    statusRow->addWidget(_countLabel, 1);
    statusRow->addWidget(_progressIndicator, 1);
    layout->addLayout(statusRow);

    auto* buttons = new QHBoxLayout;
    _optionsButton = new QPushButton(tr("Options"), central);
    _optionsButton->setObjectName(QStringLiteral("optionsButton"));
    _optionsButton->setCheckable(true);
    connect(_optionsButton, &QPushButton::clicked, this, &VNQueueWindow::toggleOptions);
    _destButton = new QComboBox(central);
    _destButton->setObjectName(QStringLiteral("destButton"));
    // Each entry carries a tag as its data, and destination() goes by that tag, not by the
    // position. These two start at 0 and 1; setFolderItem() puts the folder and a separator before
    // them, which moves them to 2 and 3.
    _destButton->addItem(tr("Source Folder"), int(SourceFolderTag));
    _destButton->addItem(tr("Other…"), int(ChooseTag));
    // `activated` is sent for the user's choices and not for setCurrentIndex(), so the code can
    // move the pop-up without running destination().
    connect(_destButton, &QComboBox::activated, this, &VNQueueWindow::destination);
    _open = new QPushButton(tr("Add Files…"), central);
    _open->setObjectName(QStringLiteral("open"));
    connect(_open, &QPushButton::clicked, this, [this] { open(); });
    _start = new QPushButton(central);
    _start->setObjectName(QStringLiteral("start"));
    _start->setDefault(true);
    connect(_start, &QPushButton::clicked, _controller, [this] { _controller->toggleStartStop(); });
    buttons->addWidget(_optionsButton);
    buttons->addWidget(new QLabel(tr("Destination:"), central));
    buttons->addWidget(_destButton, 1);
    buttons->addWidget(_open);
    buttons->addWidget(_start);
    layout->addLayout(buttons);

    _optionsBox = new QGroupBox(tr("Options"), central);
    _optionsBox->setObjectName(QStringLiteral("optionsBox"));
    // toggleOptions() grows and shrinks the window by this same height, so the two must stay
    // equal.
    _optionsBox->setFixedHeight(kOptionsHeight);
    auto* options = new QGridLayout(_optionsBox);
    _optimizeOption = new QCheckBox(tr("Optimize"), _optionsBox);
    _optimizeOption->setObjectName(QStringLiteral("OptimizeOption"));
    _metadataOption = new QCheckBox(tr("Search metadata"), _optionsBox);
    _metadataOption->setObjectName(QStringLiteral("MetadataOption"));
    _iTunesGroupsOption = new QCheckBox(tr("Organize groups"), _optionsBox);
    _iTunesGroupsOption->setObjectName(QStringLiteral("ITunesGroupsOption"));
    _autoStartOption = new QCheckBox(tr("Start automatically"), _optionsBox);
    _autoStartOption->setObjectName(QStringLiteral("AutoStartOption"));
    options->addWidget(_optimizeOption, 0, 0);
    options->addWidget(_metadataOption, 0, 1);
    options->addWidget(_iTunesGroupsOption, 1, 0);
    options->addWidget(_autoStartOption, 1, 1);
    layout->addWidget(_optionsBox);

    // Optimizing follows its setting; the other options hold for this run
    // of the program.
    _optimizeOption->setChecked(KRSettings::standard().boolForKey(kQueueOptimizeKey));
    // The stored value is passed on by hand because the checkbox is not connected yet. Connecting
    // after setChecked() keeps the start-up value from being written straight back to the
    // settings.
    _controller->setOptimizeOption(_optimizeOption->isChecked());
    connect(_optimizeOption, &QCheckBox::toggled, this, [this](bool on) {
        _controller->setOptimizeOption(on);
        KRSettings::standard().setValue(kQueueOptimizeKey, on ? QStringLiteral("YES") : QStringLiteral("NO"));
    });
    // These three start from what the controller already holds, so a window made later shows the
    // options in use.
    _metadataOption->setChecked(_controller->metadataOption());
    connect(_metadataOption, &QCheckBox::toggled, this, [this](bool on) { _controller->setMetadataOption(on); });
    _iTunesGroupsOption->setChecked(_controller->iTunesGroupsOption());
    connect(_iTunesGroupsOption, &QCheckBox::toggled, this,
            [this](bool on) { _controller->setITunesGroupsOption(on); });
    _autoStartOption->setChecked(_controller->autoStartOption());
    connect(_autoStartOption, &QCheckBox::toggled, this, [this](bool on) { _controller->setAutoStartOption(on); });

    setCentralWidget(central);

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    // Actions made by the undo stack enable and disable themselves as the stack changes, so
    // nothing here has to keep them up to date.
    _undo = _controller->undoStack()->createUndoAction(this, tr("&Undo"));
    _undo->setShortcut(QKeySequence::Undo);
    _redo = _controller->undoStack()->createRedoAction(this, tr("&Redo"));
    _redo->setShortcut(QKeySequence::Redo);
    edit->addAction(_undo);
    edit->addAction(_redo);
    edit->addSeparator();
    _removeSelected = edit->addAction(tr("&Delete"), this, [this] { deleteSelection(_tableView); });
    edit->addAction(tr("Remove &Completed Items"), _controller, [this] { _controller->removeCompletedItems(); });
    // Closed (hidden) as the desktop closes such windows: Ctrl+W.
    addCloseWindowShortcut(this);

    // Both signals are connected before awakeFromNib() asks the controller for its first update.
    connect(_controller, &VNQueueController::stateChanged, this, &VNQueueWindow::updateFromController);
    connect(_controller, &VNQueueController::errorPresented, this, &VNQueueWindow::presentError);
    resize(520, 380);
}

void VNQueueWindow::awakeFromNib()
{
    _progressIndicator->hide();
    _countLabel->setText(QStringLiteral("Empty"));
    _optionsBox->hide();
    // The flag and the box's visibility must agree from the start, since toggleOptions() flips the
    // flag and derives the rest from it.
    _optionsStatus = false;
    prepareDestPopup();
    _controller->updateUI();
    // Called directly as well, so the window shows the right state even if updateUI() had nothing
    // to announce. It also replaces the "Empty" text set above.
    updateFromController();
}

void VNQueueWindow::windowDidLoad()
{
    // Runs once for each window made, not each time it is shown: a hidden window that comes back
    // keeps its completed items.
    _controller->removeCompletedItems();
}

void VNQueueWindow::updateFromController()
{
    _countLabel->setText(_controller->countLabel());
    // The controller's title is compared as the plain word "Stop", and only the text shown is
    // translated. A changed word there would leave the button on "Start".
    _start->setText(_controller->startTitle() == QLatin1String("Stop") ? tr("Stop") : tr("Start"));
    _progressIndicator->setVisible(_controller->progressVisible());
    if (_controller->progressVisible() && !_controller->progressDeterminate()) {
        // A range from 0 to 0 makes the bar show activity without a value. The branch below must
        // therefore restore 0 to 100 before it sets one.
        _progressIndicator->setRange(0, 0);
    } else {
        _progressIndicator->setRange(0, 100);
        _progressIndicator->setValue(int(_controller->progressValue()));
    }
    // A badge of "3" gives the title "Batch Queue (3)"; an empty one gives the plain title.
    const QString badge = _controller->dockBadge();
    setWindowTitle(badge.isEmpty() ? tr("Batch Queue") : tr("Batch Queue (%1)").arg(badge));
}

void VNQueueWindow::presentError(const KRError& error)
{
    auto* box = new QMessageBox(QMessageBox::Warning, tr("Vantrel"), error.localizedDescription(), QMessageBox::Ok,
                                this);
    box->setObjectName(QStringLiteral("queueError"));
    box->setInformativeText(error.localizedRecoverySuggestion());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the code that reported the error does not wait for the user. The
    // box deletes itself when closed.
    box->open();
}

void VNQueueWindow::closeEvent(QCloseEvent* event)
{
    // The queue lives on; the window only hides.
    hide();
    event->accept();
}

// ---- Output folder ------------------------------------------------------------------------------------------

void VNQueueWindow::setFolderItem(const QUrl& folder)
{
    // The title shows just the folder's last part, so the full path goes into the tooltip.
    const QString path = folder.toLocalFile();
    const QString title = path.isEmpty() ? tr("No Folder") : QFileInfo(path).fileName();
    const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Folder);
    // The first call inserts the folder and a separator; later calls rewrite entry 0 in place. The
    // order is then fixed as folder 0, separator 1, source folder 2, other 3, and the literal 0
    // and 2 in the methods below depend on it.
    if (_destButton->count() > 0 && _destButton->itemData(0).toInt() == FolderTag) {
        _destButton->setItemText(0, title);
        _destButton->setItemIcon(0, icon);
        _destButton->setItemData(0, path, Qt::ToolTipRole);
        return;
    }
    _destButton->insertItem(0, icon, title, int(FolderTag));
    _destButton->setItemData(0, path, Qt::ToolTipRole);
    _destButton->insertSeparator(1);
}

void VNQueueWindow::prepareDestPopup()
{
    KRSettings& settings = KRSettings::standard();
    QUrl folder;
    const QString stored = settings.stringForKey(kDestinationKey);
    // A stored folder that no longer exists gives way to the user's movies folder. The stored
    // setting is not changed by this, and the folder may stay empty if the system names none.
    if (!stored.isEmpty() && QFileInfo::exists(stored))
        folder = QUrl::fromLocalFile(stored);
    if (folder.isEmpty()) {
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (!movies.isEmpty())
            folder = QUrl::fromLocalFile(movies);
    }
    _controller->setDestination(folder);
    setFolderItem(folder);
    // The folder is in use only if it was selected last time and there is one; otherwise new files
    // go beside their sources. The folder entry stands in the pop-up either way.
    if (settings.boolForKey(kDestinationSelectedKey) && !folder.isEmpty()) {
        _destButton->setCurrentIndex(0);
        _controller->setCustomDestination(true);
    } else {
        _destButton->setCurrentIndex(2);
    }
}

void VNQueueWindow::destination(int index)
{
    const int tag = _destButton->itemData(index).toInt();
    KRSettings& settings = KRSettings::standard();
    // Nothing is set yet: the panel's result decides, and cancelling it puts the pop-up back.
    if (tag == ChooseTag) {
        chooseDestination();
        return;
    }
    // The folder entry counts only when there is a folder behind it. "No Folder" is treated as the
    // source folder, and the pop-up is moved to entry 2 to show that.
    if (tag == FolderTag && !_controller->destination().isEmpty()) {
        _controller->setCustomDestination(true);
        settings.setValue(kDestinationSelectedKey, QStringLiteral("YES"));
    } else {
        _controller->setCustomDestination(false);
        settings.removeObjectForKey(kDestinationSelectedKey);
        if (tag == FolderTag)
            _destButton->setCurrentIndex(2);
    }
}

// Returns while the panel is still open; the choice is handled when it finishes. The panel deletes
// itself on closing, so the returned pointer must not be kept beyond that.
QFileDialog* VNQueueWindow::chooseDestination()
{
    auto* panel = new QFileDialog(this);
    panel->setObjectName(QStringLiteral("destinationPanel"));
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        const QList<QUrl> chosen = panel->selectedUrls();
        // Accepting is not enough: the choice must be an existing folder. Anything else is handled
        // like a cancel.
        if (result == QDialog::Accepted && !chosen.isEmpty() && QFileInfo(chosen.first().toLocalFile()).isDir()) {
            const QUrl folder = chosen.first();
            _controller->setDestination(folder);
            setFolderItem(folder);
            // Moving the pop-up from code does not run destination(), so the option and both
            // settings are set here.
            _destButton->setCurrentIndex(0);
            _controller->setCustomDestination(true);
            KRSettings& settings = KRSettings::standard();
            // The path is stored apart from the selected mark, so going back to the source folder
            // later still leaves this folder on offer.
            settings.setValue(kDestinationKey, folder.toLocalFile());
            settings.setValue(kDestinationSelectedKey, QStringLiteral("YES"));
            return;
        }
        // Nothing changes: the pop-up shows again what the queue uses.
        _destButton->setCurrentIndex(_controller->customDestination() ? 0 : 2);
    });
    panel->open();
    return panel;
}

// ---- Options area --------------------------------------------------------------------------------------------

void VNQueueWindow::toggleOptions()
{
    // The flag leads and the checkable button follows it, which keeps the button right whichever
    // way this is called.
    _optionsStatus = !_optionsStatus;
    const int delta = _optionsStatus ? kOptionsHeight : -kOptionsHeight;
    // The height does not go below the window's minimum, so closing the area in a small window may
    // take off less than opening it added.
    QRect frame = geometry();
    _optionsBox->setVisible(_optionsStatus);
    _optionsButton->setChecked(_optionsStatus);
    // The top edge stays where it is.
    frame.setHeight(std::max(frame.height() + delta, minimumSizeHint().height()));
    setGeometry(frame);
}

// ---- Adding, deleting, editing ----------------------------------------------------------------------------

QFileDialog* VNQueueWindow::open()
{
    auto* panel = new QFileDialog(this);
    panel->setObjectName(QStringLiteral("openPanel"));
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList patterns;
    // An extension listed more than once gives one pattern. The patterns are joined by spaces
    // inside the brackets, the form QFileDialog reads a filter in.
    for (const QString& extension : importableExtensions())
        if (!patterns.contains(QStringLiteral("*.") + extension))
            patterns.append(QStringLiteral("*.") + extension);
    panel->setNameFilter(tr("Movies (%1)").arg(patterns.join(QLatin1Char(' '))));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    // The controller gets the files only on acceptance, and all in one call.
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        if (result != QDialog::Accepted)
            return;
        _controller->addChosenURLs(panel->selectedUrls());
    });
    panel->open();
    return panel;
}

void VNQueueWindow::deleteSelection(VNTableView* tableView, int clickedRow)
{
    if (!tableView || !tableView->selectionModel())
        return;
    QList<int> rows;
    for (const QModelIndex& index : tableView->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    // A click outside the selection acts on the clicked row alone: with rows 2 and 4 selected, a
    // click on 3 deletes 3, while a click on 4 deletes both. A negative row means no click, and
    // the selection is used.
    if (clickedRow >= 0 && !rows.contains(clickedRow))
        rows = {clickedRow};
    // The rows are sorted, so this is the topmost one, where the selection goes afterwards.
    const int remembered = rows.isEmpty() ? -1 : rows.first();
    const QList<int> removed = _controller->deleteRows(rows);
    // When nothing was removed, as with the item being worked on, the selection stays as it was.
    if (removed.isEmpty() || remembered < 0)
        return;
    tableView->clearSelection();
    // The row that moved up into the gap is selected, or the last one if the end was removed.
    // Deleting rows 3 and 4 of five leaves three, and the smaller of 3 and 2 selects row 2. An
    // emptied list gives -1 and selects nothing.
    const int row = std::min(remembered, _controller->rowCount() - 1);
    if (row >= 0)
        tableView->selectRow(row);
}

void VNQueueWindow::edit(int clickedRow)
{
    if (clickedRow >= 0)
        _controller->edit(clickedRow);
}

void VNQueueWindow::showInFinder(int clickedRow)
{
    const VNQueueItemRef item = _controller->itemAtRow(clickedRow);
    // Checked here as well as when the menu is built, since the queue can go on changing while the
    // menu is open.
    if (!item || item->status() != VNQueueItemCompleted)
        return;
    const QUrl output = item->destURL();
    // The desktop's file viewer selects the file; without one, its folder opens.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup identifier, which is left empty.
    call << QStringList{output.toString()} << QString();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The call blocks the interface thread, at most for the timeout. No session bus, an error
    // reply or no answer in time all lead to opening the folder instead.
    if (bus.isConnected() && bus.call(call, QDBus::Block, kFileViewerTimeoutMs).type() == QDBusMessage::ReplyMessage)
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(output.toLocalFile()).absolutePath()));
}

bool VNQueueWindow::validateRemoveSelected(int clickedRow) const
{
    // Delete is available for a clicked row even with nothing selected, matching the way
    // deleteSelection() picks its rows.
    return clickedRow >= 0 || _tableView->hasSelectedRow();
}

bool VNQueueWindow::validateShowInFinder(int clickedRow) const
{
    const VNQueueItemRef item = _controller->itemAtRow(clickedRow);
    return item && item->status() == VNQueueItemCompleted;
}

void VNQueueWindow::showContextMenu(const QPoint& point)
{
    const QModelIndex index = _tableView->indexAt(point);
    // A click below the rows gives -1: editing and showing are then disabled, but deleting still
    // works on an existing selection.
    const int clicked = index.isValid() ? index.row() : -1;
    QMenu menu(this);
    QAction* editAction = menu.addAction(tr("Edit"), this, [this, clicked] { edit(clicked); });
    editAction->setEnabled(clicked >= 0);
    QAction* show = menu.addAction(tr("Show in Folder"), this, [this, clicked] { showInFinder(clicked); });
    show->setEnabled(validateShowInFinder(clicked));
    menu.addSeparator();
    QAction* remove =
        menu.addAction(tr("&Delete"), this, [this, clicked] { deleteSelection(_tableView, clicked); });
    remove->setEnabled(validateRemoveSelected(clicked));
    menu.addAction(tr("Remove &Completed Items"), _controller, [this] { _controller->removeCompletedItems(); });
    // exec() returns only when the menu has closed, so the menu can live on the stack.
    menu.exec(_tableView->viewport()->mapToGlobal(point));
}
