// The metadata editor pane: the tag table (name, value) with its add-tag
// and tag-set pop-ups, the media-kind, content-rating and HD-video pop-ups,
// the gapless and podcast boxes, and the artwork browser. The widgets only
// show what VNMovieViewController holds and hand it the user's edits.
#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QListView>
#include <QWidget>
#include <memory>

#include "app/common/VNTableView.h"
#include "app/metadata/VNMovieViewController.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;

// The tag rows of the controller: column 0 the name, column 1 the value.
class VNMetadataTagsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { NameColumn = 0, ValueColumn = 1 };
    explicit VNMetadataTagsModel(VNMovieViewController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The tag name a row shows, and the row of a name (-1: none).
    QString nameForRow(int row) const { return _names.value(row); }
    int rowOfName(const QString& name) const { return int(_names.indexOf(name)); }

    // Shows the controller's rows again. While the rows are the same names
    // in the same order only the values are said to have changed: a value
    // edit comes back here from inside the view's commit of its editor, and
    // a reset then would take the editor from the view before the view has
    // closed it. Other rows (names added, removed) reset the model.
    void reload();

private:
    VNMovieViewController* _controller;
    // The names of the rows as the view knows them.
    QStringList _names;
};

// The artworks of the controller, as pictures, in order; drags within the
// list move them, drops and pastes of pictures or picture files add them.
class VNArtworkListModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit VNArtworkListModel(VNMovieViewController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    void reload();

private:
    VNMovieViewController* _controller;
    // The pictures shown, decoded and scaled to the largest icon once per
    // reload (not on every paint).
    mutable QList<QImage> _cache;
};

// The artwork browser: an icon list whose zoom is the icon size, with
// paste of pictures when the clipboard holds one.
class VNImageBrowserView : public QListView {
    Q_OBJECT

public:
    explicit VNImageBrowserView(QWidget* parent = nullptr);

    // The clipboard formats whose presence enables paste.
    QStringList pasteboardTypes() const { return _pasteboardTypes; }
    void setPasteboardTypes(const QStringList& types) { _pasteboardTypes = types; }
    bool pasteboardHasSupportedType() const;
    // 0.1 to 1: the icon edge from 32 to 256 pixels.
    void setZoomValue(double zoom);
    double zoomValue() const { return _zoom; }
    QList<int> selectedItemIndexes() const;

public slots:
    // The Edit menu's commands while the browser has the focus.
    void paste();
    void del();

signals:
    void pasteRequested();
    void deleteRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList _pasteboardTypes;
    double _zoom = 1.0;
};

class VNMovieView : public QWidget, public VNTableViewDelegate {
    Q_OBJECT

public:
    VNMovieView(std::shared_ptr<KRMetadata> metadata, VNDocument* document, QUndoStack* undoStack,
                QWidget* parent = nullptr);
    ~VNMovieView() override;

    VNMovieViewController& controller() const { return *_controller; }
    VNTableView* tagsTableView() const { return _tagsTableView; }
    VNMetadataTagsModel* tagsModel() const { return _tagsModel; }
    QComboBox* tagList() const { return _tagList; }
    QToolButton* setList() const { return _setList; }
    QMenu* setMenu() const { return _setMenu; }
    QComboBox* mediaKind() const { return _mediaKind; }
    QComboBox* contentRating() const { return _contentRating; }
    QComboBox* hdVideo() const { return _hdVideo; }
    QCheckBox* gapless() const { return _gapless; }
    QCheckBox* podcast() const { return _podcast; }
    QPushButton* removeTagButton() const { return _removeTag; }
    VNImageBrowserView* imageBrowser() const { return _imageBrowser; }
    VNArtworkListModel* artworkModel() const { return _artworkModel; }
    QPushButton* removeArtworkButton() const { return _removeArtwork; }
    QDialog* saveWindow() const { return _saveWindow; }
    QLineEdit* presetName() const { return _presetName; }

    // The row of a tag name, or -1.
    int rowOfTag(const QString& name) const;
    QList<int> selectedRows() const;

    // The commands of the controls.
    void removeTag();
    void showSaveSet();
    void saveSet();
    void closeSaveSheet();
    void selectArtwork();
    void removeArtwork();
    void pasteArtwork();
    void updateSetsMenu();

    // VNTableViewDelegate
    bool answersDeleteSelection() const override { return true; }
    void deleteSelectionFromTableView(VNTableView* tableView) override;
    bool answersCopySelection() const override { return true; }
    void copySelectionFromTableView(VNTableView* tableView) override;
    bool answersCutSelection() const override { return true; }
    void cutSelectionFromTableView(VNTableView* tableView) override;
    bool answersPaste() const override { return true; }
    void pasteToTableView(VNTableView* tableView) override;

private:
    void buildTagArea();
    void buildControls();
    void buildArtworkArea();
    void showCodes();
    void reloadTags();

    std::unique_ptr<VNMovieViewController> _controller;
    VNTableView* _tagsTableView = nullptr;
    VNMetadataTagsModel* _tagsModel = nullptr;
    QComboBox* _tagList = nullptr;
    QToolButton* _setList = nullptr;
    QMenu* _setMenu = nullptr;
    QComboBox* _mediaKind = nullptr;
    QComboBox* _contentRating = nullptr;
    QComboBox* _hdVideo = nullptr;
    QCheckBox* _gapless = nullptr;
    QCheckBox* _podcast = nullptr;
    QPushButton* _removeTag = nullptr;
    QDialog* _saveWindow = nullptr;
    QLineEdit* _presetName = nullptr;
    VNImageBrowserView* _imageBrowser = nullptr;
    VNArtworkListModel* _artworkModel = nullptr;
    QPushButton* _addArtwork = nullptr;
    QPushButton* _removeArtwork = nullptr;
    QSlider* _zoom = nullptr;
    // The names selected when the rows were last reset.
    QStringList _selectedBeforeReset;
};

// The document window's pane for its file's tags (no track selected): the
// editor over the file's metadata, its edits on the document's undo stack.
QWidget* makeMetadataPane(VNDocument* document, QWidget* parent);
