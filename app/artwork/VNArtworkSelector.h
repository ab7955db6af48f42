// The choice of a search result's artworks: its thumbnails, shown ten at a
// time with more on request, the positions the user selects, and the answer
// (those positions in the list given, or none). Thumbnails are fetched off
// the interface thread and fill in as they arrive; one that cannot be had
// stays without a picture and can still be chosen.
//
// It needs no widgets; its sheet (VNArtworkSelectorWindow) shows the items
// and hands it the user's selection and commands.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

class VNArtworkDownloads;

// One thumbnail: its address and the provider name that labels it
// ("TheTVDB|season 2": title "TheTVDB", subtitle "season 2").
class myImageObject {
public:
    void setURL(const QUrl& url);
    QUrl url() const { return _url; }
    void setArtworkProviderName(const QString& name) { _artworkProviderName = name; }
    QString artworkProviderName() const { return _artworkProviderName; }

    QString imageUID() const { return _urlString; }
    // The provider before the first "|" (the whole name without one; null
    // without a name).
    QString imageTitle() const;
    // The text between the first and the second "|"; null without a "|".
    QString imageSubtitle() const;

    // The picture once it has arrived.
    QImage image;

private:
    QUrl _url;
    QString _urlString;
    QString _artworkProviderName;
};

class VNArtworkSelectorDelegate {
public:
    virtual ~VNArtworkSelectorDelegate() = default;
    // The chosen positions, ascending, or nothing when none was wanted.
    virtual void selectArtworkDone(const std::optional<QList<int>>& indexes) = 0;
};

class VNArtworkSelector : public QObject {
    Q_OBJECT

public:
    static constexpr int kBatchSize = 10;

    // The thumbnail addresses and their provider names (same length). The
    // first batch is shown at once, its first item selected.
    VNArtworkSelector(VNArtworkSelectorDelegate* delegate, const QList<QUrl>& imageURLs,
                      const QStringList& artworkProviderNames, QObject* parent = nullptr);
    ~VNArtworkSelector() override;

    // The items shown, in the order given.
    const std::vector<myImageObject>& images() const { return _images; }
    // Whether thumbnails are left to show.
    bool canLoadMore() const { return !_imageURLsUnloaded.isEmpty(); }
    // Shows the next batch.
    void loadMoreArtwork();

    // The selected positions, ascending.
    QList<int> selectionIndexes() const { return _selection; }
    // Positions of items not shown are left out.
    void setSelectionIndexes(const QList<int>& indexes);
    // Adding needs at least one selected item.
    bool canAddArtwork() const { return !_selection.isEmpty(); }

    // The answer to the delegate, given once: the selection, or nothing.
    void addArtwork();
    void addNoArtwork();

signals:
    // The items from `first` to the end of images() were added.
    void itemsAdded(int first);
    // The picture of the item at `index` arrived.
    void thumbnailArrived(int index);
    void selectionChanged();

private:
    void showBatch();

    VNArtworkSelectorDelegate* _delegate;
    QList<QUrl> _imageURLsUnloaded;
    std::vector<myImageObject> _images;
    QStringList _artworkProviderNames;
    QList<int> _selection;
    std::vector<std::shared_ptr<VNArtworkDownloads>> _downloads;
    bool _answered = false;
};
