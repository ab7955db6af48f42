// The artwork sheet: the thumbnails of a VNArtworkSelector in a browser,
// with a zoom slider, the button that shows ten more, and the buttons that
// add the selected ones or none. The choice is the selector's; the sheet
// shows it and hands it what the user does.
#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include "app/artwork/VNArtworkSelector.h"

class QListWidget;
class QPushButton;
class QSlider;

class VNArtworkSelectorWindow : public QDialog {
    Q_OBJECT

public:
    // Shows the selector, which stays its owner's.
    explicit VNArtworkSelectorWindow(VNArtworkSelector* selector, QWidget* parent = nullptr);
    ~VNArtworkSelectorWindow() override;

    VNArtworkSelector* selector() const { return _selector; }
    QListWidget* imageBrowser() const { return _imageBrowser; }
    QPushButton* addArtworkButton() const { return _addArtworkButton; }
    QPushButton* loadMoreArtworkButton() const { return _loadMoreArtworkButton; }
    QSlider* slider() const { return _slider; }
    // The positions selected in the browser, ascending.
    QList<int> selectionIndexes() const;

    void loadMoreArtwork();
    void zoomSliderDidChange(int value);
    void addArtwork();
    void addNoArtwork();

protected:
    // Escape chooses none.
    void reject() override;

private:
    void addCells(int first);
    void selectionDidChange();
    void thumbnailArrived(int index);

    QPointer<VNArtworkSelector> _selector;
    QListWidget* _imageBrowser = nullptr;
    QSlider* _slider = nullptr;
    QPushButton* _addArtworkButton = nullptr;
    QPushButton* _loadMoreArtworkButton = nullptr;
};
