/*
 * Shows a movie's metadata and lets the user edit it: a table of tags, pop-ups and boxes for the
 * coded values, and a browser of artwork. Edits go one way, from the widgets to
 * VNMovieViewController; what changed comes back through its signals tagsChanged, codesChanged and
 * artworkChanged, which reload the table, the controls or the pictures. The two models keep just a
 * copy of the tag names and a cache of scaled pictures, and read the rest from the controller when
 * asked.
 */
#include "app/metadata/VNMovieView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/document/VNDocument.h"
#include "framework/model/KRFile.h"
#include "framework/model/KRMetadata.h"
#include "metadata/VNPresetManager.h"
#include "metadata/VNRatings.h"

namespace {

// The drag of artworks within the browser: their indexes, as JSON.
const QString kArtworkIndexesType = QStringLiteral("application/x-vantrel-artwork-indexes");

// Without a ratings manager the list is the one entry "Unknown", so the pop-up is not empty. A
// rating is edited by its position in this list, so the order counts.
QStringList ratingsList()
{
    const VNRatings* ratings = VNRatings::defaultManager();
    return ratings ? ratings->ratings() : QStringList{QStringLiteral("Unknown")};
}

// The value column's editors: the ratings list for "Rating", the genre
// names (typed text completes to one) for "Genre", a line of text else.
class VNTagValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        const QString name = nameOf(index);
        if (name == QLatin1String("Rating")) {
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("ratingCell"));
            box->addItems(ratingsList());
            box->setMaxVisibleItems(20);
            return box;
        }
        if (name == QLatin1String("Genre")) {
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("genreCell"));
            box->setEditable(true);
            // A typed genre that is not in the list is still committed as text, but Return does
            // not append it to the pop-up.
            box->setInsertPolicy(QComboBox::NoInsert);
            box->addItems(KRMetadata::availableGenres());
            // The completer exists because setEditable came first; a box that is not editable has
            // none.
            box->completer()->setCompletionMode(QCompleter::InlineCompletion);
            box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) {
            QStyledItemDelegate::setEditorData(editor, index);
            return;
        }
        const QVariant value = index.data(Qt::EditRole);
        // Being editable tells the two pop-ups apart: the genre box takes text, the ratings box a
        // position in its list.
        if (box->isEditable()) {
            box->setCurrentText(value.toString());
            return;
        }
        // A missing value reads as 0 and a negative one is raised to 0, so the first rating is
        // selected rather than none.
        box->setCurrentIndex(std::max(0, int(value.toLongLong())));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) {
            QStyledItemDelegate::setModelData(editor, model, index);
            return;
        }
        // The type sent is part of the agreement with VNMetadataTagsModel::setData: a genre goes
        // as a string, a rating as a whole number, which is how the model knows that it is a
        // position in the list.
        if (box->isEditable())
            model->setData(index, box->currentText(), Qt::EditRole);
        else
            model->setData(index, qint64(box->currentIndex()), Qt::EditRole);
    }

private:
    // The row's name as the view's model has it.
    static QString nameOf(const QModelIndex& index)
    {
        // An index from another kind of model gives an empty name, and createEditor then falls
        // back to the plain line of text.
        const auto* model = qobject_cast<const VNMetadataTagsModel*>(index.model());
        return model ? model->nameForRow(index.row()) : QString();
    }
};

// A code that the pop-up does not list makes findData return -1, which leaves the pop-up blank
// instead of showing a wrong item. Signals are held back because this displays a value and is not
// a choice by the user.
void selectCode(QComboBox* popUp, int code)
{
    const QSignalBlocker quiet(popUp);
    popUp->setCurrentIndex(popUp->findData(code));
}

// The code is stored as the item's data, where selectCode looks it up and the handlers in
// buildControls read it back with currentData.
void fillCodes(QComboBox* popUp, const QList<QPair<QString, int>>& items)
{
    for (const auto& [title, code] : items)
        popUp->addItem(title, code);
}

}  // namespace

// ---- VNMetadataTagsModel ------------------------------------------------------------------------

VNMetadataTagsModel::VNMetadataTagsModel(VNMovieViewController* controller, QObject* parent)
    : QAbstractTableModel(parent), _controller(controller), _names(controller->tagsArray())
{
}

int VNMetadataTagsModel::rowCount(const QModelIndex& parent) const
{
    // Counts the model's own copy of the names, not the controller's list, so the number of rows
    // changes only inside the reset in reload, as views require.
    return parent.isValid() ? 0 : int(_names.size());
}

int VNMetadataTagsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant VNMetadataTagsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const QString name = _names.value(index.row());
    if (index.column() == NameColumn) {
        switch (role) {
        case Qt::DisplayRole:
            return name;
        case Qt::FontRole: {
            QFont font = QApplication::font();
            font.setBold(true);
            // With an application font of 13 points this gives 13 * 11 / 13 + 1 = 12 points.
            font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0 + 1);
            return font;
        }
        case Qt::ForegroundRole:
            return QColor(Qt::darkGray);
        case Qt::TextAlignmentRole:
            // Aligned to the top, so that a name stays beside the first line of a value that
            // wraps.
            return int(Qt::AlignRight | Qt::AlignTop);
        default:
            return QVariant();
        }
    }
    if (index.column() == ValueColumn) {
        // Read from the metadata at each call, so a changed value needs a repaint but no new rows.
        // A tag without a value gives an invalid QVariant. The display role gets readable text,
        // the edit role the stored value that the editors work on.
        const QVariant value = _controller->metadata()->tagsDict().value(name);
        if (role == Qt::DisplayRole)
            return VNMovieViewController::displayValue(name, value);
        if (role == Qt::EditRole)
            return value;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignTop);
    }
    return QVariant();
}

QVariant VNMetadataTagsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return section == NameColumn ? tr("Name") : tr("Value");
}

Qt::ItemFlags VNMetadataTagsModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == ValueColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool VNMetadataTagsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != ValueColumn)
        return false;
    const QString name = _names.value(index.row());
    // A row past the end of the names gives an empty name, and the edit is refused.
    if (name.isEmpty())
        return false;
    // A rating that is not a string is a position from the pop-up: choosing the fourth entry sends
    // 3, which goes to setRatingIndex. A rating given as text takes the general path below.
    if (name == QLatin1String("Rating") && value.typeId() != QMetaType::QString)
        return _controller->setRatingIndex(value.toLongLong());
    return _controller->updateMetadata(value, name);
}

// Takes over the controller's names. If they are the same and in the same order, a repaint is
// enough and the selection survives; otherwise the model is reset, and the handlers in
// buildTagArea carry the selection across.
void VNMetadataTagsModel::reload()
{
    const QStringList& names = _controller->tagsArray();
    if (names == _names) {
        // With no rows there is no last index to name, so nothing is announced.
        if (!_names.isEmpty())
            emit dataChanged(index(0, 0), index(int(_names.size()) - 1, columnCount() - 1));
        return;
    }
    // The names are replaced between the two calls: listeners to the coming reset still find the
    // old rows, listeners to the finished one the new.
    beginResetModel();
    _names = names;
    endResetModel();
}

// ---- VNArtworkListModel -------------------------------------------------------------------------

VNArtworkListModel::VNArtworkListModel(VNMovieViewController* controller, QObject* parent)
    : QAbstractListModel(parent), _controller(controller)
{
}

int VNArtworkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : _controller->artworkCount();
}

QVariant VNArtworkListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DecorationRole)
        return QVariant();
    // The cache is filled for the whole list at the first request and again when the count
    // differs. A change that keeps the count, such as a new order, is not noticed here and relies
    // on reload to empty the cache.
    if (_cache.size() != _controller->artworkCount()) {
        _cache.clear();
        for (int i = 0; i < _controller->artworkCount(); i++) {
            const QImage picture = _controller->artworkImage(i);
            // 256 is the largest icon edge that setZoomValue gives, so zooming needs no new
            // scaling; a picture of 512 by 1024 is kept as 128 by 256. A null picture is stored
            // too, because leaving it out would shift the later ones and keep the count from
            // matching.
            _cache.append(picture.isNull() ? picture
                                           : picture.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    const QImage picture = _cache.value(index.row());
    if (picture.isNull())
        return QVariant();
    return picture;
}

Qt::ItemFlags VNArtworkListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the list itself; letting it take drops allows one between the
    // pictures or on the empty area. Dragging needs a real picture.
    Qt::ItemFlags flags = QAbstractListModel::flags(index) | Qt::ItemIsDropEnabled;
    if (index.isValid())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

Qt::DropActions VNArtworkListModel::supportedDropActions() const
{
    // dropMimeData does not look at the action: the browser's own indexes move pictures, other
    // data adds them.
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions VNArtworkListModel::supportedDragActions() const
{
    // A move within the list is done by the drop alone: the view must not
    // remove the rows again afterwards.
    return Qt::CopyAction;
}

QStringList VNArtworkListModel::mimeTypes() const
{
    return {kArtworkIndexesType, QStringLiteral("text/uri-list"), QStringLiteral("image/tiff"),
            QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")};
}

QMimeData* VNArtworkListModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    QMimeData* data = _controller->mimeDataForArtworks(rows);
    // If the controller has nothing to offer, an empty container still carries the indexes, so the
    // pictures can be moved within the list.
    if (!data)
        data = new QMimeData;
    // The rows are written as decimal numbers, each followed by a space: rows 0 and 2 give "0 2 ".
    // dropMimeData reads this form back.
    QByteArray list;
    for (int row : rows)
        list += QByteArray::number(row) + ' ';
    data->setData(kArtworkIndexesType, list);
    return data;
}

bool VNArtworkListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    return data && (data->hasFormat(kArtworkIndexesType) || data->hasUrls() || data->hasImage() ||
                    data->hasFormat(QStringLiteral("image/tiff")) || data->hasFormat(QStringLiteral("image/png")));
}

bool VNArtworkListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                      const QModelIndex& parent)
{
    if (!data)
        return false;
    // The own indexes are looked at first. A drag from this browser may carry the pictures in
    // other formats as well, and taking those would add copies instead of moving.
    if (data->hasFormat(kArtworkIndexesType)) {
        QList<int> rows;
        for (const QByteArray& piece : data->data(kArtworkIndexesType).split(' ')) {
            bool ok = false;
            const int value = piece.toInt(&ok);
            // Splitting "0 2 " yields a last, empty piece; it is no number and is skipped.
            if (ok)
                rows.append(value);
        }
        // A drop between pictures gives the row directly. Dropped on a picture, row is -1 and the
        // picture's own row counts; on the empty area there is no parent either, and the
        // destination is the end.
        int destination = row >= 0 ? row : (parent.isValid() ? parent.row() : rowCount());
        _controller->moveArtworks(rows, destination);
        return true;
    }
    // Data from elsewhere is handed over without the drop position. The drop counts as taken if at
    // least one picture was added.
    return _controller->addArtworks(VNMovieViewController::artworkSourcesFromMimeData(data)) > 0;
}

// The cache is emptied inside the reset, so pictures that changed while their number stayed the
// same are fetched anew.
void VNArtworkListModel::reload()
{
    beginResetModel();
    _cache.clear();
    endResetModel();
}

// ---- VNImageBrowserView -------------------------------------------------------------------------

VNImageBrowserView::VNImageBrowserView(QWidget* parent) : QListView(parent)
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Snap);
    setResizeMode(QListView::Adjust);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
    setDropIndicatorShown(true);
    setAcceptDrops(true);
    setSpacing(6);
    // Gives the icons and the grid their first size; the zoom slider starts at 100, which stands
    // for the same value.
    setZoomValue(1.0);
}

bool VNImageBrowserView::pasteboardHasSupportedType() const
{
    return clipboardHasOneOf(_pasteboardTypes);
}

void VNImageBrowserView::setZoomValue(double zoom)
{
    _zoom = std::clamp(zoom, 0.1, 1.0);
    // Maps the zoom from 0.1 to 1.0 evenly onto an edge from 32 to 256 pixels: 0.1 gives 32, 0.55
    // gives 32 + 224 * 0.5 = 144, and 1.0 gives 256. Values outside were clamped above. The grid
    // is 12 pixels wider to leave a gap.
    const int edge = int(32 + (256 - 32) * (_zoom - 0.1) / 0.9);
    setIconSize(QSize(edge, edge));
    setGridSize(QSize(edge + 12, edge + 12));
    viewport()->update();
}

QList<int> VNImageBrowserView::selectedItemIndexes() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The selection model lists indexes in no promised order; callers get them ascending. Before a
    // model is set there is no selection model, and the list is empty.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The browser does not change the artwork itself: paste and del emit signals that VNMovieView
// turns into calls to the controller.
void VNImageBrowserView::paste()
{
    if (pasteboardHasSupportedType())
        emit pasteRequested();
}

void VNImageBrowserView::del()
{
    emit deleteRequested();
}

void VNImageBrowserView::keyPressEvent(QKeyEvent* event)
{
    // The key is accepted even if the clipboard holds nothing suitable, so it does not travel on
    // to a parent widget.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        del();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

// ---- VNMovieView --------------------------------------------------------------------------------

VNMovieView::VNMovieView(std::shared_ptr<KRMetadata> metadata, VNDocument* document, QUndoStack* undoStack,
                         QWidget* parent)
    : QWidget(parent),
      _controller(std::make_unique<VNMovieViewController>(std::move(metadata), document, undoStack))
{
    setObjectName(QStringLiteral("MovieView"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 3);
    // Each build function has to run before the layout lines after it, because it creates the
    // widgets that they add. The controller already exists by then; the models are given a plain
    // pointer to it.
    buildTagArea();
    left->addWidget(_tagsTableView);
    auto* tagButtons = new QHBoxLayout;
    tagButtons->addWidget(_tagList);
    tagButtons->addWidget(_removeTag);
    tagButtons->addWidget(_setList);
    tagButtons->addStretch();
    left->addLayout(tagButtons);

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 2);
    buildControls();
    auto* form = new QFormLayout;
    form->addRow(tr("Media Kind:"), _mediaKind);
    form->addRow(tr("Content Rating:"), _contentRating);
    form->addRow(tr("HD Video:"), _hdVideo);
    // The empty label keeps the box in line with the fields above.
    form->addRow(QString(), _gapless);
    form->addRow(QString(), _podcast);
    right->addLayout(form);
    buildArtworkArea();
    right->addWidget(_imageBrowser, 1);
    auto* artButtons = new QHBoxLayout;
    artButtons->addWidget(_addArtwork);
    artButtons->addWidget(_removeArtwork);
    artButtons->addWidget(_zoom);
    right->addLayout(artButtons);

    // The save-set sheet.
    _saveWindow = new QDialog(this);
    _saveWindow->setObjectName(QStringLiteral("saveWindow"));
    _saveWindow->setWindowModality(Qt::WindowModal);
    _saveWindow->setWindowTitle(tr("Save Set"));
    auto* sheet = new QVBoxLayout(_saveWindow);
    sheet->addWidget(new QLabel(tr("Set name:")));
    _presetName = new QLineEdit;
    _presetName->setObjectName(QStringLiteral("presetName"));
    sheet->addWidget(_presetName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Save)->setText(tr("Save"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    sheet->addWidget(buttons);
    // These are the button box's signals, not the dialog's, so closing the dialog in
    // closeSaveSheet does not call back into it.
    connect(buttons, &QDialogButtonBox::accepted, this, &VNMovieView::saveSet);
    connect(buttons, &QDialogButtonBox::rejected, this, &VNMovieView::closeSaveSheet);

    connect(_controller.get(), &VNMovieViewController::tagsChanged, this, &VNMovieView::reloadTags);
    connect(_controller.get(), &VNMovieViewController::codesChanged, this, &VNMovieView::showCodes);
    connect(_controller.get(), &VNMovieViewController::artworkChanged, _artworkModel, &VNArtworkListModel::reload);
    connect(VNPresetManager::sharedManager(), &VNPresetManager::presetManagerUpdated, this,
            &VNMovieView::updateSetsMenu);
    // The signals report later changes only, so the menu and the controls are filled once by hand.
    // The tags need no such call, as their model copied the names when it was made.
    updateSetsMenu();
    showCodes();
}

VNMovieView::~VNMovieView()
{
    // The child widgets are destroyed after this destructor has run, by the base class. Until then
    // the table must not hold this view as its delegate, since its calls would reach an object
    // already taken apart.
    _tagsTableView->setTableDelegate(nullptr);
}

void VNMovieView::buildTagArea()
{
    _tagsModel = new VNMetadataTagsModel(_controller.get(), this);
    _tagsTableView = new VNTableView;
    _tagsTableView->setObjectName(QStringLiteral("tagsTableView"));
    _tagsTableView->setModel(_tagsModel);
    // The table hands delete, copy, cut and paste back to this view, through the ...TableView
    // methods near the end.
    _tagsTableView->setTableDelegate(this);
    _tagsTableView->setDefaultEditingColumn(VNMetadataTagsModel::ValueColumn);
    _tagsTableView->setPasteboardTypes({VNMetadataPasteboardType, QStringLiteral("text/plain")});
    // The view does not take ownership of an item delegate, so the table is made its parent.
    _tagsTableView->setItemDelegateForColumn(VNMetadataTagsModel::ValueColumn,
                                             new VNTagValueDelegate(_tagsTableView));
    _tagsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tagsTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _tagsTableView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    _tagsTableView->setWordWrap(true);
    _tagsTableView->verticalHeader()->hide();
    _tagsTableView->verticalHeader()->setMinimumSectionSize(14);
    // Together with the word wrap this lets a row grow to the height of a long value.
    _tagsTableView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _tagsTableView->horizontalHeader()->hide();
    _tagsTableView->horizontalHeader()->setSectionResizeMode(VNMetadataTagsModel::ValueColumn,
                                                            QHeaderView::Stretch);
    _tagsTableView->setColumnWidth(VNMetadataTagsModel::NameColumn, 130);
    _tagsTableView->setShowGrid(false);
    // The selection model exists only once setModel has been called, and another call would
    // replace it and lose this connection. _removeTag is created further down, before the user can
    // select anything.
    connect(_tagsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { _removeTag->setEnabled(_tagsTableView->hasSelectedRow()); });
    // New rows keep the selected names selected.
    connect(_tagsModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Names are kept rather than rows, since a tag added or removed shifts the rows below it.
        _selectedBeforeReset.clear();
        for (int row : selectedRows())
            _selectedBeforeReset.append(_tagsModel->nameForRow(row));
    });
    // This must be connected after setModel. Slots run in the order of their connection, so the
    // selection model has already cleared itself when the names are selected again; the other way
    // round the restored selection would be wiped.
    connect(_tagsModel, &QAbstractItemModel::modelReset, this, [this] {
        for (const QString& name : std::as_const(_selectedBeforeReset)) {
            const int row = rowOfTag(name);
            // A name that is gone from the new rows is passed over.
            if (row >= 0)
                _tagsTableView->selectionModel()->select(_tagsModel->index(row, 0),
                                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        _selectedBeforeReset.clear();
        // Clearing in a reset sends no selectionChanged, so if nothing was selected again the
        // button has to be updated here.
        _removeTag->setEnabled(_tagsTableView->hasSelectedRow());
    });

    _tagList = new QComboBox;
    _tagList->setObjectName(QStringLiteral("tagList"));
    _tagList->addItem(tr("Add Tag"));
    _tagList->addItems(KRMetadata::writableMetadata());
    _tagList->setMaxVisibleItems(25);
    // Item 0 is the pop-up's title and adds nothing. After a choice the pop-up returns to it, so
    // the same tag can be chosen again.
    connect(_tagList, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            _controller->addTag(_tagList->itemText(index));
        const QSignalBlocker quiet(_tagList);
        _tagList->setCurrentIndex(0);
    });

    _removeTag = new QPushButton(tr("Remove"));
    _removeTag->setObjectName(QStringLiteral("removeTag"));
    _removeTag->setEnabled(false);
    connect(_removeTag, &QPushButton::clicked, this, &VNMovieView::removeTag);

    _setList = new QToolButton;
    _setList->setObjectName(QStringLiteral("setList"));
    _setList->setText(tr("Sets"));
    _setList->setPopupMode(QToolButton::InstantPopup);
    _setMenu = new QMenu(_setList);
    _setList->setMenu(_setMenu);
}

// The controls are connected through activated and clicked, which come from the user and not from
// setCurrentIndex or setChecked. showCodes can therefore set them without writing the values back
// to the controller.
void VNMovieView::buildControls()
{
    _mediaKind = new QComboBox;
    _mediaKind->setObjectName(QStringLiteral("mediaKind"));
    fillCodes(_mediaKind, VNMovieViewController::mediaKindItems());
    connect(_mediaKind, &QComboBox::activated, this,
            [this] { _controller->changeMediaKind(_mediaKind->currentData().toInt()); });
    _contentRating = new QComboBox;
    _contentRating->setObjectName(QStringLiteral("contentRating"));
    fillCodes(_contentRating, VNMovieViewController::contentRatingItems());
    connect(_contentRating, &QComboBox::activated, this,
            [this] { _controller->changeContentRating(_contentRating->currentData().toInt()); });
    _hdVideo = new QComboBox;
    _hdVideo->setObjectName(QStringLiteral("hdVideo"));
    fillCodes(_hdVideo, VNMovieViewController::hdVideoItems());
    connect(_hdVideo, &QComboBox::activated, this,
            [this] { _controller->changeHdVideo(_hdVideo->currentData().toInt()); });
    _gapless = new QCheckBox(tr("Gapless"));
    _gapless->setObjectName(QStringLiteral("gapless"));
    connect(_gapless, &QCheckBox::clicked, this, [this](bool on) { _controller->changeGapless(on); });
    _podcast = new QCheckBox(tr("Podcast"));
    _podcast->setObjectName(QStringLiteral("podcast"));
    connect(_podcast, &QCheckBox::clicked, this, [this](bool on) { _controller->changePodcast(on); });
}

void VNMovieView::buildArtworkArea()
{
    _artworkModel = new VNArtworkListModel(_controller.get(), this);
    _imageBrowser = new VNImageBrowserView;
    _imageBrowser->setObjectName(QStringLiteral("imageBrowser"));
    _imageBrowser->setModel(_artworkModel);
    _imageBrowser->setPasteboardTypes({QStringLiteral("image/tiff"), QStringLiteral("image/png"),
                                       QStringLiteral("application/x-qt-image"), QStringLiteral("text/uri-list")});
    connect(_imageBrowser, &VNImageBrowserView::pasteRequested, this, &VNMovieView::pasteArtwork);
    connect(_imageBrowser, &VNImageBrowserView::deleteRequested, this, &VNMovieView::removeArtwork);

    _addArtwork = new QPushButton(tr("Add…"));
    _addArtwork->setObjectName(QStringLiteral("addArtwork"));
    connect(_addArtwork, &QPushButton::clicked, this, &VNMovieView::selectArtwork);
    _removeArtwork = new QPushButton(tr("Remove"));
    _removeArtwork->setObjectName(QStringLiteral("removeArtwork"));
    _removeArtwork->setEnabled(false);
    connect(_removeArtwork, &QPushButton::clicked, this, &VNMovieView::removeArtwork);
    // Used for both signals below, because a reset empties the selection without sending
    // selectionChanged; the button would otherwise stay enabled with nothing selected.
    auto updateRemove = [this] { _removeArtwork->setEnabled(!_imageBrowser->selectedItemIndexes().isEmpty()); };
    connect(_imageBrowser->selectionModel(), &QItemSelectionModel::selectionChanged, this, updateRemove);
    connect(_artworkModel, &QAbstractItemModel::modelReset, this, updateRemove);

    _zoom = new QSlider(Qt::Horizontal);
    _zoom->setObjectName(QStringLiteral("zoomSlider"));
    // Whole steps from 10 to 100 are divided by 100, which gives exactly the range from 0.1 to 1.0
    // that setZoomValue allows.
    _zoom->setRange(10, 100);
    _zoom->setValue(100);
    connect(_zoom, &QSlider::valueChanged, this, [this](int value) { _imageBrowser->setZoomValue(value / 100.0); });
}

void VNMovieView::showCodes()
{
    const KRMetadata& metadata = *_controller->metadata();
    selectCode(_mediaKind, metadata.mediaKind());
    selectCode(_contentRating, metadata.contentRating());
    selectCode(_hdVideo, metadata.hdVideo());
    // Any value other than 0 shows as a tick.
    _gapless->setChecked(metadata.gapless() != 0);
    _podcast->setChecked(metadata.podcast() != 0);
}

void VNMovieView::reloadTags()
{
    _tagsModel->reload();
}

int VNMovieView::rowOfTag(const QString& name) const
{
    return _tagsModel->rowOfName(name);
}

QList<int> VNMovieView::selectedRows() const
{
    QList<int> rows;
    if (!_tagsTableView->selectionModel())
        return rows;
    for (const QModelIndex& index : _tagsTableView->selectionModel()->selectedRows())
        rows.append(index.row());
    // Sorted, so that removal and copying get the rows from top to bottom, whatever the order of
    // selection.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Builds the menu afresh whenever the presets change. This is needed because a preset's action
// remembers its position in the list and not its name; in an outdated menu the position could
// belong to another preset.
void VNMovieView::updateSetsMenu()
{
    _setMenu->clear();
    _setMenu->addAction(tr("Save Set"), this, &VNMovieView::showSaveSet);
    _setMenu->addSeparator();
    const QString builtIn[] = {QStringLiteral("All"), QStringLiteral("Movie"), QStringLiteral("TV Show")};
    // The position in the array is the number handed to addMetadataSet: "Movie" sends 1.
    for (int which = 0; which < 3; which++)
        _setMenu->addAction(builtIn[which], this, [this, which] { _controller->addMetadataSet(which); });
    const QStringList presets = VNMovieViewController::presetNames();
    if (presets.isEmpty())
        return;
    _setMenu->addSeparator();
    for (int i = 0; i < presets.size(); i++) {
        QAction* item = _setMenu->addAction(presets[i], this, [this, i] { _controller->applySet(i); });
        // The first nine presets get Ctrl+1 to Ctrl+9; there is no single digit left for a tenth.
        if (i < 9)
            item->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(i + 1)));
    }
}

// The Remove button and the table's delete and cut commands meet here.
void VNMovieView::removeTag()
{
    // An open editor keeps its row.
    if (_tagsTableView->isEditingCell())
        return;
    _controller->removeRows(selectedRows());
}

void VNMovieView::showSaveSet()
{
    // open returns at once; the answer arrives later in saveSet or closeSaveSheet. The dialog is
    // reused, so the name typed last is still in the field.
    _saveWindow->open();
}

void VNMovieView::saveSet()
{
    // The Sets menu is not touched here; updateSetsMenu runs when the preset manager reports a
    // change.
    _controller->saveSet(_presetName->text());
    closeSaveSheet();
}

void VNMovieView::closeSaveSheet()
{
    _saveWindow->done(0);
    _saveWindow->hide();
}

void VNMovieView::selectArtwork()
{
    auto* panel = new QFileDialog(this, tr("Add Artwork"));
    panel->setObjectName(QStringLiteral("artworkPanel"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setWindowModality(Qt::WindowModal);
    // The panel is made anew for each call and deletes itself on closing, so its files are read in
    // the accepted handler. Cancelling adds nothing.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setMimeTypeFilters({QStringLiteral("image/jpeg"), QStringLiteral("image/png"), QStringLiteral("image/bmp"),
                               QStringLiteral("image/gif"), QStringLiteral("image/tiff")});
    connect(panel, &QFileDialog::accepted, this, [this, panel] {
        QList<VNArtworkSource> sources;
        for (const QUrl& url : panel->selectedUrls())
            sources.append(url);
        // The chosen files go over in a single call, not one by one.
        _controller->addArtworks(sources);
    });
    panel->open();
}

// Reached from the button and from the Delete and Backspace keys in the browser.
void VNMovieView::removeArtwork()
{
    _controller->removeArtworks(_imageBrowser->selectedItemIndexes());
}

void VNMovieView::pasteArtwork()
{
    // The clipboard goes through the same conversion as a drop on the browser, so both understand
    // the same kinds of data.
    _controller->addArtworks(
        VNMovieViewController::artworkSourcesFromMimeData(QApplication::clipboard()->mimeData()));
}

void VNMovieView::deleteSelectionFromTableView(VNTableView*)
{
    removeTag();
}

void VNMovieView::copySelectionFromTableView(VNTableView*)
{
    const QList<int> rows = selectedRows();
    // With nothing selected the clipboard keeps what it has. Otherwise it takes ownership of the
    // new data.
    if (!rows.isEmpty())
        QApplication::clipboard()->setMimeData(_controller->mimeDataForRows(rows));
}

void VNMovieView::cutSelectionFromTableView(VNTableView* tableView)
{
    // The copy comes first, while the rows still exist. With a cell editor open removeTag leaves
    // the rows in place, so a cut then amounts to a copy.
    copySelectionFromTableView(tableView);
    removeTag();
}

void VNMovieView::pasteToTableView(VNTableView*)
{
    _controller->paste(QApplication::clipboard()->mimeData());
}

// Gives null when there is no document, no file or no metadata, so the caller must check before
// using the pane. The edits go on the document's own undo stack.
QWidget* makeMetadataPane(VNDocument* document, QWidget* parent)
{
    if (!document || !document->mp4File() || !document->mp4File()->metadata())
        return nullptr;
    return new VNMovieView(document->mp4File()->metadata(), document, document->undoStack(), parent);
}
