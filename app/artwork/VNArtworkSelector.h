// The sheet in which the user picks the artworks of a search result: its
// thumbnails, ten at a time with a button that shows ten more, a zoom
// slider, and the choice of some (their positions in the list given) or
// none. Thumbnails are fetched off the interface thread and fill in as they
// arrive; one that cannot be had stays an empty cell and can still be
// chosen.
#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <vector>

class QListWidget;
class QPushButton;
class QSlider;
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

class VNArtworkSelector : public QDialog {
    Q_OBJECT

public:
    static constexpr int kBatchSize = 10;

    // The thumbnail addresses and their provider names (same length).
    VNArtworkSelector(VNArtworkSelectorDelegate* delegate, const QList<QUrl>& imageURLs,
                      const QStringList& artworkProviderNames, QWidget* parent = nullptr);
    ~VNArtworkSelector() override;

    const std::vector<myImageObject>& images() const { return _images; }
    QListWidget* imageBrowser() const { return _imageBrowser; }
    QPushButton* addArtworkButton() const { return _addArtworkButton; }
    QPushButton* loadMoreArtworkButton() const { return _loadMoreArtworkButton; }
    QSlider* slider() const { return _slider; }
    // The selected positions, ascending.
    QList<int> selectionIndexes() const;

    void loadMoreArtwork();
    void zoomSliderDidChange(int value);
    void addArtwork();
    void addNoArtwork();

protected:
    // Escape chooses none.
    void reject() override;

private:
    void showBatch();
    void selectionDidChange();
    void thumbnailArrived(int index, const QImage& picture);

    VNArtworkSelectorDelegate* _delegate;
    QListWidget* _imageBrowser = nullptr;
    QSlider* _slider = nullptr;
    QPushButton* _addArtworkButton = nullptr;
    QPushButton* _loadMoreArtworkButton = nullptr;
    QList<QUrl> _imageURLsUnloaded;
    std::vector<myImageObject> _images;
    QStringList _artworkProviderNames;
    std::vector<std::shared_ptr<VNArtworkDownloads>> _downloads;
    bool _answered = false;
};
