// The metadata search window: looks a movie or a TV episode up at one of
// the online providers, lists the results and the tags of the selected one,
// completes the chosen result with the provider's additional metadata, lets
// the user choose its artworks (VNArtworkSelector), downloads them off the
// interface thread, and hands the finished metadata to its delegate (the
// document), which merges it into its file. The query is guessed from the
// name of the file's first source file; the TV series taken are remembered
// for completion.
//
// Every provider request and download carries the id of the request it
// belongs to, checked on the interface thread: an answer to a request that
// was replaced or cancelled is dropped, and once the window is closed
// nothing calls back into it.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/artwork/VNArtworkSelector.h"
#include "metadata/MetadataImporter.h"

class KRFile;
class KRMetadata;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QStringListModel;
class QTabWidget;
class QTableView;
class VNArtworkDownloads;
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

class VNMetadataSearchController : public QDialog, public VNArtworkSelectorDelegate {
    Q_OBJECT

public:
    // The answer: the completed result, or null when closed without one.
    using ImportDone = std::function<void(const std::shared_ptr<KRMetadata>&)>;

    // Over the file being edited; `done` is called once, before the window
    // finishes.
    VNMetadataSearchController(std::shared_ptr<KRFile> file, ImportDone done, QWidget* parent = nullptr);
    ~VNMetadataSearchController() override;

    // The document window's maker: a window over the document's file that
    // answers with document->metadataImportDone().
    static QDialog* makeForDocument(QWidget* window, VNDocument* document);

    static inline const QString kMovieTab = QStringLiteral("Фильмы");
    static inline const QString kTVTab = QStringLiteral("Сериалы");
    static inline const QString kRecentSeriesKey = QStringLiteral("Previously used TV series");

    // The remembered series; forgetting them (the preferences' button).
    static QStringList recentSeries();
    static void clearRecentSearches();
    // The first remembered series whose lower case begins with the typed
    // text's, in the spelling remembered; null when none does.
    static QString completedString(const QString& typed);

    // ---- State, for the interface and the tests ---------------------------------------------
    bool isMovieMode() const;
    bool isTVMode() const;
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
    // What the window says when the chosen service cannot be asked.
    QLabel* serviceKeyMessage() const { return _serviceKeyMessage; }
    const MetadataResults& resultsArray() const { return _resultsArray; }
    const std::shared_ptr<KRMetadata>& selectedResult() const { return _selectedResult; }
    QStringList selectedResultTagsArray() const { return _selectedResultTagsArray; }
    QStringList seriesNameItems() const { return _tvSeriesNameSearchArray; }
    VNArtworkSelector* artworkSelectorWindow() const { return _artworkSelectorWindow; }
    // A request or download is under way.
    bool isBusy() const;
    // The text a results row shows.
    QString resultTitle(int row) const;

    // ---- Commands ------------------------------------------------------------------------------
    void searchForResults();
    void loadAdditionalMetadata();
    void closeWindow();
    void updateSearchButtonVisibility();
    void metadataProviderSelected(QComboBox* sender);
    void metadataProviderLanguageSelected(QComboBox* sender);
    void selectResultRow(int row);
    // The series box's list is about to open.
    void comboBoxWillPopUp();

    // ---- VNArtworkSelectorDelegate -----------------------------------------------------------
    void selectArtworkDone(const std::optional<QList<int>>& indexes) override;

protected:
    void reject() override;

private:
    class Callback;
    friend class Callback;

    void buildInterface();
    void openWithGuess();
    void createLanguageMenu(QComboBox* provider, QComboBox* language, bool movie);
    void languagesArrived(quint64 ticket, bool movie, const QStringList& languages);
    void metadataProvidersSelectDefaultLanguage(bool movie);
    // A new request id and its callback (the request before is cancelled
    // already).
    std::shared_ptr<MetadataImporterCallback> newRequestKeeping();
    void cancelRequest();
    // A service that answers only with the user's key, when none is set:
    // says so (naming the setting and the settings file), and answers true.
    bool refuseWithoutKey(const QString& provider);
    void showProgress(const QString& text);
    void hideProgress();
    void reloadResults();
    void resultsSelectionChanged();
    void giveReturnToAdd(bool add);

    void searchTVSeriesNameDone(quint64 id, const std::optional<QStringList>& names);
    void searchForResultsDone(quint64 id, const std::optional<MetadataResults>& results);
    void loadAdditionalMetadataDone(quint64 id, const std::shared_ptr<KRMetadata>& metadata);
    void selectArtwork();
    void loadArtworks(const std::optional<QList<int>>& indexes);
    void addMetadata();
    void finishWith(const std::shared_ptr<KRMetadata>& metadata);
    void setSeriesItems(const QStringList& items);
    void seriesTextEdited(const QString& text);

    std::shared_ptr<KRFile> _file;
    ImportDone _done;
    bool _answered = false;

    QTabWidget* _searchMode = nullptr;
    QLineEdit* _movieName = nullptr;
    QComboBox* _movieLanguage = nullptr;
    QComboBox* _movieMetadataProvider = nullptr;
    QLabel* _searchLabel = nullptr;
    VNSeriesComboBox* _tvSeriesName = nullptr;
    QStringListModel* _tvSeriesNameModel = nullptr;
    QStringList _tvSeriesNameSearchArray;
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

    std::shared_ptr<MetadataImporter> _currentSearcher;
    std::shared_ptr<MetadataImporterCallback> _currentCallback;
    quint64 _requestId = 0;
    // Language lists being fetched, per mode (0 movie, 1 TV), and a search
    // that waits for them.
    quint64 _languageTicket[2] = {0, 0};
    bool _languagesLoading[2] = {false, false};
    bool _searchWaitsForLanguages = false;

    MetadataResults _resultsArray;
    std::shared_ptr<KRMetadata> _selectedResult;
    QStringList _selectedResultTagsArray;
    VNArtworkSelector* _artworkSelectorWindow = nullptr;
    std::shared_ptr<VNArtworkDownloads> _downloads;
};
