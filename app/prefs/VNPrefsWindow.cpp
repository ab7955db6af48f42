/*
 * Builds the preferences window from a toolbar and four panes and keeps its widgets in step with
 * the controller. A user's choice of pane or set goes to the controller as a call; its signals
 * come back to showPrefView, showSets, openPopOver and closePopOver, which read the new state from
 * it. Check boxes and bound combo boxes go straight to the settings store instead: they read it
 * once when built and write at each change by the user. The panes are made before the signals are
 * connected, because those methods use their widgets. Two replaceable makers supply the bubble's
 * view and the maintenance buttons.
 */
#include "app/prefs/VNPrefsWindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantMap>

#include "app/application/VNAppDelegate.h"
#include "app/common/VNTableView.h"
#include "app/common/VNWindowKeys.h"
#include "app/metadata/VNMovieView.h"
#include "app/search/VNMetadataPrefsActions.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRSettings.h"
#include "metadata/VNMetadataSettings.h"

namespace {

// Returns a reference to the one stored maker, so that setSetViewMaker can replace it through the
// same function. The default is built at the first call, which makes the order of static
// initialisation irrelevant.
VNPrefsWindow::SetViewMaker& setViewMaker()
{
    // The metadata editor's view of the set, with an undo stack of its own.
    static VNPrefsWindow::SetViewMaker maker = [](const std::shared_ptr<KRMetadata>& set, QWidget* parent) -> QWidget* {
        return new VNMovieView(set, nullptr, nullptr, parent);
    };
    return maker;
}

// A maker adds its buttons to the layouts of the two places it is given, so both must already have
// a layout when it runs; makeAdvancedView installs them first.
VNPrefsWindow::MaintenanceMaker& maintenanceMaker()
{
    static VNPrefsWindow::MaintenanceMaker maker = [](QWidget* recentPlace, QWidget* cachePlace) {
        auto* recent = new QPushButton(VNPrefsWindow::tr("Clear Recent Searches"), recentPlace);
        recent->setObjectName(QStringLiteral("clearRecentSearches"));
        // The button itself is the context of the connection, which therefore ends with the
        // button; the lambda captures nothing and does not depend on the window.
        QObject::connect(recent, &QPushButton::clicked, recent, [] { VNMetadataPrefsActions::clearRecentSearches(); });
        recentPlace->layout()->addWidget(recent);
        auto* cache = new QPushButton(VNPrefsWindow::tr("Delete Cached Metadata"), cachePlace);
        cache->setObjectName(QStringLiteral("deleteCachedMetadata"));
        QObject::connect(cache, &QPushButton::clicked, cache, [] { VNMetadataPrefsActions::deleteCachedMetadata(); });
        cachePlace->layout()->addWidget(cache);
    };
    return maker;
}

// The film site's toolbar picture: its initials on a disc.
QIcon filmSiteIcon()
{
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents, so it is cleared before the disc is drawn. The disc
    // runs from 2 to 30 and leaves a margin of two pixels on each side.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 120, 30));
    painter.drawEllipse(QRectF(2, 2, 28, 28));
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(13);
    painter.setFont(font);
    painter.drawText(QRectF(2, 2, 28, 28), Qt::AlignCenter, QStringLiteral("TL"));
    // Painting is ended before the icon takes its copy, so that no painter is still active on the
    // pixmap.
    painter.end();
    return QIcon(pixmap);
}

// A pane's picture at the toolbar's icon size, centred. A style may have
// an image only in a smaller size (Fusion's computer: 16 pixels), which
// the tool button draws small and at the top of its place.
QIcon toolbarIcon(const QIcon& icon, const QSize& size)
{
    // The icon may return a picture smaller than asked for, but not a larger one, so the code
    // below only has to enlarge or centre.
    const QPixmap picture = icon.pixmap(size);
    const qreal ratio = picture.devicePixelRatio();
    // The canvas is measured in device pixels while the painter works in logical ones: at a ratio
    // of 2, a size of 32x32 gives a 64x64 canvas that is still drawn on as 32x32.
    QPixmap canvas(size * ratio);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QSizeF drawn = picture.deviceIndependentSize();
    // Enlarged only when both sides are too small, keeping the proportions. A 16x8 picture becomes
    // 32x16 and is placed at y = (32 - 16) / 2 = 8; one of 32x20 keeps its size and is placed at y
    // = 6.
    if (drawn.width() < size.width() && drawn.height() < size.height())
        drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF place((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2, drawn.width(),
                       drawn.height());
    // The target is in logical units, but the source rectangle is in the picture's own pixels,
    // hence rect() here and not the device-independent size used above.
    painter.drawPixmap(place, picture, QRectF(picture.rect()));
    painter.end();
    return QIcon(canvas);
}

// The system's picture of a pane's toolbar item.
QIcon toolbarImage(VNPrefsController::Pane pane)
{
    QStyle* style = QApplication::style();
    switch (pane) {
    case VNPrefsController::GeneralPane:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case VNPrefsController::SetsPane:
        return style->standardIcon(QStyle::SP_DirIcon);
    case VNPrefsController::AdvancedPane:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case VNPrefsController::TLVPane:
        return filmSiteIcon();
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn when a new pane is not handled.
    return QIcon();
}

// A set's tags, for the bubble without the metadata editor.
QWidget* tagList(const std::shared_ptr<KRMetadata>& set, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    auto* list = new QLabel;
    QStringList lines;
    const QVariantMap& tags = set->tagsDict();
    // The lines follow the order of availableMetadata(), not the sorted keys of the map, and a tag
    // whose key is not in that list is not shown.
    for (const QString& key : KRMetadata::availableMetadata())
        if (tags.contains(key))
            lines.append(QStringLiteral("%1: %2").arg(key, tags.value(key).toString()));
    list->setText(lines.isEmpty() ? QStringLiteral("—") : lines.join(QLatin1Char('\n')));
    list->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list->setMargin(8);
    // The label has no parent until here; the scroll area takes ownership of it.
    area->setWidget(list);
    area->setWidgetResizable(true);
    return area;
}

}  // namespace

void VNPrefsWindow::install()
{
    // Only a recipe is stored: no window exists until the maker is called, and each call makes a
    // new one without a parent.
    VNAppDelegate::setPrefsWindowMaker([] { return new VNPrefsWindow; });
}

void VNPrefsWindow::setSetViewMaker(SetViewMaker maker)
{
    // Takes effect at the next bubble opened; one already open keeps its view. An empty maker is
    // allowed and makes openPopOver fall back to tagList.
    setViewMaker() = std::move(maker);
}

void VNPrefsWindow::setMaintenanceMaker(MaintenanceMaker maker)
{
    // The maker is called once per window, during construction, so it has to be set before the
    // window is made. An empty one leaves both places without buttons.
    maintenanceMaker() = std::move(maker);
}

// ---- The window ----------------------------------------------------------------------------------------------

VNPrefsWindow::VNPrefsWindow(QWidget* parent) : QMainWindow(parent), _prefs(std::make_unique<VNPrefsController>())
{
    setObjectName(QStringLiteral("prefsWindow"));
    // The controller already exists here, made in the initialiser list; the sets pane needs its
    // model and the general pane connects to it.
    _generalView = makeGeneralView();
    _setsView = makeSetsView();
    _advancedView = makeAdvancedView();
    _setsTLV = makeTLVView();
    // All panes become hidden children of the window, so that Qt deletes them with it even if they
    // were never shown. Only one at a time is the central widget.
    for (QWidget* pane : {_generalView, _setsView, _advancedView, _setsTLV}) {
        pane->setParent(this);
        pane->hide();
    }

    // The toolbar: four panes, one chosen at a time.
    _toolbar = new QToolBar(this);
    _toolbar->setObjectName(QStringLiteral("Preferences Toolbar"));
    _toolbar->setMovable(false);
    _toolbar->setFloatable(false);
    // Without this a right click would bring up the main window's own menu, with which the toolbar
    // can be hidden.
    _toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    _toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    _toolbar->setIconSize(QSize(32, 32));
    // An action group is exclusive by default, so checking one item unchecks the one before it.
    auto* group = new QActionGroup(this);
    for (const QString& identifier : VNPrefsController::toolbarAllowedItemIdentifiers()) {
        const QIcon image = toolbarImage(VNPrefsController::paneForIdentifier(identifier));
        QAction* action = _toolbar->addAction(toolbarIcon(image, _toolbar->iconSize()),
                                              VNPrefsController::toolbarItemLabel(identifier));
        // The object name carries the identifier: setPrefView reads it from the action clicked,
        // and toolbarItem finds the action by it.
        action->setObjectName(identifier);
        action->setCheckable(true);
        group->addAction(action);
        // Connected to triggered and not to toggled: setChecked in showPrefView does not emit
        // triggered, so showing a pane cannot choose it again.
        connect(action, &QAction::triggered, this, [this, action] { setPrefView(action); });
    }
    addToolBar(Qt::TopToolBarArea, _toolbar);

    connect(_prefs.get(), &VNPrefsController::prefViewChanged, this, &VNPrefsWindow::showPrefView);
    connect(_prefs.get(), &VNPrefsController::setsReloaded, this, &VNPrefsWindow::showSets);
    connect(_prefs.get(), &VNPrefsController::infoWindowOpened, this, &VNPrefsWindow::openPopOver);
    connect(_prefs.get(), &VNPrefsController::infoWindowClosed, this, &VNPrefsWindow::closePopOver);

    // Closed as the desktop closes such windows: Escape, Ctrl+W.
    addCloseWindowShortcut(this, {QKeySequence(Qt::Key_Escape)});

    // Neither the first info buttons nor the first pane come from a user's action, so both are
    // asked for here. The second call works through prefViewChanged and therefore has to follow
    // the connections above.
    showSets();
    setPrefView(nullptr);
}

VNPrefsWindow::~VNPrefsWindow()
{
    // What was changed in an open bubble is kept; then the controller goes
    // without calling back into the half-destroyed window.
    _prefs->closePopOver();
    // Must come after closePopOver, whose signal still has to reach the window to take the bubble
    // down. The controller is destroyed after this body, before Qt deletes the child widgets.
    disconnect(_prefs.get(), nullptr, this, nullptr);
}

QAction* VNPrefsWindow::toolbarItem(const QString& identifier) const
{
    for (QAction* action : _toolbar->actions())
        if (action->objectName() == identifier)
            return action;
    return nullptr;
}

QWidget* VNPrefsWindow::currentPane() const
{
    // Null until showPrefView has put the first pane in place.
    return centralWidget();
}

QWidget* VNPrefsWindow::paneWidget(VNPrefsController::Pane pane) const
{
    switch (pane) {
    case VNPrefsController::GeneralPane:
        return _generalView;
    case VNPrefsController::SetsPane:
        return _setsView;
    case VNPrefsController::AdvancedPane:
        return _advancedView;
    case VNPrefsController::TLVPane:
        return _setsTLV;
    }
    return _generalView;
}

void VNPrefsWindow::setPrefView(QAction* sender)
{
    // Changes no widget itself: the controller records the choice and its signal leads to
    // showPrefView. A null action becomes an empty identifier, which stands for the general pane.
    _prefs->setPrefView(sender ? sender->objectName() : QString());
}

void VNPrefsWindow::showPrefView()
{
    // After a click the action is checked already; this serves a choice made from code, so that
    // the toolbar agrees with the pane.
    if (QAction* selected = toolbarItem(_prefs->selectedItemIdentifier()); selected && !selected->isChecked())
        selected->setChecked(true);
    // A null title means that the controller has none to give, and the window then keeps the one
    // it has.
    if (!_prefs->title().isNull())
        setWindowTitle(_prefs->title());

    QWidget* pane = paneWidget(_prefs->currentPane());
    // Choosing the current pane again still refreshes the check mark and the title, but leaves the
    // window's size as the user set it.
    if (centralWidget() == pane)
        return;
    if (!centralWidget()) {
        // The first pane gives the window its size.
        setCentralWidget(pane);
        pane->show();
        resize(std::max(520, sizeHint().width()), sizeHint().height());
        return;
    }
    // The window grows or shrinks by the difference of the panes' heights,
    // its top edge staying where it is.
    const int before = centralWidget() ? centralWidget()->height() : 0;
    if (centralWidget()) {
        // Taken out and not merely replaced, because setCentralWidget would delete the old pane.
        // The window becomes its parent again, so it can be shown later and is still deleted with
        // the window.
        QWidget* old = takeCentralWidget();
        old->hide();
        old->setParent(this);
    }
    pane->adjustSize();
    // The old pane's height was read before it was taken out. With 300 before and a hint of 420, d
    // is 120 and a window 400 high becomes 520; a negative d shrinks it, though not below the
    // minimum size hint.
    const int d = pane->sizeHint().height() - before;
    // An explicitly hidden widget is not shown by the layout it enters, so the pane first appears
    // after the geometry is set.
    pane->hide();
    setCentralWidget(pane);
    QRect frame = geometry();
    // setHeight moves only the bottom edge of the rectangle, which is what keeps the top edge in
    // place.
    frame.setHeight(std::max(frame.height() + d, minimumSizeHint().height()));
    setGeometry(frame);
    pane->show();
}

// ---- Panes ----------------------------------------------------------------------------------------------

void VNPrefsWindow::bindCheckBox(QAbstractButton* box, const QString& key)
{
    box->setObjectName(key);
    // Set before the connection is made: otherwise loading a checked box would write its value
    // into the store, and a setting that only had its default would become a stored one.
    box->setChecked(KRSettings::standard().boolForKey(key));
    connect(box, &QAbstractButton::toggled, this, [key](bool on) {
        // Written as text, like the registered defaults, and read back through boolForKey.
        KRSettings::standard().setValue(key, on ? QStringLiteral("YES") : QStringLiteral("NO"));
    });
}

void VNPrefsWindow::bindComboBox(QComboBox* box, const QString& key)
{
    box->setObjectName(key);
    // The stored text is matched against the items' data, not their labels: "3" for the mixdown
    // finds index 2. A value that matches nothing shows the first item and leaves the store alone
    // until the user chooses.
    const int index = box->findData(KRSettings::standard().stringForKey(key));
    box->setCurrentIndex(index >= 0 ? index : 0);
    // activated is emitted only for a choice by the user, so setCurrentIndex from code writes
    // nothing.
    connect(box, &QComboBox::activated, this,
            [box, key](int chosen) { KRSettings::standard().setValue(key, box->itemData(chosen).toString()); });
}

QWidget* VNPrefsWindow::makeGeneralView()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("generalView"));
    auto* form = new QFormLayout(pane);

    auto* convertAC3 = new QCheckBox(tr("Convert AC-3 to AAC"));
    bindCheckBox(convertAC3, QStringLiteral("VNAudioConvertAC3"));
    auto* keepAC3 = new QCheckBox(tr("Keep the AC-3 track"));
    bindCheckBox(keepAC3, QStringLiteral("VNAudioKeepAC3"));
    auto* mixdown = new QComboBox;
    // The second argument is what the store receives, so a label can be reworded freely, whereas
    // changing a number would change the meaning of settings already saved.
    mixdown->addItem(QStringLiteral("AAC - Dolby Pro Logic II"), QStringLiteral("1"));
    mixdown->addItem(QStringLiteral("AAC - Dolby Pro Logic"), QStringLiteral("2"));
    mixdown->addItem(QStringLiteral("AAC - Stereo"), QStringLiteral("3"));
    mixdown->addItem(QStringLiteral("AAC - Mono"), QStringLiteral("4"));
    mixdown->addItem(QStringLiteral("AAC - Multi-channel"), QStringLiteral("5"));
    bindComboBox(mixdown, QStringLiteral("VNAudioMixdown"));
    auto* bitrate = new QComboBox;
    for (const char* rate : {"64", "80", "96", "112", "128", "160", "192"})
        bitrate->addItem(tr("%1 kbit/s per channel").arg(QLatin1String(rate)), QLatin1String(rate));
    bindComboBox(bitrate, QStringLiteral("VNAudioBitrate"));
    auto* convertBitmap = new QCheckBox(tr("Convert VobSub subtitles to text"));
    bindCheckBox(convertBitmap, QStringLiteral("VNSubtitleConvertBitmap"));
    auto* groups = new QCheckBox(tr("Organize alternate groups"));
    bindCheckBox(groups, QStringLiteral("VNOrganizeAlternateGroups"));
    auto* previews = new QCheckBox(tr("Add chapter preview pictures"));
    bindCheckBox(previews, QStringLiteral("chaptersPreviewTrack"));

    // Not bound through bindComboBox: here the item's text is the value, and the choice goes to
    // the controller instead of straight to the store.
    _ratingsCountry = new QComboBox;
    _ratingsCountry->setObjectName(QStringLiteral("ratingsCountry"));
    _ratingsCountry->addItems(VNPrefsController::ratingsCountries());
    const int country = _ratingsCountry->findText(KRSettings::standard().stringForKey(VNRatingsCountry));
    _ratingsCountry->setCurrentIndex(country >= 0 ? country : 0);
    connect(_ratingsCountry, &QComboBox::textActivated, _prefs.get(), &VNPrefsController::updateRatingsCountry);

    form->addRow(convertAC3);
    form->addRow(keepAC3);
    form->addRow(tr("Audio conversion:"), mixdown);
    form->addRow(tr("AAC bit rate:"), bitrate);
    form->addRow(convertBitmap);
    form->addRow(groups);
    form->addRow(previews);
    form->addRow(tr("Ratings:"), _ratingsCountry);
    return pane;
}

QWidget* VNPrefsWindow::makeSetsView()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("setsView"));
    auto* layout = new QVBoxLayout(pane);
    _tableView = new VNTableView(pane);
    _tableView->setObjectName(QStringLiteral("setsTable"));
    // The model comes before the header and selection calls below: the sections 0 and 1 exist only
    // with it, and setting a model gives the view a new selection model, which would lose the
    // connection made at the end.
    _tableView->setModel(_prefs->setsModel());
    _tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    _tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    _tableView->horizontalHeader()->hide();
    _tableView->verticalHeader()->hide();
    _tableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    _tableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    _tableView->setMinimumHeight(220);
    layout->addWidget(_tableView);

    auto* buttons = new QHBoxLayout;
    _removeSet = new QPushButton(tr("Remove"), pane);
    _removeSet->setObjectName(QStringLiteral("removeSet"));
    _removeSet->setEnabled(false);
    // The selected row is read at the click, so it is right even after the list was reloaded.
    connect(_removeSet, &QPushButton::clicked, this, [this] { _prefs->deletePreset(_tableView->selectedRow()); });
    buttons->addWidget(_removeSet);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(_tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { _removeSet->setEnabled(_tableView->hasSelectedRow()); });
    return pane;
}

QWidget* VNPrefsWindow::makeAdvancedView()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("advancedView"));
    auto* layout = new QVBoxLayout(pane);
    auto* offsets = new QCheckBox(tr("64-bit chunk offsets"));
    bindCheckBox(offsets, QStringLiteral("mp464bitOffset"));
    auto* optimize = new QCheckBox(tr("Optimize the files of the queue"));
    bindCheckBox(optimize, QStringLiteral("VNQueueOptimize"));
    layout->addWidget(offsets);
    layout->addWidget(optimize);

    // The places of the metadata search's maintenance buttons.
    auto* places = new QHBoxLayout;
    auto* recent = new QWidget(pane);
    recent->setObjectName(QStringLiteral("clearRecentSearchesPlace"));
    recent->setLayout(new QHBoxLayout);
    recent->layout()->setContentsMargins(0, 0, 0, 0);
    auto* cache = new QWidget(pane);
    cache->setObjectName(QStringLiteral("deleteCachedMetadataPlace"));
    cache->setLayout(new QHBoxLayout);
    cache->layout()->setContentsMargins(0, 0, 0, 0);
    places->addWidget(recent);
    places->addWidget(cache);
    places->addStretch(1);
    layout->addLayout(places);
    // Called only now that both places have their layouts. The test is for an empty std::function,
    // which would throw when called.
    if (maintenanceMaker())
        maintenanceMaker()(recent, cache);
    layout->addStretch(1);
    return pane;
}

QWidget* VNPrefsWindow::makeTLVView()
{
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("setsTLV"));
    auto* form = new QFormLayout(pane);
    auto* key = new QLineEdit(pane);
    key->setObjectName(QStringLiteral("TLVKey"));
    // The key is a secret of the user's: shown only while typed.
    key->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    key->setText(KRSettings::standard().stringForKey(QStringLiteral("TLVKey")));
    // Each edit is written at once without the surrounding blanks, while the field keeps what was
    // typed: " abc " is stored as "abc". textEdited is not emitted by setText, so loading the key
    // writes nothing.
    connect(key, &QLineEdit::textEdited, this,
            [](const QString& text) { KRSettings::standard().setValue(QStringLiteral("TLVKey"), text.trimmed()); });
    form->addRow(new QLabel(tr("The film site answers requests that carry your key.")));
    form->addRow(tr("API key:"), key);
    return pane;
}

// ---- The sets ------------------------------------------------------------------------------------------

void VNPrefsWindow::showSets()
{
    QAbstractItemModel* sets = _prefs->setsModel();
    const int rows = sets->rowCount();
    for (int row = 0; row < rows; ++row) {
        // Every reload makes new buttons. The view owns a widget given to setIndexWidget and
        // deletes the one it replaces, so none is kept or deleted here.
        auto* info = new QToolButton(_tableView);
        info->setObjectName(QStringLiteral("info%1").arg(row));
        info->setText(QStringLiteral("i"));
        info->setAutoRaise(true);
        // The row number is captured by value and holds only until the list changes; the
        // controller's setsReloaded signal brings a fresh set of buttons.
        connect(info, &QToolButton::clicked, this, [this, row] { _prefs->toggleInfoWindow(row); });
        _tableView->setIndexWidget(sets->index(row, 1), info);
    }
    // A model reset clears the selection without emitting selectionChanged, so the button's state
    // has to be worked out again here.
    _removeSet->setEnabled(_tableView->hasSelectedRow());
}

void VNPrefsWindow::openPopOver()
{
    const int row = _prefs->currentRow();
    const std::shared_ptr<KRMetadata>& set = _prefs->infoSet();
    if (!set)
        return;
    // A bubble beside the row, on top of the preferences window.
    auto* bubble = new QFrame(this, Qt::Tool | Qt::FramelessWindowHint);
    bubble->setObjectName(QStringLiteral("setInfo"));
    bubble->setFrameShape(QFrame::StyledPanel);
    bubble->setAutoFillBackground(true);
    QPalette palette = bubble->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.98f, 0.98f, 1.0f, 0.9f));
    bubble->setPalette(palette);
    auto* layout = new QVBoxLayout(bubble);
    // The view is made with the bubble as its parent and so is deleted with it; _controller only
    // points to it.
    _controller = setViewMaker() ? setViewMaker()(set, bubble) : tagList(set, bubble);
    layout->addWidget(_controller);
    bubble->resize(480, 500);
    // visualRect answers in the viewport's coordinates, but the bubble is a window of its own and
    // is moved in global ones. A cell centred at (450, 30) gives the viewport point (470, 38),
    // which is then mapped.
    const QRect cell = _tableView->visualRect(_prefs->setsModel()->index(row, 1));
    const QPoint at = _tableView->viewport()->mapToGlobal(QPoint(cell.center().x() + 20, cell.center().y() + 8));
    bubble->move(at);
    bubble->setWindowOpacity(0);
    bubble->show();
    bubble->raise();
    bubble->setWindowOpacity(1);
    _popover = bubble;
}

void VNPrefsWindow::closePopOver()
{
    if (!_popover)
        return;
    _popover->hide();
    // Deleted from the event loop and not at once, so that a handler still running in one of the
    // bubble's widgets can return.
    _popover->deleteLater();
    _popover = nullptr;
    // Cleared by hand, since this is a plain pointer to a child of the bubble; _popover is a
    // QPointer.
    _controller = nullptr;
}
