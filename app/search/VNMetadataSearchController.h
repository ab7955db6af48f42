// The metadata search: looks a movie or a TV episode up at one of the
// online providers, lists the results and the tags of the selected one,
// completes the chosen result with the provider's additional metadata, lets
// the user choose its artworks (VNArtworkSelector), downloads them off the
// interface thread, and hands the finished metadata to its delegate (the
// document), which merges it into its file. The query is guessed from the
// name of the file's first source file; the TV series taken are remembered
// for completion.
//
// It needs no widgets: it holds the query, the choices and everything the
// window shows (which buttons are enabled, the progress line, the rows of
// both tables) and says when they change; its window
// (VNMetadataSearchWindow) shows them and hands it the user's typing and
// commands.
//
// Every provider request and download carries the id of the request it
// belongs to, checked on the interface thread: an answer to a request that
// was replaced or cancelled is dropped, and once the search has answered
// nothing calls back into it.
#pragma once

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/artwork/VNArtworkSelector.h"
#include "metadata/MetadataImporter.h"

class KRFile;
class KRMetadata;
class VNArtworkDownloads;

class VNMetadataSearchController : public QObject, public VNArtworkSelectorDelegate {
    Q_OBJECT

public:
    // The answer: the completed result, or null when closed without one.
    using ImportDone = std::function<void(const std::shared_ptr<KRMetadata>&)>;
    // The controls the keyboard focus goes to at some steps.
    enum class Field { MovieName, SeriesName, Results };
    // The button the Return key presses; none until one is given it.
    enum class ReturnButton { None, Search, Add };

    // Over the file being edited; `done` is called once. Nothing happens
    // before windowDidLoad().
    VNMetadataSearchController(std::shared_ptr<KRFile> file, ImportDone done, QObject* parent = nullptr);
    ~VNMetadataSearchController() override;

    static inline const QString kMovieTab = QStringLiteral("Фильмы");
    static inline const QString kTVTab = QStringLiteral("Сериалы");
    static inline const QString kRecentSeriesKey = QStringLiteral("Previously used TV series");
    // The providers the two provider pop-ups offer.
    static const QStringList& movieProviders();
    static const QStringList& tvProviders();

    // The remembered series; forgetting them (the preferences' button).
    static QStringList recentSeries();
    static void clearRecentSearches();
    // The first remembered series whose lower case begins with the typed
    // text's, in the spelling remembered; null when none does.
    static QString completedString(const QString& typed);

    // The opening steps: the providers of the settings with their
    // languages, then the query guessed from the file, searched at once
    // when the search button allows it.
    void windowDidLoad();

    // ---- The query ----------------------------------------------------------------------------
    // The tab chosen: 0 the movie search (kMovieTab), 1 the TV search
    // (kTVTab); the mode is told by the tab's label.
    static QString searchModeLabel(int index);
    int searchModeIndex() const { return _searchMode; }
    void setSearchModeIndex(int index);
    bool isMovieMode() const;
    bool isTVMode() const;
    // The texts of the query fields; each change re-runs the search
    // button's rule and gives Return to the search button.
    QString movieName() const { return _movieName; }
    void setMovieName(const QString& text);
    QString tvSeriesName() const { return _tvSeriesName; }
    void setTVSeriesName(const QString& text);
    QString tvSeasonNum() const { return _tvSeasonNum; }
    void setTVSeasonNum(const QString& text);
    QString tvEpisodeNum() const { return _tvEpisodeNum; }
    void setTVEpisodeNum(const QString& text);

    // ---- Providers and languages --------------------------------------------------------------
    QString movieProvider() const { return _provider[0]; }
    QString tvProvider() const { return _provider[1]; }
    // A provider chosen for the movie or the TV search: kept in the
    // settings, its languages fetched, and a search started.
    void metadataProviderSelected(bool movie, const QString& provider);
    // The language list of a mode (empty while it is fetched) and the
    // language chosen in it.
    QStringList languages(bool movie) const { return _languages[movie ? 0 : 1]; }
    QString language(bool movie) const { return _language[movie ? 0 : 1]; }
    bool isLoadingLanguages(bool movie) const { return _languagesLoading[movie ? 0 : 1]; }
    // A language chosen: kept in the settings for the mode's provider.
    void metadataProviderLanguageSelected(bool movie, const QString& language);
    // The label in front of the movie query.
    QString searchLabel() const { return _searchLabel; }

    // ---- What the window shows -----------------------------------------------------------------
    bool isSearchEnabled() const { return _searchEnabled; }
    bool isAddEnabled() const { return _addEnabled; }
    ReturnButton returnButton() const { return _returnButton; }
    // The query fields and both tables; off for good once the chosen
    // artworks download.
    bool areFieldsEnabled() const { return _fieldsEnabled; }
    bool isProgressShown() const { return _progressShown; }
    QString progressText() const { return _progressText; }
    // What the window says when the chosen service cannot be asked.
    bool isServiceKeyMessageShown() const { return _serviceKeyMessageShown; }
    QString serviceKeyMessage() const { return _serviceKeyMessage; }
    const MetadataResults& resultsArray() const { return _resultsArray; }
    // The text a results row shows.
    QString resultTitle(int row) const;
    // The results row selected (-1: none).
    int selectedResultRow() const { return _selectedRow; }
    const std::shared_ptr<KRMetadata>& selectedResult() const { return _selectedResult; }
    QStringList selectedResultTagsArray() const { return _selectedResultTagsArray; }
    // The rows of the tag table: each tag's name and its value as shown.
    const QList<QPair<QString, QString>>& tagRows() const { return _tagRows; }
    // The items of the series box's list.
    QStringList seriesNameItems() const { return _tvSeriesNameSearchArray; }
    // The artwork choice while it is open.
    VNArtworkSelector* artworkSelector() const { return _artworkSelector; }
    // A request or download is under way.
    bool isBusy() const;

    // ---- Commands ------------------------------------------------------------------------------
    void searchForResults();
    void loadAdditionalMetadata();
    void closeWindow();
    void updateSearchButtonVisibility();
    // The results table's selection became the row (-1: none).
    void resultsSelectionChanged(int row);
    void selectResultRow(int row);
    // The series box's list is about to open.
    void comboBoxWillPopUp();

    // ---- VNArtworkSelectorDelegate -----------------------------------------------------------
    void selectArtworkDone(const std::optional<QList<int>>& indexes) override;

signals:
    // Any of the query, the providers, the buttons, the progress line and
    // the service message changed.
    void stateChanged();
    // A mode's language list or its choice changed.
    void languagesChanged(bool movie);
    // The results were listed anew: no row selected, the tag table empty.
    void resultsChanged();
    // The selected row or the tag table changed.
    void selectedResultChanged();
    void seriesNameItemsChanged();
    void focusRequested(VNMetadataSearchController::Field field);
    // artworkSelector() is made and wants its sheet; it is about to go.
    void artworkSelectorOpened();
    void artworkSelectorClosed();
    // The search answered its delegate (with a result or without).
    void finished(bool withResult);

private:
    class Callback;
    friend class Callback;

    void createLanguageMenu(bool movie);
    void languagesArrived(quint64 ticket, bool movie, const QStringList& languages);
    void metadataProvidersSelectDefaultLanguage(bool movie);
    // Every text change of a query field.
    void controlTextDidChange();
    // A new request id and its callback (the request before is cancelled
    // already).
    std::shared_ptr<MetadataImporterCallback> newRequestKeeping();
    void cancelRequest();
    // A service that answers only with the user's key, when none is set:
    // says so (naming the setting and the settings file), and answers true.
    bool refuseWithoutKey(const QString& provider);
    void showProgress(const QString& text);
    void hideProgress();
    void giveReturnToAdd(bool add);
    void reloadResults();
    void resultsSelectionChanged();
    bool downloadsRunning() const;

    void searchTVSeriesNameDone(quint64 id, const std::optional<QStringList>& names);
    void searchForResultsDone(quint64 id, const std::optional<MetadataResults>& results);
    void loadAdditionalMetadataDone(quint64 id, const std::shared_ptr<KRMetadata>& metadata);
    void selectArtwork();
    void loadArtworks(const std::optional<QList<int>>& indexes);
    void addMetadata();
    void finishWith(const std::shared_ptr<KRMetadata>& metadata);
    void setSeriesItems(const QStringList& items);

    std::shared_ptr<KRFile> _file;
    ImportDone _done;
    bool _answered = false;

    int _searchMode = 0;
    QString _movieName;
    QString _tvSeriesName;
    QString _tvSeasonNum;
    QString _tvEpisodeNum;
    QStringList _tvSeriesNameSearchArray;
    // Per mode (0 movie, 1 TV): the provider, its languages and the one
    // chosen.
    QString _provider[2];
    QStringList _languages[2];
    QString _language[2];
    QString _searchLabel;

    bool _searchEnabled = false;
    bool _addEnabled = false;
    ReturnButton _returnButton = ReturnButton::None;
    bool _fieldsEnabled = true;
    bool _progressShown = false;
    QString _progressText;
    bool _serviceKeyMessageShown = false;
    QString _serviceKeyMessage;

    std::shared_ptr<MetadataImporter> _currentSearcher;
    std::shared_ptr<MetadataImporterCallback> _currentCallback;
    quint64 _requestId = 0;
    // Language lists being fetched, per mode, and a search that waits for
    // them.
    quint64 _languageTicket[2] = {0, 0};
    bool _languagesLoading[2] = {false, false};
    bool _searchWaitsForLanguages = false;

    MetadataResults _resultsArray;
    int _selectedRow = -1;
    std::shared_ptr<KRMetadata> _selectedResult;
    QStringList _selectedResultTagsArray;
    QList<QPair<QString, QString>> _tagRows;
    VNArtworkSelector* _artworkSelector = nullptr;
    std::shared_ptr<VNArtworkDownloads> _downloads;
};
