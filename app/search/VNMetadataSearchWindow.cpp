/*
 * Builds the search dialog from Qt widgets and keeps it in step with a VNMetadataSearchController,
 * which holds the state. The widgets' signals carry the user's typing and commands to the
 * controller; its change signals come back to functions here that read its getters and fill the
 * widgets. While they fill them, _updating is raised, and the widget handlers that would echo a
 * written value check it, so the two sides do not chase each other. The dialog ends through the
 * controller's finished signal, also when the user cancels.
 */
#include "app/search/VNMetadataSearchWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/common/VNTableView.h"
#include "app/document/VNDocument.h"

// The signal comes before the base call because directly connected slots run inside the emit:
// whatever list the controller sets during it is in the box by the time the popup is laid out.
void VNSeriesComboBox::showPopup()
{
    emit willPopUp();
    QComboBox::showPopup();
}

namespace {

// This also runs for the field being typed in: the keystroke goes to the controller and comes back
// as stateChanged, by which time both texts are equal and the field is left alone.
void setTextOf(QLineEdit* field, const QString& text)
{
    // Setting the same text again would move the cursor.
    if (field->text() != text)
        field->setText(text);
}

// Moves a pop-up to the item with this title. findText compares the whole text with its case and
// gives -1 when there is no match; the pop-up then keeps the item it had.
void selectItem(QComboBox* popUp, const QString& title)
{
    const int at = popUp->findText(title);
    if (at >= 0 && at != popUp->currentIndex())
        popUp->setCurrentIndex(at);
}

}  // namespace

// The controller is made in the initializer list because buildInterface() already reads its search
// label. The steps below depend on their order: connections need the widgets, and the controller's
// start needs the connections.
VNMetadataSearchWindow::VNMetadataSearchWindow(std::shared_ptr<KRFile> file,
                                               VNMetadataSearchController::ImportDone done, QWidget* parent)
    : QDialog(parent), _controller(std::make_unique<VNMetadataSearchController>(std::move(file), std::move(done)))
{
    setObjectName(QStringLiteral("MetadataSearch"));
    setWindowTitle(tr("Search Metadata"));
    resize(760, 560);
    buildInterface();
    bindController();
    // Shows the controller's initial state first, so the widgets agree with it before the opening
    // steps begin to change it.
    updateFromController();
    // Comes last: the opening steps fill in the providers and the query and may start a search,
    // and the signals they emit reach the window only through the connections made above.
    _controller->windowDidLoad();
}

VNMetadataSearchWindow::~VNMetadataSearchWindow() = default;

// ---- Building --------------------------------------------------------------------------------------

void VNMetadataSearchWindow::buildInterface()
{
    auto* layout = new QVBoxLayout(this);
    _searchMode = new QTabWidget;
    _searchMode->setObjectName(QStringLiteral("searchMode"));

    auto* movieTab = new QWidget;
    auto* movieGrid = new QGridLayout(movieTab);
    _searchLabel = new QLabel(_controller->searchLabel());
    _searchLabel->setObjectName(QStringLiteral("searchLabel"));
    _movieName = new QLineEdit;
    _movieName->setObjectName(QStringLiteral("movieName"));
    _movieMetadataProvider = new QComboBox;
    _movieMetadataProvider->setObjectName(QStringLiteral("movieMetadataProvider"));
    _movieMetadataProvider->addItems(VNMetadataSearchController::movieProviders());
    _movieLanguage = new QComboBox;
    _movieLanguage->setObjectName(QStringLiteral("movieLanguage"));
    _movieLanguage->setMaxVisibleItems(20);
    movieGrid->addWidget(_searchLabel, 0, 0);
    movieGrid->addWidget(_movieName, 0, 1, 1, 3);
    movieGrid->addWidget(new QLabel(tr("Provider:")), 1, 0);
    movieGrid->addWidget(_movieMetadataProvider, 1, 1);
    movieGrid->addWidget(new QLabel(tr("Language:")), 1, 2);
    movieGrid->addWidget(_movieLanguage, 1, 3);
    // The tab order is part of the contract with the controller: the tab's index is passed to
    // setSearchModeIndex() as it is, so the movie tab must be added first (0) and the TV tab
    // second (1).
    _searchMode->addTab(movieTab, VNMetadataSearchController::searchModeLabel(0));

    auto* tvTab = new QWidget;
    auto* tvGrid = new QGridLayout(tvTab);
    _tvSeriesName = new VNSeriesComboBox;
    _tvSeriesName->setObjectName(QStringLiteral("tvSeriesName"));
    // Must come before setCompleter() and before bindController(): an editable box creates its
    // line edit here, together with Qt's own completer, and lineEdit() is null without it.
    _tvSeriesName->setEditable(true);
    // Without this, pressing Return would add the typed text to the list, which is meant to hold
    // just the controller's series items.
    _tvSeriesName->setInsertPolicy(QComboBox::NoInsert);
    // Takes away Qt's built-in completion, which would compete with the one seriesTextEdited()
    // makes from the remembered series.
    _tvSeriesName->setCompleter(nullptr);
    _tvSeriesNameModel = new QStringListModel(this);
    _tvSeriesName->setModel(_tvSeriesNameModel);
    _tvSeasonNum = new QLineEdit;
    _tvSeasonNum->setObjectName(QStringLiteral("tvSeasonNum"));
    _tvEpisodeNum = new QLineEdit;
    _tvEpisodeNum->setObjectName(QStringLiteral("tvEpisodeNum"));
    _tvMetadataProvider = new QComboBox;
    _tvMetadataProvider->setObjectName(QStringLiteral("tvMetadataProvider"));
    _tvMetadataProvider->addItems(VNMetadataSearchController::tvProviders());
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
    _searchMode->addTab(tvTab, VNMetadataSearchController::searchModeLabel(1));

    auto* top = new QHBoxLayout;
    top->addWidget(_searchMode, 1);
    _searchButton = new QPushButton(tr("Search"));
    _searchButton->setObjectName(QStringLiteral("searchButton"));
    top->addWidget(_searchButton, 0, Qt::AlignBottom);
    layout->addLayout(top);

    _resultsModel = new QStandardItemModel(this);
    _resultsTable = new QTableView;
    _resultsTable->setObjectName(QStringLiteral("resultsTable"));
    // Setting the model also creates the table's selection model, which bindController() connects
    // to. Giving the table another model later would replace that selection model and lose the
    // connection, so the results are refilled in this same model.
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
    // Lets a row grow with its content, so that a long value, wrapped in the stretched last
    // column, is shown in full instead of being cut to one line.
    _metadataTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    _serviceKeyMessage = new QLabel;
    _serviceKeyMessage->setObjectName(QStringLiteral("serviceKeyMessage"));
    // Keeps Qt from guessing that the message is rich text and treating characters in a path or a
    // settings line as markup.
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
    // An equal minimum and maximum turn the bar into a busy indicator: it moves without showing a
    // percentage.
    _progress->setRange(0, 0);
    _progress->setMaximumWidth(120);
    _progress->hide();
    _progressText = new QLabel;
    _progressText->setObjectName(QStringLiteral("progressText"));
    _progressText->hide();
    bottom->addWidget(_progress);
    bottom->addWidget(_progressText, 1);
    // Holds the buttons at the right edge while the progress text, the other stretching item of
    // the row, is hidden.
    bottom->addStretch();
    _closeButton = new QPushButton(tr("Cancel"));
    _closeButton->setObjectName(QStringLiteral("closeButton"));
    _addButton = new QPushButton(tr("Add"));
    _addButton->setObjectName(QStringLiteral("addButton"));
    _addButton->setEnabled(false);
    bottom->addWidget(_closeButton);
    bottom->addWidget(_addButton);
    layout->addLayout(bottom);
}

// Makes the window without showing it; showing it is left to the caller. Returns null when there
// is no document. The new dialog is a child of the given window and is deleted with it at the
// latest.
QDialog* VNMetadataSearchWindow::makeForDocument(QWidget* window, VNDocument* document)
{
    if (!document)
        return nullptr;
    // The answer may come long after this call. The guarded pointer becomes null when the document
    // is deleted, and the answer is then dropped instead of reaching a dead object.
    QPointer<VNDocument> owner(document);
    return new VNMetadataSearchWindow(
        document->mp4File(),
        [owner](const std::shared_ptr<KRMetadata>& metadata) {
            if (owner)
                owner->metadataImportDone(metadata);
        },
        window);
}

// ---- Binding ---------------------------------------------------------------------------------------

void VNMetadataSearchWindow::bindController()
{
    // The line edit of the series box and the selection model of the results table are connected
    // below, so buildInterface() must have run. Call this once: a second call would double the
    // connections.
    VNMetadataSearchController* search = _controller.get();

    // What the user does.
    connect(_searchButton, &QPushButton::clicked, search, &VNMetadataSearchController::searchForResults);
    connect(_addButton, &QPushButton::clicked, search, &VNMetadataSearchController::loadAdditionalMetadata);
    connect(_closeButton, &QPushButton::clicked, search, &VNMetadataSearchController::closeWindow);
    // The activated signal is sent for a choice by the user and not for setCurrentIndex() in the
    // code, so the four pop-up handlers need no _updating check, unlike the text, tab and
    // selection handlers below.
    connect(_movieMetadataProvider, &QComboBox::activated, this,
            [this] { metadataProviderSelected(_movieMetadataProvider); });
    connect(_tvMetadataProvider, &QComboBox::activated, this,
            [this] { metadataProviderSelected(_tvMetadataProvider); });
    connect(_movieLanguage, &QComboBox::activated, this, [this] { metadataProviderLanguageSelected(_movieLanguage); });
    connect(_tvLanguage, &QComboBox::activated, this, [this] { metadataProviderLanguageSelected(_tvLanguage); });
    connect(_movieName, &QLineEdit::textChanged, this, [this, search](const QString& text) {
        if (!_updating)
            search->setMovieName(text);
    });
    connect(_tvSeasonNum, &QLineEdit::textChanged, this, [this, search](const QString& text) {
        if (!_updating)
            search->setTVSeasonNum(text);
    });
    connect(_tvEpisodeNum, &QLineEdit::textChanged, this, [this, search](const QString& text) {
        if (!_updating)
            search->setTVEpisodeNum(text);
    });
    // The box's text as it is now: a completion may have replaced what the
    // signal carries.
    connect(_tvSeriesName, &QComboBox::editTextChanged, this, [this, search] {
        if (!_updating)
            search->setTVSeriesName(_tvSeriesName->currentText());
    });
    // textEdited is sent for the user's edits and not for setText(), so text written by the
    // controller is not completed. The line edit sends it before textChanged, so the completion is
    // already in the box when the handler above reads currentText().
    connect(_tvSeriesName->lineEdit(), &QLineEdit::textEdited, this, &VNMetadataSearchWindow::seriesTextEdited);
    connect(_tvSeriesName, &VNSeriesComboBox::willPopUp, this, &VNMetadataSearchWindow::comboBoxWillPopUp);
    connect(_searchMode, &QTabWidget::currentChanged, this, [this, search](int index) {
        if (!_updating)
            search->setSearchModeIndex(index);
    });
    connect(_resultsTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, search] {
        if (_updating)
            return;
        // The table allows one selected row, so the first is the whole selection. An empty list,
        // as after clearSelection(), is passed on as -1.
        const QModelIndexList rows = _resultsTable->selectionModel()->selectedRows();
        search->resultsSelectionChanged(rows.isEmpty() ? -1 : rows.first().row());
    });

    // What the search shows.
    connect(search, &VNMetadataSearchController::stateChanged, this, &VNMetadataSearchWindow::updateFromController);
    connect(search, &VNMetadataSearchController::languagesChanged, this, &VNMetadataSearchWindow::showLanguages);
    connect(search, &VNMetadataSearchController::resultsChanged, this, &VNMetadataSearchWindow::showResults);
    connect(search, &VNMetadataSearchController::selectedResultChanged, this,
            &VNMetadataSearchWindow::showSelectedResult);
    connect(search, &VNMetadataSearchController::seriesNameItemsChanged, this,
            &VNMetadataSearchWindow::showSeriesItems);
    connect(search, &VNMetadataSearchController::focusRequested, this, &VNMetadataSearchWindow::focusField);
    connect(search, &VNMetadataSearchController::artworkSelectorOpened, this,
            &VNMetadataSearchWindow::openArtworkSelector);
    connect(search, &VNMetadataSearchController::artworkSelectorClosed, this,
            &VNMetadataSearchWindow::closeArtworkSelector);
    // The done() called here is QDialog's: it hides the dialog and sets its result code. It does
    // not call reject(), so the override below is not entered again.
    connect(search, &VNMetadataSearchController::finished, this,
            [this](bool withResult) { done(withResult ? QDialog::Accepted : QDialog::Rejected); });
}

void VNMetadataSearchWindow::updateFromController()
{
    // Puts back the former value rather than false, so when one of these functions runs inside
    // another, the inner one does not lower the flag while the outer one is still writing.
    const QScopedValueRollback<bool> quiet(_updating, true);
    const VNMetadataSearchController& search = *_controller;
    if (_searchMode->currentIndex() != search.searchModeIndex())
        _searchMode->setCurrentIndex(search.searchModeIndex());
    setTextOf(_movieName, search.movieName());
    // Compared first for the same reason as in setTextOf(), and also because writing the text
    // would drop the selection that seriesTextEdited() puts on the completed part.
    if (_tvSeriesName->currentText() != search.tvSeriesName())
        _tvSeriesName->setEditText(search.tvSeriesName());
    setTextOf(_tvSeasonNum, search.tvSeasonNum());
    setTextOf(_tvEpisodeNum, search.tvEpisodeNum());
    selectItem(_movieMetadataProvider, search.movieProvider());
    selectItem(_tvMetadataProvider, search.tvProvider());
    _searchLabel->setText(search.searchLabel());

    _searchButton->setEnabled(search.isSearchEnabled());
    _addButton->setEnabled(search.isAddEnabled());
    const VNMetadataSearchController::ReturnButton returnButton = search.returnButton();
    // None leaves both buttons as they are. Otherwise one button gets both properties and the
    // other loses both: in a dialog a focused auto-default button takes the Return key, so moving
    // the default alone would not be enough.
    if (returnButton != VNMetadataSearchController::ReturnButton::None) {
        const bool add = returnButton == VNMetadataSearchController::ReturnButton::Add;
        _addButton->setDefault(add);
        _addButton->setAutoDefault(add);
        _searchButton->setDefault(!add);
        _searchButton->setAutoDefault(!add);
    }
    // The language pop-ups are not handled here; showLanguages() enables them according to whether
    // their list is being fetched.
    for (QWidget* field : std::initializer_list<QWidget*>{_tvSeriesName, _tvSeasonNum, _tvEpisodeNum, _movieName,
                                                          _resultsTable, _metadataTable})
        field->setEnabled(search.areFieldsEnabled());

    _progressText->setText(search.progressText());
    _progressText->setVisible(search.isProgressShown());
    _progress->setVisible(search.isProgressShown());
    _serviceKeyMessage->setText(search.serviceKeyMessage());
    _serviceKeyMessage->setVisible(search.isServiceKeyMessageShown());
}

void VNMetadataSearchWindow::showLanguages(bool movie)
{
    const QScopedValueRollback<bool> quiet(_updating, true);
    QComboBox* popUp = movie ? _movieLanguage : _tvLanguage;
    const QStringList languages = _controller->languages(movie);
    QStringList shown;
    for (int i = 0; i < popUp->count(); i++)
        shown.append(popUp->itemText(i));
    // The list is rebuilt only when it differs, so a change of just the chosen language or of the
    // loading state keeps the items. The blocker hides the passing index changes that clear() and
    // addItems() cause.
    if (shown != languages) {
        const QSignalBlocker blocked(popUp);
        popUp->clear();
        popUp->addItems(languages);
    }
    // Needed after a rebuild: filling an empty pop-up puts it on its first item, whatever language
    // is chosen. It looks the language up by text, so the items must be in place.
    selectItem(popUp, _controller->language(movie));
    popUp->setEnabled(!_controller->isLoadingLanguages(movie));
}

void VNMetadataSearchWindow::showResults()
{
    const QScopedValueRollback<bool> quiet(_updating, true);
    {
        // Clearing the model takes the selection with it. The controller has already set its own
        // selection to none when it lists results, so that change must not be reported back as a
        // user's action.
        const QSignalBlocker blocked(_resultsTable->selectionModel());
        _resultsModel->clear();
        // Table rows and indexes of resultsArray() correspond one to one, in the same order; the
        // selection is passed as a bare row number in both directions and relies on this.
        for (int row = 0; row < _controller->resultsArray().size(); row++)
            _resultsModel->appendRow(new QStandardItem(_controller->resultTitle(row)));
    }
    _tagsModel->clear();
}

// Serves both directions: after a click the row is already selected and only the tags are
// refilled, while a row chosen by the controller is selected here, with _updating keeping the
// selection handler quiet.
void VNMetadataSearchWindow::showSelectedResult()
{
    const QScopedValueRollback<bool> quiet(_updating, true);
    const int row = _controller->selectedResultRow();
    const QModelIndexList selected = _resultsTable->selectionModel()->selectedRows();
    if (row >= 0 && (selected.isEmpty() || selected.first().row() != row))
        _resultsTable->selectRow(row);
    else if (row < 0 && !selected.isEmpty())
        _resultsTable->clearSelection();

    _tagsModel->clear();
    const QList<QPair<QString, QString>>& tags = _controller->tagRows();
    if (tags.isEmpty())
        return;
    QFont bold = font();
    bold.setBold(true);
    for (const auto& [name, value] : tags) {
        auto* nameItem = new QStandardItem(name);
        nameItem->setFont(bold);
        nameItem->setForeground(QColor(Qt::darkGray));
        nameItem->setTextAlignment(Qt::AlignRight | Qt::AlignTop);
        _tagsModel->appendRow({nameItem, new QStandardItem(value)});
    }
    // Done after the rows are in, since the width is measured from the names. The value column
    // takes the rest as the stretched last section.
    _metadataTable->resizeColumnToContents(0);
}

void VNMetadataSearchWindow::showSeriesItems()
{
    // Changing the list of an editable box must not touch what was typed.
    const QScopedValueRollback<bool> quiet(_updating, true);
    // Taken before the list changes: resetting the model and setting the index to -1 both empty
    // the edit field. The index is set to -1 so that no series counts as chosen, and the text is
    // written back last.
    const QString typed = _tvSeriesName->currentText();
    const QSignalBlocker blocked(_tvSeriesName);
    _tvSeriesNameModel->setStringList(_controller->seriesNameItems());
    _tvSeriesName->setCurrentIndex(-1);
    _tvSeriesName->setEditText(typed);
}

void VNMetadataSearchWindow::focusField(VNMetadataSearchController::Field field)
{
    switch (field) {
    case VNMetadataSearchController::Field::MovieName:
        _movieName->setFocus();
        break;
    case VNMetadataSearchController::Field::SeriesName:
        _tvSeriesName->setFocus();
        break;
    case VNMetadataSearchController::Field::Results:
        _resultsTable->setFocus();
        break;
    }
}

// ---- What the user does ----------------------------------------------------------------------------

void VNMetadataSearchWindow::metadataProviderSelected(QComboBox* sender)
{
    // The mode is told by which pop-up sent the choice: the movie one gives true, and any other
    // counts as TV. The language version below works alike.
    _controller->metadataProviderSelected(sender == _movieMetadataProvider, sender->currentText());
}

void VNMetadataSearchWindow::metadataProviderLanguageSelected(QComboBox* sender)
{
    _controller->metadataProviderLanguageSelected(sender == _movieLanguage, sender->currentText());
}

void VNMetadataSearchWindow::comboBoxWillPopUp()
{
    _controller->comboBoxWillPopUp();
}

// Completes a typed series name in place. If "Bre" is typed and "Breaking Bad" is remembered, the
// box shows the whole name with 9 characters selected from position 3, so the next key typed
// replaces the proposed part.
void VNMetadataSearchWindow::seriesTextEdited(const QString& text)
{
    const QString completion = VNMetadataSearchController::completedString(text);
    // No match gives an empty string. A completion no longer than the typed text has nothing to
    // propose, so the text stays as typed, even if the remembered spelling differs in case.
    if (completion.isEmpty() || completion.size() <= text.size())
        return;
    QLineEdit* edit = _tvSeriesName->lineEdit();
    {
        // Silences the line edit while the completion is written, so the change is not announced
        // halfway; the controller is told once, below, when both text and selection are set.
        const QSignalBlocker quiet(edit);
        edit->setText(completion);
        edit->setSelection(int(text.size()), int(completion.size() - text.size()));
    }
    // The box already holds this text, so the refresh that follows finds nothing to write and the
    // selection survives.
    _controller->setTVSeriesName(completion);
}

void VNMetadataSearchWindow::openArtworkSelector()
{
    _artworkSelectorWindow = new VNArtworkSelectorWindow(_controller->artworkSelector(), this);
    // open() makes the dialog modal to this window and returns at once, so the controller's call
    // that led here is not held up; the choice arrives later through the selector.
    _artworkSelectorWindow->open();
}

void VNMetadataSearchWindow::closeArtworkSelector()
{
    // The pointer is null when no selector window was opened or when it has been deleted already,
    // so a repeated close does nothing.
    if (!_artworkSelectorWindow)
        return;
    _artworkSelectorWindow->hide();
    // Deletion waits for the event loop, so the window is still alive if this runs inside one of
    // its own handlers. The pointer is cleared at once, so artworkSelectorWindow() no longer
    // returns it.
    _artworkSelectorWindow->deleteLater();
    _artworkSelectorWindow = nullptr;
}

// Escape and the window's close button arrive here as well as direct calls. The base version is
// not called: the controller is asked to close, answers its delegate first, and then ends the
// dialog through finished. Calling QDialog::reject() here would hide the window without that
// answer.
void VNMetadataSearchWindow::reject()
{
    _controller->closeWindow();
}
