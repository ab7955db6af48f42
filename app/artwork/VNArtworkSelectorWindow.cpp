/*
 * Shows a selector's items as cells in a dialog and passes the user's selection and commands back
 * to it. The selector's signals drive the other direction: new items add cells, arrived pictures
 * replace icons, and selection changes enable or disable the Add button. Both directions rely on a
 * browser row being equal to the item's position in images(). The selector is held through a
 * QPointer and may disappear first, so it is tested before use.
 */
#include "app/artwork/VNArtworkSelectorWindow.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Gives one line or two: "TheTVDB|season 2" puts "season 2" under "TheTVDB", while a name without
// a subtitle stays on one line.
QString itemText(const myImageObject& item)
{
    const QString subtitle = item.imageSubtitle();
    return subtitle.isEmpty() ? item.imageTitle() : item.imageTitle() + QLatin1Char('\n') + subtitle;
}

// The empty cell of a thumbnail not (yet) at hand.
QIcon placeholderIcon()
{
    QPixmap pixmap(160, 160);
    pixmap.fill(QColor(235, 235, 235));
    QPainter painter(&pixmap);
    painter.setPen(QColor(200, 200, 200));
    // A one-pixel outline extends one pixel past the given size, so 159 keeps the right and bottom
    // edges inside the 160-pixel pixmap.
    painter.drawRect(0, 0, 159, 159);
    return QIcon(pixmap);
}

}  // namespace

VNArtworkSelectorWindow::VNArtworkSelectorWindow(VNArtworkSelector* selector, QWidget* parent)
    : QDialog(parent), _selector(selector)
{
    setObjectName(QStringLiteral("ArtworkSelector"));
    setWindowTitle(tr("Select Artwork"));
    // Blocks input to the parent window only, not to the application's other windows.
    setWindowModality(Qt::WindowModal);
    resize(640, 480);

    // Widgets placed in this layout become children of the dialog, which deletes them; the raw
    // pointers kept as members own nothing.
    auto* layout = new QVBoxLayout(this);
    _imageBrowser = new QListWidget;
    _imageBrowser->setObjectName(QStringLiteral("imageBrowser"));
    _imageBrowser->setViewMode(QListView::IconMode);
    _imageBrowser->setResizeMode(QListView::Adjust);
    _imageBrowser->setMovement(QListView::Static);
    _imageBrowser->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _imageBrowser->setWordWrap(true);
    _imageBrowser->setSpacing(6);
    layout->addWidget(_imageBrowser, 1);

    auto* buttons = new QHBoxLayout;
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("slider"));
    _slider->setRange(48, 256);
    _slider->setValue(128);
    _slider->setMaximumWidth(160);
    buttons->addWidget(_slider);
    _loadMoreArtworkButton = new QPushButton(tr("Load More"));
    _loadMoreArtworkButton->setObjectName(QStringLiteral("loadMoreArtworkButton"));
    buttons->addWidget(_loadMoreArtworkButton);
    buttons->addStretch();
    auto* none = new QPushButton(tr("Add None"));
    none->setObjectName(QStringLiteral("addNoArtworkButton"));
    buttons->addWidget(none);
    _addArtworkButton = new QPushButton(tr("Add"));
    _addArtworkButton->setObjectName(QStringLiteral("addArtworkButton"));
    // Return triggers Add when no other button takes it.
    _addArtworkButton->setDefault(true);
    buttons->addWidget(_addArtworkButton);
    layout->addLayout(buttons);

    connect(_slider, &QSlider::valueChanged, this, &VNArtworkSelectorWindow::zoomSliderDidChange);
    connect(_loadMoreArtworkButton, &QPushButton::clicked, this, &VNArtworkSelectorWindow::loadMoreArtwork);
    connect(none, &QPushButton::clicked, this, &VNArtworkSelectorWindow::addNoArtwork);
    connect(_addArtworkButton, &QPushButton::clicked, this, &VNArtworkSelectorWindow::addArtwork);
    // A double click selects its item first, then adds what is selected.
    connect(_imageBrowser, &QListWidget::itemDoubleClicked, this, [this] { addArtwork(); });

    // The slider got its value before its signal was connected, so the first icon and grid size
    // has to be applied by hand.
    zoomSliderDidChange(_slider->value());
    if (_selector) {
        connect(_selector, &VNArtworkSelector::itemsAdded, this, &VNArtworkSelectorWindow::addCells);
        connect(_selector, &VNArtworkSelector::thumbnailArrived, this, &VNArtworkSelectorWindow::thumbnailArrived);
        connect(_selector, &VNArtworkSelector::selectionChanged, this, &VNArtworkSelectorWindow::selectionDidChange);
        // Picks up the items the selector added before this window was connected, and sets the
        // state of the Load More button.
        addCells(0);
        // What the selector has selected from the start.
        const QList<int> selected = _selector->selectionIndexes();
        // Makes the first selected row current as well as selected; the loop then adds the others
        // without clearing it.
        if (!selected.isEmpty())
            _imageBrowser->setCurrentRow(selected.first(), QItemSelectionModel::ClearAndSelect);
        for (int row : selected)
            if (QListWidgetItem* cell = _imageBrowser->item(row))
                cell->setSelected(true);
    }
    // Connected only after the initial selection is in place. Otherwise restoring {0, 3} would
    // first report {0} to the selector and overwrite its selection halfway through.
    connect(_imageBrowser, &QListWidget::itemSelectionChanged, this, [this] {
        if (_selector)
            _selector->setSelectionIndexes(selectionIndexes());
    });
    // Sets the Add button's first state; without a selector it ends up disabled.
    selectionDidChange();
}

VNArtworkSelectorWindow::~VNArtworkSelectorWindow() = default;

void VNArtworkSelectorWindow::addCells(int first)
{
    if (!_selector)
        return;
    const std::vector<myImageObject>& images = _selector->images();
    // Starts after the existing cells, so an item never gets two. With 10 cells and first = 10 it
    // begins at 10; with first = 0 and 20 cells it begins at 20. Cells must be appended in item
    // order to keep rows and positions equal.
    for (size_t index = size_t(std::max(first, _imageBrowser->count())); index < images.size(); index++) {
        auto* cell = new QListWidgetItem(placeholderIcon(), itemText(images[index]));
        cell->setToolTip(images[index].imageUID());
        // The picture may have arrived before this cell was made, in which case no further signal
        // would bring it.
        if (!images[index].image.isNull())
            cell->setIcon(QIcon(QPixmap::fromImage(
                images[index].image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
        _imageBrowser->addItem(cell);
    }
    _loadMoreArtworkButton->setEnabled(_selector->canLoadMore());
}

void VNArtworkSelectorWindow::thumbnailArrived(int index)
{
    QListWidgetItem* cell = _imageBrowser->item(index);
    // item() returns null for a row outside the list, negative ones included, so the cast to
    // size_t sees no negative index.
    if (!cell || !_selector || size_t(index) >= _selector->images().size())
        return;
    const QImage& picture = _selector->images()[size_t(index)].image;
    // 256 is the slider's maximum, so zooming needs no new scaling from the source. The longer
    // side is fitted to it: 400 x 800 becomes 128 x 256, and smaller pictures are enlarged.
    cell->setIcon(QIcon(QPixmap::fromImage(picture.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    // A picture seldom has the empty cell's square shape: the view only
    // resizes the cell in place, left of where a layout centres it, its
    // label cut to the new width and the old cell showing beside it. Lay
    // the cells out again (and draw them all anew).
    _imageBrowser->doItemsLayout();
}

void VNArtworkSelectorWindow::loadMoreArtwork()
{
    if (_selector)
        _selector->loadMoreArtwork();
}

void VNArtworkSelectorWindow::zoomSliderDidChange(int value)
{
    _imageBrowser->setIconSize(QSize(value, value));
    // The extra 24 pixels across and 48 down leave room for the margins and the label: a value of
    // 128 gives cells of 152 x 176.
    _imageBrowser->setGridSize(QSize(value + 24, value + 48));
    _imageBrowser->viewport()->update();
}

QList<int> VNArtworkSelectorWindow::selectionIndexes() const
{
    QList<int> rows;
    for (const QModelIndex& index : _imageBrowser->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // The selection model promises no order for its indexes, so the rows are sorted to keep the
    // ascending result.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void VNArtworkSelectorWindow::selectionDidChange()
{
    _addArtworkButton->setEnabled(_selector && _selector->canAddArtwork());
}

void VNArtworkSelectorWindow::addArtwork()
{
    if (_selector)
        _selector->addArtwork();
}

void VNArtworkSelectorWindow::addNoArtwork()
{
    if (_selector)
        _selector->addNoArtwork();
}

// Replaces QDialog's handling without calling it: the delegate gets the answer "none", and the
// dialog is not hidden here.
void VNArtworkSelectorWindow::reject()
{
    addNoArtwork();
}
