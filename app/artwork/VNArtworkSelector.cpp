#include "app/artwork/VNArtworkSelector.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "app/artwork/VNArtworkDownloads.h"

// ---- myImageObject ------------------------------------------------------------------------------

void myImageObject::setURL(const QUrl& url)
{
    if (url == _url)
        return;
    _url = url;
    _urlString = url.toString(QUrl::FullyEncoded);
}

QString myImageObject::imageTitle() const
{
    if (_artworkProviderName.isNull())
        return QString();
    return _artworkProviderName.section(QLatin1Char('|'), 0, 0);
}

QString myImageObject::imageSubtitle() const
{
    if (!_artworkProviderName.contains(QLatin1Char('|')))
        return QString();
    return _artworkProviderName.section(QLatin1Char('|'), 1, 1);
}

// ---- VNArtworkSelector --------------------------------------------------------------------------

namespace {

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
    painter.drawRect(0, 0, 159, 159);
    return QIcon(pixmap);
}

}  // namespace

VNArtworkSelector::VNArtworkSelector(VNArtworkSelectorDelegate* delegate, const QList<QUrl>& imageURLs,
                                     const QStringList& artworkProviderNames, QWidget* parent)
    : QDialog(parent), _delegate(delegate), _imageURLsUnloaded(imageURLs),
      _artworkProviderNames(artworkProviderNames)
{
    setObjectName(QStringLiteral("ArtworkSelector"));
    setWindowTitle(tr("Select Artwork"));
    setWindowModality(Qt::WindowModal);
    resize(640, 480);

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
    _addArtworkButton->setDefault(true);
    buttons->addWidget(_addArtworkButton);
    layout->addLayout(buttons);

    connect(_slider, &QSlider::valueChanged, this, &VNArtworkSelector::zoomSliderDidChange);
    connect(_loadMoreArtworkButton, &QPushButton::clicked, this, &VNArtworkSelector::loadMoreArtwork);
    connect(none, &QPushButton::clicked, this, &VNArtworkSelector::addNoArtwork);
    connect(_addArtworkButton, &QPushButton::clicked, this, &VNArtworkSelector::addArtwork);
    connect(_imageBrowser, &QListWidget::itemSelectionChanged, this, &VNArtworkSelector::selectionDidChange);
    connect(_imageBrowser, &QListWidget::itemDoubleClicked, this, [this] { addArtwork(); });

    zoomSliderDidChange(_slider->value());
    _images.reserve(size_t(imageURLs.size()));
    showBatch();
    if (_imageBrowser->count() > 0)
        _imageBrowser->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    selectionDidChange();
}

VNArtworkSelector::~VNArtworkSelector()
{
    for (const auto& batch : _downloads)
        batch->cancel();
}

void VNArtworkSelector::showBatch()
{
    QList<VNArtworkDownloads::Request> requests;
    int added = 0;
    while (!_imageURLsUnloaded.isEmpty() && added < kBatchSize) {
        myImageObject item;
        item.setURL(_imageURLsUnloaded.takeFirst());
        item.setArtworkProviderName(_artworkProviderNames.value(int(_images.size())));
        const int index = int(_images.size());
        requests.append({index, item.url(), QUrl()});
        auto* cell = new QListWidgetItem(placeholderIcon(), itemText(item));
        cell->setToolTip(item.imageUID());
        _imageBrowser->addItem(cell);
        _images.push_back(std::move(item));
        added++;
    }
    _loadMoreArtworkButton->setEnabled(!_imageURLsUnloaded.isEmpty());
    if (requests.isEmpty())
        return;
    // The thumbnails fill in as they arrive.
    QPointer<VNArtworkSelector> self(this);
    _downloads.push_back(VNArtworkDownloads::start(
        requests,
        [self](int index, const QByteArray&, qint32, const QImage& picture) {
            if (self)
                self->thumbnailArrived(index, picture);
        },
        nullptr));
}

void VNArtworkSelector::thumbnailArrived(int index, const QImage& picture)
{
    if (index < 0 || size_t(index) >= _images.size())
        return;
    _images[size_t(index)].image = picture;
    QListWidgetItem* cell = _imageBrowser->item(index);
    if (!cell)
        return;
    cell->setIcon(QIcon(QPixmap::fromImage(picture.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
    // A picture seldom has the empty cell's square shape: the view only
    // resizes the cell in place, left of where a layout centres it, its
    // label cut to the new width and the old cell showing beside it. Lay
    // the cells out again (and draw them all anew).
    _imageBrowser->doItemsLayout();
}

void VNArtworkSelector::loadMoreArtwork()
{
    showBatch();
}

void VNArtworkSelector::zoomSliderDidChange(int value)
{
    _imageBrowser->setIconSize(QSize(value, value));
    _imageBrowser->setGridSize(QSize(value + 24, value + 48));
    _imageBrowser->viewport()->update();
}

QList<int> VNArtworkSelector::selectionIndexes() const
{
    QList<int> rows;
    for (const QModelIndex& index : _imageBrowser->selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void VNArtworkSelector::selectionDidChange()
{
    _addArtworkButton->setEnabled(!selectionIndexes().isEmpty());
}

void VNArtworkSelector::addArtwork()
{
    if (_answered || !_delegate)
        return;
    _answered = true;
    // The delegate may let this sheet go while it answers.
    _delegate->selectArtworkDone(selectionIndexes());
}

void VNArtworkSelector::addNoArtwork()
{
    if (_answered || !_delegate)
        return;
    _answered = true;
    _delegate->selectArtworkDone(std::nullopt);
}

void VNArtworkSelector::reject()
{
    addNoArtwork();
}
