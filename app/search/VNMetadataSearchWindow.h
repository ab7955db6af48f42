// The metadata search window: a dialog with the movie and TV tabs (query,
// provider and language), the search button, the results beside the tags
// of the selected result, the progress line and the add and cancel
// buttons. Everything it shows and decides is VNMetadataSearchController's;
// the window shows it and hands it the user's typing and commands. It
// shows the artwork choice as a sheet on itself while the search asks for
// one, and finishes when the search has answered.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <memory>

#include "app/artwork/VNArtworkSelectorWindow.h"
#include "app/search/VNMetadataSearchController.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QStringListModel;
class QTabWidget;
class QTableView;
class VNDocument;
class VNTableView;

// The series box: tells before its list opens, so the list can be filled
// for what was typed.
class VNSeriesComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void showPopup() override;

signals:
    void willPopUp();
};

class VNMetadataSearchWindow : public QDialog {
    Q_OBJECT

public:
    // A search over the file being edited, opened at once; `done` is called
    // once, before the window finishes.
    VNMetadataSearchWindow(std::shared_ptr<KRFile> file, VNMetadataSearchController::ImportDone done,
                           QWidget* parent = nullptr);
    ~VNMetadataSearchWindow() override;

    // The document window's maker: a search window over the document's
    // file that answers with document->metadataImportDone().
    static QDialog* makeForDocument(QWidget* window, VNDocument* document);

    VNMetadataSearchController& controller() const { return *_controller; }

    QTabWidget* searchMode() const { return _searchMode; }
    QLineEdit* movieName() const { return _movieName; }
    QComboBox* movieLanguage() const { return _movieLanguage; }
    QComboBox* movieMetadataProvider() const { return _movieMetadataProvider; }
    QLabel* searchLabel() const { return _searchLabel; }
    VNSeriesComboBox* tvSeriesName() const { return _tvSeriesName; }
    QLineEdit* tvSeasonNum() const { return _tvSeasonNum; }
    QLineEdit* tvEpisodeNum() const { return _tvEpisodeNum; }
    QComboBox* tvLanguage() const { return _tvLanguage; }
    QComboBox* tvMetadataProvider() const { return _tvMetadataProvider; }
    QPushButton* searchButton() const { return _searchButton; }
    QPushButton* addButton() const { return _addButton; }
    QTableView* resultsTable() const { return _resultsTable; }
    VNTableView* metadataTable() const { return _metadataTable; }
    QLabel* progressText() const { return _progressText; }
    QLabel* serviceKeyMessage() const { return _serviceKeyMessage; }
    VNArtworkSelectorWindow* artworkSelectorWindow() const { return _artworkSelectorWindow; }

    // A provider or language pop-up's choice.
    void metadataProviderSelected(QComboBox* sender);
    void metadataProviderLanguageSelected(QComboBox* sender);
    // The series box's list is about to open.
    void comboBoxWillPopUp();

protected:
    void reject() override;

private:
    void buildInterface();
    void bindController();
    // Shows the controller's state; the widgets' own signals are not passed
    // back meanwhile.
    void updateFromController();
    void showLanguages(bool movie);
    void showResults();
    void showSelectedResult();
    void showSeriesItems();
    void focusField(VNMetadataSearchController::Field field);
    void openArtworkSelector();
    void closeArtworkSelector();
    void seriesTextEdited(const QString& text);

    std::unique_ptr<VNMetadataSearchController> _controller;
    bool _updating = false;

    QTabWidget* _searchMode = nullptr;
    QLineEdit* _movieName = nullptr;
    QComboBox* _movieLanguage = nullptr;
    QComboBox* _movieMetadataProvider = nullptr;
    QLabel* _searchLabel = nullptr;
    VNSeriesComboBox* _tvSeriesName = nullptr;
    QStringListModel* _tvSeriesNameModel = nullptr;
    QLineEdit* _tvSeasonNum = nullptr;
    QLineEdit* _tvEpisodeNum = nullptr;
    QComboBox* _tvLanguage = nullptr;
    QComboBox* _tvMetadataProvider = nullptr;
    QPushButton* _searchButton = nullptr;
    QPushButton* _addButton = nullptr;
    QPushButton* _closeButton = nullptr;
    QTableView* _resultsTable = nullptr;
    QStandardItemModel* _resultsModel = nullptr;
    VNTableView* _metadataTable = nullptr;
    QStandardItemModel* _tagsModel = nullptr;
    QProgressBar* _progress = nullptr;
    QLabel* _progressText = nullptr;
    QLabel* _serviceKeyMessage = nullptr;
    QPointer<VNArtworkSelectorWindow> _artworkSelectorWindow;
};
