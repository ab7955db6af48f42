/*
 * Moves thumbnail addresses batch by batch from a waiting list into selectable items and gives the
 * delegate a single answer. Each batch is announced to listeners first; then a download starts
 * whose callback stores pictures by index. Items are only ever appended, so an index keeps naming
 * the same position in the list given at construction. The selection is kept sorted and free of
 * duplicates.
 */
#include "app/artwork/VNArtworkSelector.h"

#include <QPointer>
#include <algorithm>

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

VNArtworkSelector::VNArtworkSelector(VNArtworkSelectorDelegate* delegate, const QList<QUrl>& imageURLs,
                                     const QStringList& artworkProviderNames, QObject* parent)
    : QObject(parent), _delegate(delegate), _imageURLsUnloaded(imageURLs), _artworkProviderNames(artworkProviderNames)
{
    _images.reserve(size_t(imageURLs.size()));
    // itemsAdded is emitted here before anyone can have connected to it, so a view must read
    // images() itself for the first batch.
    showBatch();
    if (!_images.empty())
        _selection = {0};
}

VNArtworkSelector::~VNArtworkSelector()
{
    for (const auto& batch : _downloads)
        batch->cancel();
}

void VNArtworkSelector::showBatch()
{
    // Position of the first new item: 23 addresses give batches starting at 0, 10 and 20, the last
    // with three items.
    const int first = int(_images.size());
    QList<VNArtworkDownloads::Request> requests;
    while (!_imageURLsUnloaded.isEmpty() && int(_images.size()) - first < kBatchSize) {
        myImageObject item;
        item.setURL(_imageURLsUnloaded.takeFirst());
        const int index = int(_images.size());
        // value() yields a null name when the list of names is shorter, and the item then has no
        // title.
        item.setArtworkProviderName(_artworkProviderNames.value(index));
        requests.append({index, item.url(), QUrl()});
        _images.push_back(std::move(item));
    }
    if (requests.isEmpty())
        return;
    // Emitted before the download starts, so listeners have a cell for each index before its
    // picture comes.
    emit itemsAdded(first);
    // The thumbnails fill in as they arrive.
    QPointer<VNArtworkSelector> self(this);
    _downloads.push_back(VNArtworkDownloads::start(
        requests,
        [self](int index, const QByteArray&, qint32, const QImage& picture) {
            // The download can outlive the selector; the QPointer is null by then and the result
            // is dropped.
            if (!self || index < 0 || size_t(index) >= self->_images.size())
                return;
            self->_images[size_t(index)].image = picture;
            emit self->thumbnailArrived(index);
        },
        nullptr));
}

void VNArtworkSelector::loadMoreArtwork()
{
    showBatch();
}

void VNArtworkSelector::setSelectionIndexes(const QList<int>& indexes)
{
    // With ten items shown, {4, 2, 4, 99} becomes {2, 4}. Sorting also lets the comparison below
    // ignore the order of the positions given.
    QList<int> selection;
    for (int index : indexes)
        if (index >= 0 && size_t(index) < _images.size() && !selection.contains(index))
            selection.append(index);
    std::sort(selection.begin(), selection.end());
    if (selection == _selection)
        return;
    _selection = selection;
    emit selectionChanged();
}

void VNArtworkSelector::addArtwork()
{
    if (_answered || !_delegate)
        return;
    // Set before the call, so a second command issued while the delegate answers is ignored and no
    // member is touched afterwards.
    _answered = true;
    // The delegate may let this selector go while it answers.
    _delegate->selectArtworkDone(_selection);
}

void VNArtworkSelector::addNoArtwork()
{
    if (_answered || !_delegate)
        return;
    _answered = true;
    _delegate->selectArtworkDone(std::nullopt);
}
