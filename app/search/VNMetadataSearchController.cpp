/*
 * Drives a metadata search from the typed query to the chosen result that is handed to the owner.
 * The fields are filled from the source's file name or by the user, searchForResults() asks the
 * mode's provider, and the answer comes back through a Callback whose id must still equal
 * _requestId. Taking a result goes on in steps: additional metadata, the choice of artwork, its
 * download, addMetadata() and finishWith(). Provider requests share _currentSearcher, so a new one
 * ends the one before, while language lists load in the background under tickets of their own.
 * Once _answered is set, no further search or take starts.
 */
#include "app/search/VNMetadataSearchController.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "app/artwork/VNArtworkDownloads.h"
#include "app/metadata/VNMovieViewController.h"
#include "framework/model/KRFile.h"
#include "framework/model/KRImage.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "framework/model/KRTrack.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNMainThread.h"
#include "metadata/VNMetadataSettings.h"

// The provider's answers, passed on with the id of the request they belong
// to; the search takes only those of its current request.
class VNMetadataSearchController::Callback : public MetadataImporterCallback {
public:
    Callback(VNMetadataSearchController* search, quint64 id) : _search(search), _id(id) {}

    void searchTVSeriesNameDone(const std::optional<QStringList>& names) override
    {
        if (_search)
            _search->searchTVSeriesNameDone(_id, names);
    }
    void searchForResultsDone(const std::optional<MetadataResults>& results) override
    {
        if (_search)
            _search->searchForResultsDone(_id, results);
    }
    void loadAdditionalMetadataDone(const std::shared_ptr<KRMetadata>& metadata) override
    {
        if (_search)
            _search->loadAdditionalMetadataDone(_id, metadata);
    }

private:
    // A provider can hold its callback longer than the search lives; the pointer is null by then
    // and the answer goes nowhere.
    QPointer<VNMetadataSearchController> _search;
    quint64 _id;
};

namespace {

KRSettings& settings()
{
    return KRSettings::standard();
}

// A pop-up's choice of a stored title: the title when the list holds it;
// otherwise what was chosen stays, or the first item when nothing was.
void selectTitle(const QStringList& items, QString& chosen, const QString& title)
{
    // With the items A and B, a stored C leaves a chosen B alone and turns an empty choice into A.
    // An empty list changes nothing.
    if (items.contains(title))
        chosen = title;
    else if (!items.isEmpty() && !items.contains(chosen))
        chosen = items.first();
}

// A store address with its path extension replaced by the large size.
QUrl storeFallbackUrl(const QUrl& url)
{
    QUrl fallback = url;
    QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last slash: /a/img.png becomes /a/img.600x600-75.jpg, while
    // /a.b/img is not cut and becomes /a.b/img.600x600-75.jpg. With neither character both
    // positions are -1 and the path stays whole.
    if (dot > slash)
        path.truncate(dot);
    fallback.setPath(path + QStringLiteral(".600x600-75.jpg"));
    return fallback;
}

}  // namespace

VNMetadataSearchController::VNMetadataSearchController(std::shared_ptr<KRFile> file, ImportDone done, QObject* parent)
    : QObject(parent), _file(std::move(file)), _done(std::move(done)), _searchLabel(QStringLiteral("Фильм:"))
{
    // Each pop-up shows its first provider until the settings choose one.
    _provider[0] = movieProviders().first();
    _provider[1] = tvProviders().first();
}

VNMetadataSearchController::~VNMetadataSearchController()
{
    // Language requests are not cancelled here; their QPointer is null afterwards, so a list that
    // still arrives is dropped.
    cancelRequest();
    if (_downloads)
        _downloads->cancel();
}

const QStringList& VNMetadataSearchController::movieProviders()
{
    // These titles are more than display text: they are stored in the settings, passed to
    // importerForProvider() and compared in refuseWithoutKey(). Renaming one loses the user's
    // stored choice and must be done in those places too. The first is the default.
    static const QStringList providers{QStringLiteral("iTunes Store"), QStringLiteral("TheMovieDB"),
                                       QStringLiteral("Tolvane")};
    return providers;
}

const QStringList& VNMetadataSearchController::tvProviders()
{
    static const QStringList providers{QStringLiteral("iTunes Store"), QStringLiteral("TheTVDB"),
                                       QStringLiteral("Tolvane")};
    return providers;
}

// ---- Opening ---------------------------------------------------------------------------------------

void VNMetadataSearchController::windowDidLoad()
{
    emit focusRequested(Field::MovieName);
    // The stored titles are read before metadataProviderSelected() runs, because that call writes
    // its provider back to the settings. Without this step the defaults from the constructor would
    // overwrite the user's choice.
    selectTitle(movieProviders(), _provider[0], settings().stringForKey(VNMetadataPreferenceMovie));
    selectTitle(tvProviders(), _provider[1], settings().stringForKey(VNMetadataPreferenceTV));
    emit stateChanged();
    // Both modes are set up, not just the one on show, so that each has its language list when the
    // user changes tabs.
    metadataProviderSelected(true, _provider[0]);
    metadataProviderSelected(false, _provider[1]);

    QUrl source;
    // The first track with a source address supplies the file name for the guess; when no track
    // has one, the fields are left for the user.
    if (_file) {
        for (const auto& track : _file->tracks()) {
            if (track && !track->sourceURL().isEmpty()) {
                source = track->sourceURL();
                break;
            }
        }
    }
    if (source.isEmpty()) {
        updateSearchButtonVisibility();
        return;
    }
    const QString fileName = QFileInfo(source.path()).fileName();
    const std::optional<VNFilenameInfo> guess = MetadataImporter::parseFilename(fileName);
    if (!guess) {
        updateSearchButtonVisibility();
        return;
    }
    const QString type = guess->value(QStringLiteral("type"));
    if (type == QLatin1String("movie")) {
        setSearchModeIndex(0);
        if (guess->contains(QStringLiteral("title")))
            setMovieName(guess->value(QStringLiteral("title")));
    } else if (type == QLatin1String("tv")) {
        setSearchModeIndex(1);
        emit focusRequested(Field::SeriesName);
        if (guess->contains(QStringLiteral("seriesName")))
            setTVSeriesName(guess->value(QStringLiteral("seriesName")));
        if (guess->contains(QStringLiteral("seasonNum")))
            setTVSeasonNum(guess->value(QStringLiteral("seasonNum")));
        if (guess->contains(QStringLiteral("episodeNum")))
            setTVEpisodeNum(guess->value(QStringLiteral("episodeNum")));
        // The movie field gets the whole name without its last extension, so "Show.S01E02.mkv"
        // leaves "Show.S01E02" there as a query should the user change to the movie tab.
        setMovieName(QFileInfo(fileName).completeBaseName());
    }
    updateSearchButtonVisibility();
    // While the mode's language list is loading this only marks the search as waiting, and
    // languagesArrived() starts it later.
    if (_searchEnabled)
        searchForResults();
}

// ---- The query --------------------------------------------------------------------------------------

QString VNMetadataSearchController::searchModeLabel(int index)
{
    return index == 0 ? kMovieTab : index == 1 ? kTVTab : QString();
}

void VNMetadataSearchController::setSearchModeIndex(int index)
{
    // An index other than 0 or 1 has a null label and leaves the mode as it is.
    if (index == _searchMode || searchModeLabel(index).isNull())
        return;
    _searchMode = index;
    updateSearchButtonVisibility();
}

bool VNMetadataSearchController::isMovieMode() const
{
    return searchModeLabel(_searchMode) == kMovieTab;
}

bool VNMetadataSearchController::isTVMode() const
{
    return searchModeLabel(_searchMode) == kTVTab;
}

void VNMetadataSearchController::setMovieName(const QString& text)
{
    // The same text set again is no edit: going on would take Return away from the Add button
    // although the query hasn't changed.
    if (text == _movieName)
        return;
    _movieName = text;
    controlTextDidChange();
}

void VNMetadataSearchController::setTVSeriesName(const QString& text)
{
    if (text == _tvSeriesName)
        return;
    _tvSeriesName = text;
    controlTextDidChange();
}

void VNMetadataSearchController::setTVSeasonNum(const QString& text)
{
    if (text == _tvSeasonNum)
        return;
    _tvSeasonNum = text;
    controlTextDidChange();
}

void VNMetadataSearchController::setTVEpisodeNum(const QString& text)
{
    if (text == _tvEpisodeNum)
        return;
    _tvEpisodeNum = text;
    controlTextDidChange();
}

void VNMetadataSearchController::controlTextDidChange()
{
    updateSearchButtonVisibility();
    // After an edit the results on show may no longer fit the query, so Return goes back to
    // searching.
    giveReturnToAdd(false);
}

void VNMetadataSearchController::updateSearchButtonVisibility()
{
    bool enabled = false;
    if (isMovieMode()) {
        enabled = !_movieName.isEmpty();
    } else if (isTVMode()) {
        // An episode without a season is refused.
        enabled = !_tvSeriesName.isEmpty() && (!_tvSeasonNum.isEmpty() || _tvEpisodeNum.isEmpty());
    }
    // Checked last, so that it overrides both modes: text typed during an artwork download can't
    // enable the button again.
    if (downloadsRunning())
        enabled = false;
    _searchEnabled = enabled;
    emit stateChanged();
}

void VNMetadataSearchController::giveReturnToAdd(bool add)
{
    _returnButton = add ? ReturnButton::Add : ReturnButton::Search;
    emit stateChanged();
}

// ---- Providers and languages ------------------------------------------------------------------------

void VNMetadataSearchController::metadataProviderSelected(bool movie, const QString& provider)
{
    if (movie) {
        _provider[0] = provider;
        settings().setValue(VNMetadataPreferenceMovie, provider);
        _searchLabel = provider == QLatin1String("Tolvane") ? QStringLiteral("ТЛ ID:") : QStringLiteral("Фильм:");
    } else {
        _provider[1] = provider;
        settings().setValue(VNMetadataPreferenceTV, provider);
    }
    emit stateChanged();
    // The order matters: createLanguageMenu() marks the list as loading and empties the language,
    // so the search called next waits for the new provider's languages. The other way round it
    // would ask the new provider with the old one's language.
    createLanguageMenu(movie);
    searchForResults();
}

void VNMetadataSearchController::createLanguageMenu(bool movie)
{
    // A provider's list may come from its site: it is asked for off the
    // interface thread, and a search waits for it.
    const int mode = movie ? 0 : 1;
    // Each mode counts its own tickets. If provider A is chosen and then B, A's list comes back
    // with a ticket one lower than the current one and languagesArrived() ignores it, whichever of
    // the two is faster.
    const quint64 ticket = ++_languageTicket[mode];
    _languagesLoading[mode] = true;
    _languages[mode].clear();
    _language[mode].clear();
    emit languagesChanged(movie);
    const QString name = _provider[mode];
    QPointer<VNMetadataSearchController> search(this);
    prepareMainThreadQueue();
    // Made here, as the searches' providers are, so that the queue can
    // cancel its request should the program quit while it runs.
    const std::shared_ptr<MetadataImporter> provider = MetadataImporter::importerForProvider(name);
    // The task shares ownership of the importer, which therefore lives until languages() has
    // returned even if the search is gone. The search pointer is passed through here and tested
    // only on the interface thread, since the object could be deleted between a test and a call
    // made on this one.
    dispatchToBackground(
        [search, provider, ticket, movie] {
            const QStringList languages = provider ? provider->languages() : QStringList();
            // A cancelled request has no list to show, not an empty one.
            if (provider && provider->isCancelled())
                return;
            runOnMainThread([search, ticket, movie, languages] {
                if (search)
                    search->languagesArrived(ticket, movie, languages);
            });
        },
        [provider] {
            if (provider)
                provider->cancel();
        });
}

void VNMetadataSearchController::languagesArrived(quint64 ticket, bool movie, const QStringList& languages)
{
    const int mode = movie ? 0 : 1;
    if (ticket != _languageTicket[mode])
        return;
    _languagesLoading[mode] = false;
    _languages[mode] = languages;
    // The first language is the starting choice, or an empty string when the list is empty; the
    // call below replaces it with the stored language if the list holds that.
    _language[mode] = languages.value(0);
    metadataProvidersSelectDefaultLanguage(movie);
    // Only the list of the mode on show releases a waiting search. When the other mode's list
    // arrives first, the wait goes on.
    if (_searchWaitsForLanguages && isMovieMode() == movie) {
        _searchWaitsForLanguages = false;
        searchForResults();
    }
}

void VNMetadataSearchController::metadataProvidersSelectDefaultLanguage(bool movie)
{
    const int mode = movie ? 0 : 1;
    // The key contains the provider, so each provider remembers a language of its own and changing
    // providers doesn't overwrite it.
    const QString key = movie ? movieLanguageSettingKey(_provider[0]) : tvLanguageSettingKey(_provider[1]);
    selectTitle(_languages[mode], _language[mode], settings().stringForKey(key));
    emit languagesChanged(movie);
}

// Choosing a language stores it but starts no search; the next request uses it.
void VNMetadataSearchController::metadataProviderLanguageSelected(bool movie, const QString& language)
{
    _language[movie ? 0 : 1] = language;
    if (movie)
        settings().setValue(movieLanguageSettingKey(_provider[0]), language);
    else
        settings().setValue(tvLanguageSettingKey(_provider[1]), language);
    emit languagesChanged(movie);
}

// ---- Requests ---------------------------------------------------------------------------------------

std::shared_ptr<MetadataImporterCallback> VNMetadataSearchController::newRequestKeeping()
{
    // The id is raised first, so the new callback carries the current one. If the last id was 7,
    // this request gets 8 and a late answer with 7 is dropped.
    _currentCallback = std::make_shared<Callback>(this, ++_requestId);
    return _currentCallback;
}

// Covers searches, series name lookups and the loading of additional metadata, since they all use
// the same searcher and id. Language requests and artwork downloads are not touched. With nothing
// running it merely raises the id.
void VNMetadataSearchController::cancelRequest()
{
    if (_currentSearcher)
        _currentSearcher->cancel();
    _currentSearcher = nullptr;
    _currentCallback = nullptr;
    // Whatever may still arrive for an older request is dropped by its id.
    ++_requestId;
}

bool VNMetadataSearchController::downloadsRunning() const
{
    // The downloads object is kept after it has finished, so its presence alone doesn't mean that
    // anything is running.
    return _downloads && !_downloads->isFinished();
}

bool VNMetadataSearchController::isBusy() const
{
    return _currentSearcher != nullptr || downloadsRunning() || _languagesLoading[0] || _languagesLoading[1];
}

void VNMetadataSearchController::showProgress(const QString& text)
{
    _progressText = text;
    _progressShown = true;
    emit stateChanged();
}

void VNMetadataSearchController::hideProgress()
{
    _progressShown = false;
    emit stateChanged();
}

// Answers true when the search must not start, and has then set the message that tells the user
// which settings line to add. A provider that isn't in the table needs no key and gets false.
bool VNMetadataSearchController::refuseWithoutKey(const QString& provider)
{
    // The services that take the user's key; the store takes none.
    static const QList<QPair<QString, VNMetadataService>> keyed{
        {QStringLiteral("TheMovieDB"), VNMetadataService::TheMovieDB},
        {QStringLiteral("TheTVDB"), VNMetadataService::TheTVDB},
        {QStringLiteral("Tolvane"), VNMetadataService::Tolvane},
    };
    for (const auto& [name, service] : keyed) {
        if (name != provider)
            continue;
        // A key written into the file since the last look counts.
        if (serviceKey(service).isEmpty())
            settings().synchronize();
        if (!serviceKey(service).isEmpty())
            return false;
        // No key is built in: without the user's own, the service answers
        // nothing, which must not look like a search that found nothing.
        _serviceKeyMessage =
            tr("Searching %1 needs an API key of your own, and none is set. Add the line %2=<your key> to the "
               "[General] section of the settings file %3.")
                .arg(provider, serviceKeySettingKey(service), settings().fileName());
        _serviceKeyMessageShown = true;
        emit stateChanged();
        return true;
    }
    return false;
}

// Runs the search of the mode on show, replacing a request still under way. It is also called when
// a provider is chosen and when a language list arrives, so it has to cope with empty fields: then
// it clears the results instead. Once the owner has been answered, or while artwork downloads, it
// does nothing.
void VNMetadataSearchController::searchForResults()
{
    if (_answered || downloadsRunning())
        return;
    cancelRequest();
    hideProgress();
    _serviceKeyMessageShown = false;
    emit stateChanged();
    const bool movie = isMovieMode();
    // The language is still empty at this point, so the query can't be sent yet. The older request
    // is already cancelled, and languagesArrived() calls this method again when the list is in.
    if ((movie && _languagesLoading[0]) || (!movie && _languagesLoading[1])) {
        _searchWaitsForLanguages = true;
        return;
    }
    _searchWaitsForLanguages = false;
    if (movie && !_movieName.isEmpty()) {
        const QString provider = _provider[0];
        // cancelRequest() has left _currentSearcher null. A refusal keeps it so, and the code goes
        // on to clear the results, as it does when there is no importer for the provider.
        if (!refuseWithoutKey(provider))
            _currentSearcher = MetadataImporter::importerForProvider(provider);
        if (_currentSearcher) {
            showProgress(QStringLiteral("Searching %1 for movie information…").arg(provider));
            _currentSearcher->searchMovie(_movieName, _language[0], newRequestKeeping());
            return;
        }
    } else if (isTVMode() && !_tvSeriesName.isEmpty()) {
        const QString provider = _provider[1];
        if (!refuseWithoutKey(provider))
            _currentSearcher = MetadataImporter::importerForProvider(provider);
        if (_currentSearcher) {
            showProgress(QStringLiteral("Searching %1 for episode information…").arg(provider));
            _currentSearcher->searchTVSeries(_tvSeriesName, _language[1], _tvSeasonNum, _tvEpisodeNum,
                                             newRequestKeeping());
            return;
        }
    }
    // Reached when no request was started. The old results go, because they would otherwise stand
    // beside a query they don't belong to.
    _resultsArray.clear();
    _selectedResult = nullptr;
    _selectedResultTagsArray.clear();
    reloadResults();
}

void VNMetadataSearchController::searchForResultsDone(quint64 id, const std::optional<MetadataResults>& results)
{
    if (id != _requestId)
        return;
    hideProgress();
    // Cleared before a row is selected below: resultsSelectionChanged() takes no result while
    // _currentSearcher is set, and Add would stay disabled.
    _currentSearcher = nullptr;
    _currentCallback = nullptr;
    _resultsArray = results.value_or(MetadataResults());
    _selectedResult = nullptr;
    _selectedResultTagsArray.clear();
    reloadResults();
    // One result is always selected while there are any.
    if (!_resultsArray.isEmpty())
        selectResultRow(0);
    else
        resultsSelectionChanged();
    emit focusRequested(Field::Results);
}

// ---- Results and tags -------------------------------------------------------------------------------

void VNMetadataSearchController::reloadResults()
{
    // A row number means nothing once the list has changed. Callers replace _resultsArray and
    // clear the selected result first, so views that read on resultsChanged() find matching state.
    _selectedRow = -1;
    _tagRows.clear();
    _addEnabled = false;
    emit resultsChanged();
    emit stateChanged();
}

QString VNMetadataSearchController::resultTitle(int row) const
{
    // value() gives a null pointer for a row outside the list, which ends in an empty title.
    const std::shared_ptr<KRMetadata>& result = _resultsArray.value(row);
    if (!result)
        return QString();
    const QVariantMap& tags = result->tagsDict();
    // In a list of several, a result of kind 10 gets the long form: show "Lost", season 1, episode
    // 2 and name "Pilot" give "Lost s1e2 - Pilot", without padding. A single result shows its name
    // alone. All four strings go into one arg() call, so a "%1" inside a title is not replaced in
    // turn.
    if (result->mediaKind() == 10 && _resultsArray.size() > 1)
        return QStringLiteral("%1 s%2e%3 - %4")
            .arg(tags.value(QStringLiteral("TV Show")).toString(), tags.value(QStringLiteral("TV Season")).toString(),
                 tags.value(QStringLiteral("TV Episode #")).toString(), tags.value(QStringLiteral("Name")).toString());
    return tags.value(QStringLiteral("Name")).toString();
}

void VNMetadataSearchController::selectResultRow(int row)
{
    // A row outside the list leaves the selection as it is, whereas resultsSelectionChanged(int)
    // turns such a row into no selection.
    if (row < 0 || row >= _resultsArray.size())
        return;
    resultsSelectionChanged(row);
}

void VNMetadataSearchController::resultsSelectionChanged(int row)
{
    _selectedRow = row >= 0 && row < _resultsArray.size() ? row : -1;
    resultsSelectionChanged();
}

void VNMetadataSearchController::resultsSelectionChanged()
{
    _tagRows.clear();
    if (_resultsArray.isEmpty() || _selectedRow < 0 || downloadsRunning() || _currentSearcher) {
        // Without a selected result there is nothing to take.
        if (!_currentSearcher) {
            // Skipped while a provider request runs, because loadAdditionalMetadataDone() goes on
            // with this result when the provider brings no metadata of its own.
            _selectedResult = nullptr;
            _selectedResultTagsArray.clear();
        }
        _addEnabled = false;
        emit selectedResultChanged();
        giveReturnToAdd(false);
        return;
    }
    _selectedResult = _resultsArray.value(_selectedRow);
    // The names and _tagRows are filled in the same order, so a row number is valid for both.
    _selectedResultTagsArray = VNMovieViewController::sortedTagNames(_selectedResult->tagsDict());
    for (const QString& name : _selectedResultTagsArray)
        _tagRows.append({name, VNMovieViewController::displayValue(name, _selectedResult->tagsDict().value(name))});
    _addEnabled = true;
    emit selectedResultChanged();
    giveReturnToAdd(true);
}

// ---- Series names -----------------------------------------------------------------------------------

QStringList VNMetadataSearchController::recentSeries()
{
    return settings().value(kRecentSeriesKey).toStringList();
}

void VNMetadataSearchController::clearRecentSearches()
{
    settings().removeObjectForKey(kRecentSeriesKey);
}

QString VNMetadataSearchController::completedString(const QString& typed)
{
    // An empty string is a prefix of every name and would complete to the first one remembered.
    if (typed.isEmpty())
        return QString();
    const QString lower = typed.toLower();
    // Case is ignored and the first match in stored order wins: with "Lost" remembered before
    // "Lost Girl", typing "lo" gives "Lost".
    for (const QString& name : recentSeries()) {
        if (name.toLower().startsWith(lower))
            return name;
    }
    return QString();
}

void VNMetadataSearchController::setSeriesItems(const QStringList& items)
{
    _tvSeriesNameSearchArray = items;
    emit seriesNameItemsChanged();
}

void VNMetadataSearchController::comboBoxWillPopUp()
{
    const QString text = _tvSeriesName;
    if (text.isEmpty()) {
        QStringList names = recentSeries();
        // Sorted for display only; the settings keep the order in which the names were added.
        names.sort();
        setSeriesItems(names);
        return;
    }
    // One to three characters are not looked up: "Los" empties the list, "Lost" asks the provider.
    if (text.size() < 4) {
        setSeriesItems({});
        return;
    }
    setSeriesItems({QStringLiteral("searching…")});
    // The lookup uses the same searcher and id as a search for results, so it ends one that is
    // running, and a later search ends the lookup.
    cancelRequest();
    _currentSearcher = MetadataImporter::defaultTVProvider();
    std::shared_ptr<MetadataImporterCallback> callback = newRequestKeeping();
    if (_currentSearcher)
        _currentSearcher->searchTVSeries(text, _language[1], callback);
}

void VNMetadataSearchController::searchTVSeriesNameDone(quint64 id, const std::optional<QStringList>& names)
{
    if (id != _requestId)
        return;
    _currentSearcher = nullptr;
    _currentCallback = nullptr;
    // Without names the list becomes empty, which also removes the "searching…" entry.
    QStringList sorted = names.value_or(QStringList());
    sorted.sort();
    setSeriesItems(sorted);
}

// ---- Taking a result --------------------------------------------------------------------------------

void VNMetadataSearchController::loadAdditionalMetadata()
{
    // Nothing is taken without a selected result.
    if (_answered || !_selectedResult || !_addEnabled)
        return;
    cancelRequest();
    // Disabled at once, so that a second press can't start another take while this one loads.
    _addEnabled = false;
    emit stateChanged();
    const bool movie = isMovieMode();
    _currentSearcher = MetadataImporter::importerForProvider(movie ? _provider[0] : _provider[1]);
    if (!_currentSearcher)
        return;
    std::shared_ptr<MetadataImporterCallback> callback = newRequestKeeping();
    if (movie) {
        showProgress(QStringLiteral("Downloading additional movie metadata…"));
        _currentSearcher->loadMovieMetadata(_selectedResult, _language[0], callback);
    } else {
        showProgress(QStringLiteral("Downloading additional TV metadata…"));
        _currentSearcher->loadTVMetadata(_selectedResult, _language[1], callback);
    }
}

void VNMetadataSearchController::loadAdditionalMetadataDone(quint64 id, const std::shared_ptr<KRMetadata>& metadata)
{
    if (id != _requestId)
        return;
    hideProgress();
    _currentSearcher = nullptr;
    _currentCallback = nullptr;
    // When nothing more was loaded, the result from the search is taken as it stands.
    if (metadata)
        _selectedResult = metadata;
    selectArtwork();
}

void VNMetadataSearchController::selectArtwork()
{
    // The selected result is set here: loadAdditionalMetadata() doesn't start without one, it is
    // kept while that request runs, and a search that clears it also raises the id, so this answer
    // would have been dropped.
    const QList<QUrl> thumbnails = _selectedResult->artworkThumbURLs();
    if (thumbnails.size() >= 2) {
        _artworkSelector = new VNArtworkSelector(this, thumbnails, _selectedResult->artworkProviderNames(), this);
        emit artworkSelectorOpened();
        return;
    }
    // A single image leaves nothing to choose, so it is loaded without opening the selector.
    if (thumbnails.size() == 1) {
        loadArtworks(QList<int>{0});
        return;
    }
    addMetadata();
}

void VNMetadataSearchController::selectArtworkDone(const std::optional<QList<int>>& indexes)
{
    if (_artworkSelector) {
        emit artworkSelectorClosed();
        // The selector is still executing the handler that called this, so it must not be deleted
        // before control has returned to the event loop.
        _artworkSelector->deleteLater();
        _artworkSelector = nullptr;
    }
    // Answered from the selector's own handler: go on once it has returned.
    QPointer<VNMetadataSearchController> self(this);
    // The indexes are captured by value, because the reference may be gone when the timer fires.
    QTimer::singleShot(0, this, [self, indexes] {
        if (self)
            self->loadArtworks(indexes);
    });
}

void VNMetadataSearchController::loadArtworks(const std::optional<QList<int>>& indexes)
{
    if (_answered)
        return;
    // No value means that the metadata are taken without new artwork. An empty list is different
    // and goes on to the download step.
    if (!indexes) {
        addMetadata();
        return;
    }
    showProgress(QStringLiteral("Downloading artwork…"));
    _fieldsEnabled = false;
    // Set directly, because downloadsRunning() is still false until the downloads are started
    // below.
    _searchEnabled = false;
    emit stateChanged();

    const QList<QUrl> fullsize = _selectedResult->artworkFullsizeURLs();
    const QStringList providers = _selectedResult->artworkProviderNames();
    QList<VNArtworkDownloads::Request> requests;
    QList<int> sorted = *indexes;
    // Images are requested in the provider's order, whatever the order in which they were picked.
    std::sort(sorted.begin(), sorted.end());
    for (int index : sorted) {
        // The indexes count thumbnails, and the full-size list may be shorter; an index past its
        // end is skipped.
        if (index < 0 || index >= fullsize.size())
            continue;
        const QUrl url = fullsize[index];
        // Only an "iTunes" image gets a second address. value() gives an empty name past the end
        // of the list, so a missing provider name simply means no fallback.
        const QUrl fallback = providers.value(index) == QLatin1String("iTunes") ? storeFallbackUrl(url) : QUrl();
        requests.append({index, url, fallback});
    }
    // The result the images go to is the one chosen now.
    const std::shared_ptr<KRMetadata> result = _selectedResult;
    QPointer<VNMetadataSearchController> self(this);
    _downloads = VNArtworkDownloads::start(
        requests,
        [result](int, const QByteArray& bytes, qint32 type, const QImage&) {
            // The downloaded bytes are stored with their type; the decoded image isn't used here.
            result->artworks().push_back(std::make_shared<KRImage>(bytes, type));
        },
        [self] {
            if (self)
                self->addMetadata();
        });
}

void VNMetadataSearchController::addMetadata()
{
    if (_answered || !_selectedResult)
        return;
    if (isTVMode()) {
        const QString series = _selectedResult->tagsDict().value(QStringLiteral("TV Show")).toString();
        QStringList remembered = recentSeries();
        // The comparison is exact, so "Lost" and "lost" are remembered as two names. A name
        // already there keeps its place, and a new one goes to the end.
        if (!series.isEmpty() && !remembered.contains(series)) {
            remembered.append(series);
            settings().setValue(kRecentSeriesKey, remembered);
            settings().synchronize();
        }
    }
    finishWith(_selectedResult);
}

void VNMetadataSearchController::finishWith(const std::shared_ptr<KRMetadata>& metadata)
{
    if (_answered)
        return;
    // Set before anything outside is called: if _done or a slot of finished() closes the window,
    // closeWindow() comes back here and must not answer a second time with null.
    _answered = true;
    cancelRequest();
    if (_downloads)
        _downloads->cancel();
    if (_done)
        _done(metadata);
    emit finished(metadata != nullptr);
}

void VNMetadataSearchController::closeWindow()
{
    // Null tells the owner that nothing was taken. After a result has been handed over this has no
    // effect, so the window can be closed in the usual way.
    finishWith(nullptr);
}
