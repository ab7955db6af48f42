#include "app/search/VNMetadataSearchController.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "app/artwork/VNArtworkDownloads.h"
#include "app/common/VNTableView.h"
#include "app/document/VNDocument.h"
#include "app/metadata/VNMovieViewController.h"
#include "framework/KRFile.h"
#include "framework/KRImage.h"
#include "framework/KRMetadata.h"
#include "framework/KRSettings.h"
#include "framework/KRTrack.h"
#include "metadata/VNBackgroundQueue.h"
#include "metadata/VNMainThread.h"
#include "metadata/VNMetadataSettings.h"

// The provider's answers, passed on with the id of the request they belong
// to; the window takes only those of its current request.
class VNMetadataSearchController::Callback : public MetadataImporterCallback {
public:
    Callback(VNMetadataSearchController* window, quint64 id) : _window(window), _id(id) {}

    void searchTVSeriesNameDone(const std::optional<QStringList>& names) override
    {
        if (_window)
            _window->searchTVSeriesNameDone(_id, names);
    }
    void searchForResultsDone(const std::optional<MetadataResults>& results) override
    {
        if (_window)
            _window->searchForResultsDone(_id, results);
    }
    void loadAdditionalMetadataDone(const std::shared_ptr<KRMetadata>& metadata) override
    {
        if (_window)
            _window->loadAdditionalMetadataDone(_id, metadata);
    }

private:
    QPointer<VNMetadataSearchController> _window;
    quint64 _id;
};

namespace {

const QStringList kMovieProviders{QStringLiteral("iTunes Store"), QStringLiteral("TheMovieDB"),
                                  QStringLiteral("Tolvane")};
const QStringList kTVProviders{QStringLiteral("iTunes Store"), QStringLiteral("TheTVDB"), QStringLiteral("Tolvane")};

KRSettings& settings()
{
    return KRSettings::standard();
}

void selectTitle(QComboBox* popUp, const QString& title)
{
    const QSignalBlocker quiet(popUp);
    const int at = popUp->findText(title);
    if (at >= 0)
        popUp->setCurrentIndex(at);
    else if (popUp->count() > 0 && popUp->currentIndex() < 0)
        popUp->setCurrentIndex(0);
}

// A store address with its path extension replaced by the large size.
QUrl storeFallbackUrl(const QUrl& url)
{
    QUrl fallback = url;
    QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        path.truncate(dot);
    fallback.setPath(path + QStringLiteral(".600x600-75.jpg"));
    return fallback;
}

}  // namespace

void VNSeriesComboBox::showPopup()
{
    emit willPopUp();
    QComboBox::showPopup();
}

VNMetadataSearchController::VNMetadataSearchController(std::shared_ptr<KRFile> file, ImportDone done,
                                                       QWidget* parent)
    : QDialog(parent), _file(std::move(file)), _done(std::move(done))
{
    setObjectName(QStringLiteral("MetadataSearch"));
    setWindowTitle(tr("Search Metadata"));
    resize(760, 560);
    buildInterface();
    openWithGuess();
}

VNMetadataSearchController::~VNMetadataSearchController()
{
    cancelRequest();
    if (_downloads)
        _downloads->cancel();
}

QDialog* VNMetadataSearchController::makeForDocument(QWidget* window, VNDocument* document)
{
    if (!document)
        return nullptr;
    QPointer<VNDocument> owner(document);
    return new VNMetadataSearchController(
        document->mp4File(),
        [owner](const std::shared_ptr<KRMetadata>& metadata) {
            if (owner)
                owner->metadataImportDone(metadata);
        },
        window);
}

// ---- Building --------------------------------------------------------------------------------------

void VNMetadataSearchController::buildInterface()
{
    auto* layout = new QVBoxLayout(this);
    _searchMode = new QTabWidget;
    _searchMode->setObjectName(QStringLiteral("searchMode"));

    auto* movieTab = new QWidget;
    auto* movieGrid = new QGridLayout(movieTab);
    _searchLabel = new QLabel(QStringLiteral("Фильм:"));
    _searchLabel->setObjectName(QStringLiteral("searchLabel"));
    _movieName = new QLineEdit;
    _movieName->setObjectName(QStringLiteral("movieName"));
    _movieMetadataProvider = new QComboBox;
    _movieMetadataProvider->setObjectName(QStringLiteral("movieMetadataProvider"));
    _movieMetadataProvider->addItems(kMovieProviders);
    _movieLanguage = new QComboBox;
    _movieLanguage->setObjectName(QStringLiteral("movieLanguage"));
    _movieLanguage->setMaxVisibleItems(20);
    movieGrid->addWidget(_searchLabel, 0, 0);
    movieGrid->addWidget(_movieName, 0, 1, 1, 3);
    movieGrid->addWidget(new QLabel(tr("Provider:")), 1, 0);
    movieGrid->addWidget(_movieMetadataProvider, 1, 1);
    movieGrid->addWidget(new QLabel(tr("Language:")), 1, 2);
    movieGrid->addWidget(_movieLanguage, 1, 3);
    _searchMode->addTab(movieTab, kMovieTab);

    auto* tvTab = new QWidget;
    auto* tvGrid = new QGridLayout(tvTab);
    _tvSeriesName = new VNSeriesComboBox;
    _tvSeriesName->setObjectName(QStringLiteral("tvSeriesName"));
    _tvSeriesName->setEditable(true);
    _tvSeriesName->setInsertPolicy(QComboBox::NoInsert);
    _tvSeriesName->setCompleter(nullptr);
    _tvSeriesNameModel = new QStringListModel(this);
    _tvSeriesName->setModel(_tvSeriesNameModel);
    _tvSeasonNum = new QLineEdit;
    _tvSeasonNum->setObjectName(QStringLiteral("tvSeasonNum"));
    _tvEpisodeNum = new QLineEdit;
    _tvEpisodeNum->setObjectName(QStringLiteral("tvEpisodeNum"));
    _tvMetadataProvider = new QComboBox;
    _tvMetadataProvider->setObjectName(QStringLiteral("tvMetadataProvider"));
    _tvMetadataProvider->addItems(kTVProviders);
    _tvLanguage = new QComboBox;
    _tvLanguage->setObjectName(QStringLiteral("tvLanguage"));
    _tvLanguage->setMaxVisibleItems(20);
    tvGrid->addWidget(new QLabel(tr("Series:")), 0, 0);
    tvGrid->addWidget(_tvSeriesName, 0, 1, 1, 3);
    tvGrid->addWidget(new QLabel(tr("Season:")), 1, 0);
    tvGrid->addWidget(_tvSeasonNum, 1, 1);
    tvGrid->addWidget(new QLabel(tr("Episode:")), 1, 2);
    tvGrid->addWidget(_tvEpisodeNum, 1, 3);
    tvGrid->addWidget(new QLabel(tr("Provider:")), 2, 0);
    tvGrid->addWidget(_tvMetadataProvider, 2, 1);
    tvGrid->addWidget(new QLabel(tr("Language:")), 2, 2);
    tvGrid->addWidget(_tvLanguage, 2, 3);
    _searchMode->addTab(tvTab, kTVTab);

    auto* top = new QHBoxLayout;
    top->addWidget(_searchMode, 1);
    _searchButton = new QPushButton(tr("Search"));
    _searchButton->setObjectName(QStringLiteral("searchButton"));
    top->addWidget(_searchButton, 0, Qt::AlignBottom);
    layout->addLayout(top);

    _resultsModel = new QStandardItemModel(this);
    _resultsTable = new QTableView;
    _resultsTable->setObjectName(QStringLiteral("resultsTable"));
    _resultsTable->setModel(_resultsModel);
    _resultsTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    _resultsTable->setSelectionMode(QAbstractItemView::SingleSelection);
    _resultsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _resultsTable->horizontalHeader()->hide();
    _resultsTable->horizontalHeader()->setStretchLastSection(true);
    _resultsTable->verticalHeader()->hide();

    _tagsModel = new QStandardItemModel(this);
    _metadataTable = new VNTableView;
    _metadataTable->setObjectName(QStringLiteral("metadataTable"));
    _metadataTable->setModel(_tagsModel);
    _metadataTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _metadataTable->setSelectionMode(QAbstractItemView::NoSelection);
    _metadataTable->setWordWrap(true);
    _metadataTable->setShowGrid(false);
    _metadataTable->horizontalHeader()->hide();
    _metadataTable->horizontalHeader()->setStretchLastSection(true);
    _metadataTable->verticalHeader()->hide();
    _metadataTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    _serviceKeyMessage = new QLabel;
    _serviceKeyMessage->setObjectName(QStringLiteral("serviceKeyMessage"));
    _serviceKeyMessage->setTextFormat(Qt::PlainText);
    _serviceKeyMessage->setWordWrap(true);
    // The path and the line can be copied from it.
    _serviceKeyMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _serviceKeyMessage->hide();
    layout->addWidget(_serviceKeyMessage);

    auto* tables = new QSplitter(Qt::Horizontal);
    tables->addWidget(_resultsTable);
    tables->addWidget(_metadataTable);
    tables->setSizes({300, 440});
    layout->addWidget(tables, 1);

    auto* bottom = new QHBoxLayout;
    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("progress"));
    _progress->setRange(0, 0);
    _progress->setMaximumWidth(120);
    _progress->hide();
    _progressText = new QLabel;
    _progressText->setObjectName(QStringLiteral("progressText"));
    _progressText->hide();
    bottom->addWidget(_progress);
    bottom->addWidget(_progressText, 1);
    bottom->addStretch();
    _closeButton = new QPushButton(tr("Cancel"));
    _closeButton->setObjectName(QStringLiteral("closeButton"));
    _addButton = new QPushButton(tr("Add"));
    _addButton->setObjectName(QStringLiteral("addButton"));
    _addButton->setEnabled(false);
    bottom->addWidget(_closeButton);
    bottom->addWidget(_addButton);
    layout->addLayout(bottom);

    connect(_searchButton, &QPushButton::clicked, this, &VNMetadataSearchController::searchForResults);
    connect(_addButton, &QPushButton::clicked, this, &VNMetadataSearchController::loadAdditionalMetadata);
    connect(_closeButton, &QPushButton::clicked, this, &VNMetadataSearchController::closeWindow);
    connect(_movieMetadataProvider, &QComboBox::activated, this,
            [this] { metadataProviderSelected(_movieMetadataProvider); });
    connect(_tvMetadataProvider, &QComboBox::activated, this,
            [this] { metadataProviderSelected(_tvMetadataProvider); });
    connect(_movieLanguage, &QComboBox::activated, this,
            [this] { metadataProviderLanguageSelected(_movieLanguage); });
    connect(_tvLanguage, &QComboBox::activated, this, [this] { metadataProviderLanguageSelected(_tvLanguage); });
    auto textChanged = [this] {
        updateSearchButtonVisibility();
        giveReturnToAdd(false);
    };
    connect(_movieName, &QLineEdit::textChanged, this, textChanged);
    connect(_tvSeasonNum, &QLineEdit::textChanged, this, textChanged);
    connect(_tvEpisodeNum, &QLineEdit::textChanged, this, textChanged);
    connect(_tvSeriesName, &QComboBox::editTextChanged, this, textChanged);
    connect(_tvSeriesName->lineEdit(), &QLineEdit::textEdited, this, &VNMetadataSearchController::seriesTextEdited);
    connect(_tvSeriesName, &VNSeriesComboBox::willPopUp, this, &VNMetadataSearchController::comboBoxWillPopUp);
    connect(_searchMode, &QTabWidget::currentChanged, this, &VNMetadataSearchController::updateSearchButtonVisibility);
    connect(_resultsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &VNMetadataSearchController::resultsSelectionChanged);
}

void VNMetadataSearchController::openWithGuess()
{
    _movieName->setFocus();
    selectTitle(_movieMetadataProvider, settings().stringForKey(VNMetadataPreferenceMovie));
    selectTitle(_tvMetadataProvider, settings().stringForKey(VNMetadataPreferenceTV));
    metadataProviderSelected(_movieMetadataProvider);
    metadataProviderSelected(_tvMetadataProvider);

    QUrl source;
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
        _searchMode->setCurrentIndex(0);
        if (guess->contains(QStringLiteral("title")))
            _movieName->setText(guess->value(QStringLiteral("title")));
    } else if (type == QLatin1String("tv")) {
        _searchMode->setCurrentIndex(1);
        _tvSeriesName->setFocus();
        if (guess->contains(QStringLiteral("seriesName")))
            _tvSeriesName->setEditText(guess->value(QStringLiteral("seriesName")));
        if (guess->contains(QStringLiteral("seasonNum")))
            _tvSeasonNum->setText(guess->value(QStringLiteral("seasonNum")));
        if (guess->contains(QStringLiteral("episodeNum")))
            _tvEpisodeNum->setText(guess->value(QStringLiteral("episodeNum")));
        _movieName->setText(QFileInfo(fileName).completeBaseName());
    }
    updateSearchButtonVisibility();
    if (_searchButton->isEnabled())
        searchForResults();
}

// ---- Providers and languages ------------------------------------------------------------------------

bool VNMetadataSearchController::isMovieMode() const
{
    return _searchMode->tabText(_searchMode->currentIndex()) == kMovieTab;
}

bool VNMetadataSearchController::isTVMode() const
{
    return _searchMode->tabText(_searchMode->currentIndex()) == kTVTab;
}

void VNMetadataSearchController::metadataProviderSelected(QComboBox* sender)
{
    const bool movie = sender == _movieMetadataProvider;
    if (movie) {
        settings().setValue(VNMetadataPreferenceMovie, sender->currentText());
        _searchLabel->setText(sender->currentText() == QLatin1String("Tolvane") ? QStringLiteral("ТЛ ID:")
                                                                                 : QStringLiteral("Фильм:"));
        createLanguageMenu(_movieMetadataProvider, _movieLanguage, true);
    } else {
        settings().setValue(VNMetadataPreferenceTV, sender->currentText());
        createLanguageMenu(_tvMetadataProvider, _tvLanguage, false);
    }
    searchForResults();
}

void VNMetadataSearchController::createLanguageMenu(QComboBox* provider, QComboBox* language, bool movie)
{
    // A provider's list may come from its site: it is asked for off the
    // interface thread, and a search waits for it.
    const int mode = movie ? 0 : 1;
    const quint64 ticket = ++_languageTicket[mode];
    _languagesLoading[mode] = true;
    language->clear();
    language->setEnabled(false);
    const QString name = provider->currentText();
    QPointer<VNMetadataSearchController> window(this);
    prepareMainThreadQueue();
    dispatchToBackground([window, name, ticket, movie] {
        const QStringList languages = MetadataImporter::languagesForProvider(name).value_or(QStringList());
        runOnMainThread([window, ticket, movie, languages] {
            if (window)
                window->languagesArrived(ticket, movie, languages);
        });
    });
}

void VNMetadataSearchController::languagesArrived(quint64 ticket, bool movie, const QStringList& languages)
{
    const int mode = movie ? 0 : 1;
    if (ticket != _languageTicket[mode])
        return;
    _languagesLoading[mode] = false;
    QComboBox* language = movie ? _movieLanguage : _tvLanguage;
    {
        const QSignalBlocker quiet(language);
        language->clear();
        language->addItems(languages);
    }
    language->setEnabled(true);
    metadataProvidersSelectDefaultLanguage(movie);
    if (_searchWaitsForLanguages && isMovieMode() == movie) {
        _searchWaitsForLanguages = false;
        searchForResults();
    }
}

void VNMetadataSearchController::metadataProvidersSelectDefaultLanguage(bool movie)
{
    if (movie)
        selectTitle(_movieLanguage,
                    settings().stringForKey(movieLanguageSettingKey(_movieMetadataProvider->currentText())));
    else
        selectTitle(_tvLanguage, settings().stringForKey(tvLanguageSettingKey(_tvMetadataProvider->currentText())));
}

void VNMetadataSearchController::metadataProviderLanguageSelected(QComboBox* sender)
{
    if (sender == _movieLanguage)
        settings().setValue(movieLanguageSettingKey(_movieMetadataProvider->currentText()), sender->currentText());
    else
        settings().setValue(tvLanguageSettingKey(_tvMetadataProvider->currentText()), sender->currentText());
}

// ---- Query state ------------------------------------------------------------------------------------

void VNMetadataSearchController::updateSearchButtonVisibility()
{
    bool enabled = false;
    if (isMovieMode()) {
        enabled = !_movieName->text().isEmpty();
    } else if (isTVMode()) {
        // An episode without a season is refused.
        enabled = !_tvSeriesName->currentText().isEmpty() &&
                  (!_tvSeasonNum->text().isEmpty() || _tvEpisodeNum->text().isEmpty());
    }
    if (_downloads && !_downloads->isFinished())
        enabled = false;
    _searchButton->setEnabled(enabled);
}

void VNMetadataSearchController::giveReturnToAdd(bool add)
{
    _addButton->setDefault(add);
    _addButton->setAutoDefault(add);
    _searchButton->setDefault(!add);
    _searchButton->setAutoDefault(!add);
}

// ---- Requests ---------------------------------------------------------------------------------------

std::shared_ptr<MetadataImporterCallback> VNMetadataSearchController::newRequestKeeping()
{
    _currentCallback = std::make_shared<Callback>(this, ++_requestId);
    return _currentCallback;
}

void VNMetadataSearchController::cancelRequest()
{
    if (_currentSearcher)
        _currentSearcher->cancel();
    _currentSearcher = nullptr;
    _currentCallback = nullptr;
    // Whatever may still arrive for an older request is dropped by its id.
    ++_requestId;
}

bool VNMetadataSearchController::isBusy() const
{
    return _currentSearcher != nullptr || (_downloads && !_downloads->isFinished()) ||
           _languagesLoading[0] || _languagesLoading[1];
}

void VNMetadataSearchController::showProgress(const QString& text)
{
    _progressText->setText(text);
    _progressText->show();
    _progress->show();
}

void VNMetadataSearchController::hideProgress()
{
    _progressText->hide();
    _progress->hide();
}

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
        _serviceKeyMessage->setText(
            tr("Searching %1 needs an API key of your own, and none is set. Add the line %2=<your key> to the "
               "[General] section of the settings file %3.")
                .arg(provider, serviceKeySettingKey(service), settings().fileName()));
        _serviceKeyMessage->show();
        return true;
    }
    return false;
}

void VNMetadataSearchController::searchForResults()
{
    if (_answered || (_downloads && !_downloads->isFinished()))
        return;
    cancelRequest();
    hideProgress();
    _serviceKeyMessage->hide();
    const bool movie = isMovieMode();
    if ((movie && _languagesLoading[0]) || (!movie && _languagesLoading[1])) {
        _searchWaitsForLanguages = true;
        return;
    }
    _searchWaitsForLanguages = false;
    if (movie && !_movieName->text().isEmpty()) {
        const QString provider = _movieMetadataProvider->currentText();
        if (!refuseWithoutKey(provider))
            _currentSearcher = MetadataImporter::importerForProvider(provider);
        if (_currentSearcher) {
            showProgress(QStringLiteral("Searching %1 for movie information…").arg(provider));
            _currentSearcher->searchMovie(_movieName->text(), _movieLanguage->currentText(), newRequestKeeping());
            return;
        }
    } else if (isTVMode() && !_tvSeriesName->currentText().isEmpty()) {
        const QString provider = _tvMetadataProvider->currentText();
        if (!refuseWithoutKey(provider))
            _currentSearcher = MetadataImporter::importerForProvider(provider);
        if (_currentSearcher) {
            showProgress(QStringLiteral("Searching %1 for episode information…").arg(provider));
            _currentSearcher->searchTVSeries(_tvSeriesName->currentText(), _tvLanguage->currentText(),
                                             _tvSeasonNum->text(), _tvEpisodeNum->text(), newRequestKeeping());
            return;
        }
    }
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
    _resultsTable->setFocus();
}

void VNMetadataSearchController::reloadResults()
{
    const QSignalBlocker quiet(_resultsTable->selectionModel());
    _resultsModel->clear();
    for (int row = 0; row < _resultsArray.size(); row++)
        _resultsModel->appendRow(new QStandardItem(resultTitle(row)));
    _tagsModel->clear();
    _addButton->setEnabled(false);
}

QString VNMetadataSearchController::resultTitle(int row) const
{
    const std::shared_ptr<KRMetadata>& result = _resultsArray.value(row);
    if (!result)
        return QString();
    const QVariantMap& tags = result->tagsDict();
    if (result->mediaKind() == 10 && _resultsArray.size() > 1)
        return QStringLiteral("%1 s%2e%3 - %4")
            .arg(tags.value(QStringLiteral("TV Show")).toString(), tags.value(QStringLiteral("TV Season")).toString(),
                 tags.value(QStringLiteral("TV Episode #")).toString(), tags.value(QStringLiteral("Name")).toString());
    return tags.value(QStringLiteral("Name")).toString();
}

void VNMetadataSearchController::selectResultRow(int row)
{
    if (row < 0 || row >= _resultsModel->rowCount())
        return;
    _resultsTable->selectRow(row);
    resultsSelectionChanged();
}

void VNMetadataSearchController::resultsSelectionChanged()
{
    const QModelIndexList rows = _resultsTable->selectionModel()->selectedRows();
    _tagsModel->clear();
    if (_resultsArray.isEmpty() || rows.isEmpty() || (_downloads && !_downloads->isFinished()) ||
        _currentSearcher) {
        // Without a selected result there is nothing to take.
        if (!_currentSearcher) {
            _selectedResult = nullptr;
            _selectedResultTagsArray.clear();
        }
        _addButton->setEnabled(false);
        giveReturnToAdd(false);
        return;
    }
    _selectedResult = _resultsArray.value(rows.first().row());
    _selectedResultTagsArray = VNMovieViewController::sortedTagNames(_selectedResult->tagsDict());
    QFont bold = font();
    bold.setBold(true);
    for (const QString& name : _selectedResultTagsArray) {
        auto* nameItem = new QStandardItem(name);
        nameItem->setFont(bold);
        nameItem->setForeground(QColor(Qt::darkGray));
        nameItem->setTextAlignment(Qt::AlignRight | Qt::AlignTop);
        auto* valueItem =
            new QStandardItem(VNMovieViewController::displayValue(name, _selectedResult->tagsDict().value(name)));
        _tagsModel->appendRow({nameItem, valueItem});
    }
    _metadataTable->resizeColumnToContents(0);
    _addButton->setEnabled(true);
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
    if (typed.isEmpty())
        return QString();
    const QString lower = typed.toLower();
    for (const QString& name : recentSeries()) {
        if (name.toLower().startsWith(lower))
            return name;
    }
    return QString();
}

void VNMetadataSearchController::seriesTextEdited(const QString& text)
{
    const QString completion = completedString(text);
    if (completion.isEmpty() || completion.size() <= text.size())
        return;
    QLineEdit* edit = _tvSeriesName->lineEdit();
    const QSignalBlocker quiet(edit);
    edit->setText(completion);
    edit->setSelection(int(text.size()), int(completion.size() - text.size()));
    updateSearchButtonVisibility();
}

void VNMetadataSearchController::setSeriesItems(const QStringList& items)
{
    // Changing the list of an editable box must not touch what was typed.
    const QString typed = _tvSeriesName->currentText();
    _tvSeriesNameSearchArray = items;
    {
        const QSignalBlocker quiet(_tvSeriesName);
        _tvSeriesNameModel->setStringList(items);
        _tvSeriesName->setCurrentIndex(-1);
        _tvSeriesName->setEditText(typed);
    }
}

void VNMetadataSearchController::comboBoxWillPopUp()
{
    const QString text = _tvSeriesName->currentText();
    if (text.isEmpty()) {
        QStringList names = recentSeries();
        names.sort();
        setSeriesItems(names);
        return;
    }
    if (text.size() < 4) {
        setSeriesItems({});
        return;
    }
    setSeriesItems({QStringLiteral("searching…")});
    cancelRequest();
    _currentSearcher = MetadataImporter::defaultTVProvider();
    std::shared_ptr<MetadataImporterCallback> callback = newRequestKeeping();
    if (_currentSearcher)
        _currentSearcher->searchTVSeries(text, _tvLanguage->currentText(), callback);
}

void VNMetadataSearchController::searchTVSeriesNameDone(quint64 id, const std::optional<QStringList>& names)
{
    if (id != _requestId)
        return;
    _currentSearcher = nullptr;
    _currentCallback = nullptr;
    QStringList sorted = names.value_or(QStringList());
    sorted.sort();
    setSeriesItems(sorted);
}

// ---- Taking a result --------------------------------------------------------------------------------

void VNMetadataSearchController::loadAdditionalMetadata()
{
    // Nothing is taken without a selected result.
    if (_answered || !_selectedResult || !_addButton->isEnabled())
        return;
    cancelRequest();
    _addButton->setEnabled(false);
    const bool movie = isMovieMode();
    _currentSearcher = MetadataImporter::importerForProvider(movie ? _movieMetadataProvider->currentText()
                                                                   : _tvMetadataProvider->currentText());
    if (!_currentSearcher)
        return;
    std::shared_ptr<MetadataImporterCallback> callback = newRequestKeeping();
    if (movie) {
        showProgress(QStringLiteral("Downloading additional movie metadata…"));
        _currentSearcher->loadMovieMetadata(_selectedResult, _movieLanguage->currentText(), callback);
    } else {
        showProgress(QStringLiteral("Downloading additional TV metadata…"));
        _currentSearcher->loadTVMetadata(_selectedResult, _tvLanguage->currentText(), callback);
    }
}

void VNMetadataSearchController::loadAdditionalMetadataDone(quint64 id, const std::shared_ptr<KRMetadata>& metadata)
{
    if (id != _requestId)
        return;
    hideProgress();
    _currentSearcher = nullptr;
    _currentCallback = nullptr;
    if (metadata)
        _selectedResult = metadata;
    selectArtwork();
}

void VNMetadataSearchController::selectArtwork()
{
    const QList<QUrl> thumbnails = _selectedResult->artworkThumbURLs();
    if (thumbnails.size() >= 2) {
        _artworkSelectorWindow =
            new VNArtworkSelector(this, thumbnails, _selectedResult->artworkProviderNames(), this);
        _artworkSelectorWindow->open();
        return;
    }
    if (thumbnails.size() == 1) {
        loadArtworks(QList<int>{0});
        return;
    }
    addMetadata();
}

void VNMetadataSearchController::selectArtworkDone(const std::optional<QList<int>>& indexes)
{
    if (_artworkSelectorWindow) {
        _artworkSelectorWindow->hide();
        _artworkSelectorWindow->deleteLater();
        _artworkSelectorWindow = nullptr;
    }
    // Answered from the selector's own handler: go on once it has returned.
    QPointer<VNMetadataSearchController> self(this);
    QTimer::singleShot(0, this, [self, indexes] {
        if (self)
            self->loadArtworks(indexes);
    });
}

void VNMetadataSearchController::loadArtworks(const std::optional<QList<int>>& indexes)
{
    if (_answered)
        return;
    if (!indexes) {
        addMetadata();
        return;
    }
    showProgress(QStringLiteral("Downloading artwork…"));
    for (QWidget* field : std::initializer_list<QWidget*>{_tvSeriesName, _tvSeasonNum, _tvEpisodeNum, _movieName,
                                                          _searchButton, _resultsTable, _metadataTable})
        field->setEnabled(false);

    const QList<QUrl> fullsize = _selectedResult->artworkFullsizeURLs();
    const QStringList providers = _selectedResult->artworkProviderNames();
    QList<VNArtworkDownloads::Request> requests;
    QList<int> sorted = *indexes;
    std::sort(sorted.begin(), sorted.end());
    for (int index : sorted) {
        if (index < 0 || index >= fullsize.size())
            continue;
        const QUrl url = fullsize[index];
        const QUrl fallback = providers.value(index) == QLatin1String("iTunes") ? storeFallbackUrl(url) : QUrl();
        requests.append({index, url, fallback});
    }
    // The result the images go to is the one chosen now.
    const std::shared_ptr<KRMetadata> result = _selectedResult;
    QPointer<VNMetadataSearchController> self(this);
    _downloads = VNArtworkDownloads::start(
        requests,
        [result](int, const QByteArray& bytes, qint32 type, const QImage&) {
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
    _answered = true;
    cancelRequest();
    if (_downloads)
        _downloads->cancel();
    if (_done)
        _done(metadata);
    done(metadata ? QDialog::Accepted : QDialog::Rejected);
}

void VNMetadataSearchController::closeWindow()
{
    finishWith(nullptr);
}

void VNMetadataSearchController::reject()
{
    closeWindow();
}
