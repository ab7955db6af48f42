#include "app/queue/VNQueueController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QUndoCommand>
#include <algorithm>
#include <chrono>
#include <future>

#include "app/application/VNDocumentController.h"
#include "app/common/VNPowerInhibitor.h"
#include "app/document/VNDocument.h"
#include "app/queue/VNQueueWindow.h"
#include "app/queue/VNSerialQueue.h"
#include "framework/KRAudioTrack.h"
#include "framework/KRFormats.h"
#include "framework/KRImage.h"
#include "framework/KRKeyedArchiver.h"
#include "framework/KRMP4Utilities.h"
#include "framework/KRMetadata.h"
#include "framework/KRResourceLocator.h"
#include "framework/KRSettings.h"
#include "framework/KRTrack.h"
#include "framework/KRVideoTrack.h"
#include "importers/KRImporterFactory.h"
#include "metadata/MetadataImporter.h"
#include "metadata/VNDownloadCache.h"
#include "metadata/VNMainThread.h"

namespace {

const QString kQueueFileName = QStringLiteral("queue.vnqueue");
const QString kRootKey = QStringLiteral("root");
const QString kDolbyPlII = QStringLiteral("VNDolbyPlIIMixdown");
const QString kAssertionName = QStringLiteral("Vantrel Queue Started");

// How long a download of the worker may take: Stop cancels it sooner.
constexpr std::chrono::milliseconds kDownloadTimeout{30000};

// A source of the MP4 family, by its extension: such a source is updated
// in place.
bool isMP4Family(const QUrl& url)
{
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    return extension == QLatin1String("m4a") || extension == QLatin1String("m4v") || extension == QLatin1String("mp4");
}

QUrl withExtension(const QUrl& url, const QString& extension)
{
    const QFileInfo info(url.toLocalFile());
    return QUrl::fromLocalFile(info.dir().filePath(info.completeBaseName() + QLatin1Char('.') + extension));
}

// A path as one spelling, for telling whether two name one file.
QString samePathKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The row icons, drawn: a page for items waiting, a blue disc while
// working, green when completed, amber with "!" when completed with
// warnings, red when failed.
QIcon drawnIcon(const QString& name)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (name == QLatin1String("document")) {
        painter.setPen(QColor(90, 90, 90));
        painter.setBrush(QColor(250, 250, 250));
        painter.drawRect(QRectF(3.5, 1.5, 9, 13));
        painter.fillRect(QRectF(5, 5, 6, 1), QColor(120, 120, 120));
        painter.fillRect(QRectF(5, 8, 6, 1), QColor(120, 120, 120));
        painter.fillRect(QRectF(5, 11, 4, 1), QColor(120, 120, 120));
    } else {
        QColor colour(52, 120, 246);
        if (name == QLatin1String("EncodeComplete"))
            colour = QColor(40, 170, 70);
        else if (name == QLatin1String("EncodeWarning"))
            colour = QColor(230, 150, 20);
        else if (name == QLatin1String("EncodeCanceled"))
            colour = QColor(215, 50, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(QPen(Qt::white, 1.8));
        if (name == QLatin1String("EncodeComplete")) {
            painter.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
        } else if (name == QLatin1String("EncodeWarning")) {
            painter.drawLine(QPointF(8, 4), QPointF(8, 9));
            painter.drawPoint(QPointF(8, 11.5));
        } else if (name == QLatin1String("EncodeCanceled")) {
            painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        } else {
            painter.setBrush(Qt::white);
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(QPolygonF({QPointF(6, 4.5), QPointF(11.5, 8), QPointF(6, 11.5)}));
        }
    }
    painter.end();
    return QIcon(pixmap);
}

QIcon namedImage(const QString& name)
{
    static QHash<QString, QIcon> images;
    auto found = images.find(name);
    if (found == images.end())
        found = images.insert(name, drawnIcon(name));
    return *found;
}

QString errorText(const KRError& error)
{
    QString text = error.localizedDescription();
    const QString suggestion = error.localizedRecoverySuggestion();
    if (!suggestion.isEmpty())
        text += QLatin1Char(' ') + suggestion;
    return text;
}

KRError openError(const QString& reason)
{
    return makeFrameworkError(QStringLiteral("The file could not be opened."), reason, KRErrorFile);
}

}  // namespace

// ---- Undoable list edits ---------------------------------------------------------------------------------

// One addition or removal of items. Items are taken out by what they are,
// never by row, and the item being worked on is never taken out: a
// removal (or the undo of an addition) leaves it where it is. What was
// taken out goes back to the rows it had.
class VNQueueEditCommand : public QUndoCommand {
public:
    enum Kind { Add, Remove };

    VNQueueEditCommand(VNQueueController* controller, Kind kind, QList<VNQueueItemRef> items, QList<int> indexes)
        : QUndoCommand(kind == Add ? QStringLiteral("Add Queue Item") : QStringLiteral("Delete Queue Item"))
        , _controller(controller)
        , _kind(kind)
        , _items(std::move(items))
        , _indexes(std::move(indexes))
    {
    }

    void redo() override
    {
        if (_kind == Add) {
            if (_firstTime)
                placeFirstTime();
            else
                putBack();
        } else {
            takeOut();
        }
        _firstTime = false;
        _controller->updateUI();
    }

    void undo() override
    {
        if (_kind == Add)
            takeOut();
        else
            putBack();
        _controller->updateUI();
    }

private:
    void placeFirstTime()
    {
        const auto count = [this] { return int(_controller->_filesArray.size()); };
        if (_indexes.size() == _items.size() && !_items.isEmpty()) {
            for (int i = 0; i < _items.size(); ++i)
                _controller->insertItemAt(_items[i], std::clamp(_indexes[i], 0, count()));
        } else if (_indexes.size() == 1) {
            const int at = std::clamp(_indexes.first(), 0, count());
            for (int i = 0; i < _items.size(); ++i)
                _controller->insertItemAt(_items[i], at + i);
        } else {
            for (auto it = _items.crbegin(); it != _items.crend(); ++it)
                _controller->insertItemAt(*it, count());
        }
    }

    void takeOut()
    {
        _taken.clear();
        for (const VNQueueItemRef& item : _items) {
            if (item->status() == VNQueueItemWorking)
                continue;
            const int row = _controller->rowOfItem(item);
            if (row < 0)
                continue;
            _controller->removeItemAt(row);
            _taken.append({item, row});
        }
    }

    void putBack()
    {
        for (auto it = _taken.crbegin(); it != _taken.crend(); ++it) {
            if (_controller->rowOfItem(it->first) >= 0)
                continue;
            _controller->insertItemAt(it->first, std::clamp(it->second, 0, int(_controller->_filesArray.size())));
        }
        _taken.clear();
    }

    VNQueueController* _controller;
    Kind _kind;
    QList<VNQueueItemRef> _items;
    QList<int> _indexes;
    // Each item taken out with the row it had at that moment, in order.
    QList<QPair<VNQueueItemRef, int>> _taken;
    bool _firstTime = true;
};

// ---- The shared queue ------------------------------------------------------------------------------------

const QString VNQueueController::RowsMimeType = QStringLiteral("VantrelBatchTableViewDataType");

VNQueueController* VNQueueController::sharedManager()
{
    static std::mutex lock;
    static QPointer<VNQueueController> shared;
    std::lock_guard guard(lock);
    if (!shared)
        shared = new VNQueueController(defaultQueuePath(), QCoreApplication::instance());
    return shared;
}

void VNQueueController::install()
{
    VNQueueLink::install(sharedManager());
}

QString VNQueueController::defaultQueuePath()
{
    const QString folder = KRResourceLocator::applicationDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(kQueueFileName);
}

VNQueueController::VNQueueController(const QString& queuePath, QObject* parent)
    : QAbstractTableModel(parent)
    , _queuePath(queuePath)
    , _alive(std::make_shared<bool>(true))
    , _editQueue(std::make_unique<VNSerialQueue>(QStringLiteral("org.vantrel.Vantrel.queue.edit")))
    , _queue(std::make_unique<VNSerialQueue>(QStringLiteral("org.vantrel.Vantrel.queue")))
{
    prepareMainThreadQueue();
    _docImg = namedImage(QStringLiteral("document"));
    _powerAssertionMaker = [](const QString& name) -> std::shared_ptr<void> {
        auto inhibitor = std::make_shared<VNPowerInhibitor>(name);
        return inhibitor->isHeld() ? inhibitor : nullptr;
    };
    _startTitle = QStringLiteral("Start");
    _countLabel = QStringLiteral("Empty");
    loadQueueFromDisk();
    updateDockTile();
}

VNQueueController::~VNQueueController()
{
    if (VNQueueLink::shared() == this)
        VNQueueLink::install(nullptr);
    *_alive = false;
    _shuttingDown = true;
    _cancelled = true;
    {
        std::lock_guard guard(_currentLock);
        if (_currentMP4)
            _currentMP4->cancel();
        for (const auto& provider : _currentProviders)
            provider->cancel();
    }
    // The workers end their task before anything they use goes.
    _queue.reset();
    _editQueue.reset();
    delete _window;
}

// ---- The saved queue ------------------------------------------------------------------------------------

void VNQueueController::loadQueueFromDisk()
{
    if (_queuePath.isEmpty() || !QFileInfo::exists(_queuePath))
        return;
    KRKeyedUnarchiver unarchiver = KRKeyedUnarchiver::fromFile(_queuePath);
    std::vector<VNQueueItemRef> loaded;
    if (!unarchiver.failed()) {
        if (!unarchiver.containsValueForKey(kRootKey))
            unarchiver.failWithDescription(QStringLiteral("The queue file holds no queue."));
        else
            loaded = unarchiver.decodeObjectList<VNQueueItem>(kRootKey);
    }
    if (unarchiver.failed()) {
        setAside();
        return;
    }
    for (const VNQueueItemRef& item : loaded) {
        // The program ended while this one was written: it is not picked again.
        if (item->status() == VNQueueItemWorking) {
            item->setStatus(VNQueueItemFailed);
            item->setStatusText(QStringLiteral("Vantrel ended while this file was being written."));
        }
        _filesArray.append(item);
    }
}

void VNQueueController::setAside()
{
    // Kept beside, under a name of its own, for whoever wants it back.
    const QFileInfo info(_queuePath);
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = info.dir().filePath(QStringLiteral("queue-unreadable-%1.vnqueue").arg(stamp));
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = info.dir().filePath(QStringLiteral("queue-unreadable-%1-%2.vnqueue").arg(stamp).arg(n));
    if (!QFile::rename(_queuePath, aside)) {
        qWarning("The saved queue \"%s\" could not be read, nor moved aside; it starts empty.",
                 qUtf8Printable(QDir::toNativeSeparators(_queuePath)));
        return;
    }
    _setAsidePath = aside;
    qWarning("The saved queue could not be read; it was kept as \"%s\" and the queue starts empty.",
             qUtf8Printable(QDir::toNativeSeparators(aside)));
}

bool VNQueueController::saveQueueToDisk()
{
    if (_queuePath.isEmpty())
        return false;
    if (!QDir().mkpath(QFileInfo(_queuePath).absolutePath()))
        return false;
    KRKeyedArchiver archiver;
    archiver.encodeObjectList(kRootKey, std::vector<VNQueueItemRef>(_filesArray.cbegin(), _filesArray.cend()));
    return archiver.writeToFile(_queuePath);
}

// ---- The list -----------------------------------------------------------------------------------------------

VNQueueItemRef VNQueueController::itemAtRow(int row) const
{
    return row >= 0 && row < _filesArray.size() ? _filesArray[row] : nullptr;
}

int VNQueueController::rowOfItem(const VNQueueItemRef& item) const
{
    return int(_filesArray.indexOf(item));
}

void VNQueueController::insertItemAt(const VNQueueItemRef& item, int index)
{
    beginInsertRows(QModelIndex(), index, index);
    _filesArray.insert(index, item);
    endInsertRows();
}

void VNQueueController::removeItemAt(int index)
{
    beginRemoveRows(QModelIndex(), index, index);
    _filesArray.removeAt(index);
    endRemoveRows();
}

void VNQueueController::addItem(const VNQueueItemRef& item)
{
    if (!item)
        return;
    addItems({item}, {});
    updateUI();
    if (autoStartOption())
        start();
}

void VNQueueController::addItem(const std::shared_ptr<KRFile>& file, const QUrl& destination,
                                const QVariantMap& attributes)
{
    if (!file)
        return;
    addItem(destination.isEmpty() ? VNQueueItem::itemWithMP4(file)
                                  : VNQueueItem::itemWithMP4(file, destination, attributes));
}

void VNQueueController::addItems(const QList<VNQueueItemRef>& items, const QList<int>& indexes)
{
    QList<VNQueueItemRef> adding;
    for (const VNQueueItemRef& item : items)
        if (item && rowOfItem(item) < 0 && !adding.contains(item))
            adding.append(item);
    if (adding.isEmpty())
        return;
    _undoStack.push(new VNQueueEditCommand(this, VNQueueEditCommand::Add, adding,
                                           indexes.size() == items.size() || indexes.size() == 1 ? indexes
                                                                                                 : QList<int>()));
    if (autoStartOption())
        start();
}

void VNQueueController::removeItems(const QList<VNQueueItemRef>& items)
{
    QList<VNQueueItemRef> removing;
    for (const VNQueueItemRef& item : items)
        if (item && item->status() != VNQueueItemWorking && rowOfItem(item) >= 0 && !removing.contains(item))
            removing.append(item);
    if (removing.isEmpty())
        return;
    _undoStack.push(new VNQueueEditCommand(this, VNQueueEditCommand::Remove, removing, {}));
}

QList<int> VNQueueController::deleteRows(const QList<int>& rows)
{
    QList<VNQueueItemRef> items;
    QList<int> removed;
    for (int row : rows) {
        const VNQueueItemRef item = itemAtRow(row);
        if (!item || item->status() == VNQueueItemWorking || items.contains(item))
            continue;
        items.append(item);
        removed.append(row);
    }
    if (!items.isEmpty())
        removeItems(items);
    if (status() != VNQueueWorking)
        setCountLabel(QStringLiteral("%1 files in queue.").arg(_filesArray.size()));
    updateDockTile();
    return removed;
}

void VNQueueController::removeCompletedItems()
{
    QList<int> rows;
    for (int row = 0; row < _filesArray.size(); ++row)
        if (_filesArray[row]->status() == VNQueueItemCompleted)
            rows.append(row);
    deleteRows(rows);
}

void VNQueueController::deleteSelectionFromTableView(VNTableView* tableView)
{
    if (_window)
        _window->deleteSelection(tableView);
}

bool VNQueueController::dropURLs(const QList<QUrl>& urls, int row)
{
    if (urls.isEmpty())
        return false;
    QList<VNQueueItemRef> items;
    for (const QUrl& url : importableURLs(urls))
        items.append(VNQueueItem::itemWithURL(url));
    if (items.isEmpty())
        return true;
    const int at = row < 0 || row > _filesArray.size() ? int(_filesArray.size()) : row;
    addItems(items, {at});
    updateUI();
    return true;
}

int VNQueueController::moveDraggedRows(const QList<int>& rows, int dropRow)
{
    QList<int> sorted;
    for (int row : rows)
        if (row >= 0 && row < _filesArray.size() && !sorted.contains(row))
            sorted.append(row);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.isEmpty())
        return -1;
    dropRow = std::clamp(dropRow, 0, int(_filesArray.size()));
    const int above = int(std::count_if(sorted.cbegin(), sorted.cend(), [dropRow](int row) { return row < dropRow; }));
    QList<VNQueueItemRef> moving;
    for (int row : sorted)
        moving.append(_filesArray[row]);
    beginResetModel();
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        _filesArray.removeAt(*it);
    const int at = dropRow - above;
    for (int i = 0; i < moving.size(); ++i)
        _filesArray.insert(at + i, moving[i]);
    endResetModel();
    return at;
}

QList<QUrl> VNQueueController::importableURLs(const QList<QUrl>& chosen)
{
    QList<QUrl> urls;
    for (const QUrl& url : chosen) {
        const QFileInfo info(url.toLocalFile());
        if (!info.isDir()) {
            urls.append(url);
            continue;
        }
        const QFileInfoList entries = QDir(info.absoluteFilePath()).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& entry : entries)
            if (isImportableExtension(entry.suffix()))
                urls.append(QUrl::fromLocalFile(entry.absoluteFilePath()));
    }
    return urls;
}

void VNQueueController::addChosenURLs(const QList<QUrl>& urls)
{
    QList<VNQueueItemRef> items;
    for (const QUrl& url : importableURLs(urls))
        items.append(VNQueueItem::itemWithURL(url));
    if (items.isEmpty())
        return;
    addItems(items, {});
    updateUI();
}

void VNQueueController::edit(int row)
{
    const VNQueueItemRef item = itemAtRow(row);
    if (!item || item->status() == VNQueueItemWorking)
        return;
    // The item leaves the queue once its file is ready, and only when no
    // run has picked it meanwhile.
    auto open = [this, item](const std::shared_ptr<KRFile>& file, const KRError& error) {
        if (!file) {
            item->setStatusText(errorText(error));
            reloadRow(item);
            return;
        }
        if (item->status() == VNQueueItemWorking || rowOfItem(item) < 0)
            return;
        removeItems({item});
        updateUI();
        VNDocumentController* documents = VNDocumentController::sharedDocumentController();
        if (!documents)
            return;
        if (VNDocument* document = documents->openUntitledDocumentAndDisplay(true, nullptr))
            document->setMp4File(file);
    };
    if (const std::shared_ptr<KRFile> file = item->mp4File()) {
        open(file, KRError());
        return;
    }
    const QUrl url = item->URL();
    _editQueue->async([this, url, open] {
        KRError error;
        std::shared_ptr<KRFile> file = url.isEmpty() ? nullptr : prepareQueueItem(url, &error);
        post([open, file, error] { open(file, error); });
    });
}

// ---- Runs --------------------------------------------------------------------------------------------------

bool VNQueueController::isWorkerBusy() const
{
    return _queue->isBusy();
}

void VNQueueController::start()
{
    if (status() == VNQueueWorking)
        return;
    _status = VNQueueWorking;
    setStartTitle(QStringLiteral("Stop"));
    setCountLabel(QStringLiteral("Working."));
    setProgress(true, false, 0);

    QVariantMap runAttributes;
    if (KRSettings::standard().boolForKey(QStringLiteral("chaptersPreviewTrack")))
        runAttributes.insert(KRChaptersPreview, true);

    _assertion = _powerAssertionMaker ? _powerAssertionMaker(kAssertionName) : nullptr;
    const bool created = bool(_assertion);
    _queue->async([this, runAttributes, created] { work(runAttributes, created); });
}

void VNQueueController::stop()
{
    if (status() != VNQueueWorking)
        return;
    _cancelled = true;
    std::shared_ptr<KRFile> file;
    std::vector<std::shared_ptr<MetadataImporter>> providers;
    {
        std::lock_guard guard(_currentLock);
        file = _currentMP4;
        providers = _currentProviders;
    }
    if (file)
        file->cancel();
    for (const auto& provider : providers)
        provider->cancel();
}

void VNQueueController::toggleStartStop()
{
    if (status() == VNQueueWorking)
        stop();
    else
        start();
}

void VNQueueController::stopWriting(std::function<void()> stopped)
{
    if (status() != VNQueueWorking) {
        post(std::move(stopped));
        return;
    }
    _whenStopped.push_back(std::move(stopped));
    stop();
}

void VNQueueController::post(std::function<void()> function)
{
    std::shared_ptr<bool> alive = _alive;
    runOnMainThread([alive, function = std::move(function)] {
        if (*alive)
            function();
    });
}

void VNQueueController::setCurrentFile(const std::shared_ptr<KRFile>& file)
{
    std::shared_ptr<KRFile> previous;
    std::lock_guard guard(_currentLock);
    previous = std::move(_currentMP4);
    _currentMP4 = file;
}

std::shared_ptr<KRFile> VNQueueController::currentFile() const
{
    std::lock_guard guard(_currentLock);
    return _currentMP4;
}

void VNQueueController::work(QVariantMap runAttributes, bool assertionCreated)
{
    bool cancelled = false;
    while (!_shuttingDown) {
        // A Stop that came between two items ends the run before the next.
        if (_cancelled) {
            cancelled = true;
            break;
        }
        bool itemCancelled = false;
        if (!runPass(runAttributes, &itemCancelled))
            break;
        if (itemCancelled) {
            cancelled = true;
            break;
        }
    }
    post([this, cancelled, assertionCreated] {
        if (assertionCreated)
            _assertion.reset();
        setCurrentFile(nullptr);
        if (cancelled) {
            _status = VNQueueCancelled;
            setCountLabel(QStringLiteral("Cancelled."));
        } else {
            _status = VNQueueDone;
            setCountLabel(QStringLiteral("Done."));
        }
        _cancelled = false;
        setProgress(false, false, 0);
        setStartTitle(QStringLiteral("Start"));
        updateDockTile();
        saveQueueToDisk();
        std::vector<std::function<void()>> waiting;
        waiting.swap(_whenStopped);
        emit runEnded();
        for (const auto& stopped : waiting)
            stopped();
    });
}

VNQueueItemRef VNQueueController::pickOnMainThread(int* index, int* count)
{
    struct Pick {
        VNQueueItemRef item;
        int index = -1;
        int count = 0;
    };
    auto promise = std::make_shared<std::promise<Pick>>();
    std::future<Pick> picked = promise->get_future();
    post([this, promise] {
        Pick pick;
        pick.item = firstItemInQueue();
        if (pick.item) {
            pick.item->setStatus(VNQueueItemWorking);
            pick.item->setStatusText(QString());
            pick.item->setHasWarnings(false);
            pick.index = rowOfItem(pick.item);
            emit itemStatusChanged(pick.item);
        }
        pick.count = int(_filesArray.size());
        promise->set_value(pick);
    });
    promise.reset();
    while (picked.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (_shuttingDown)
            return nullptr;
    try {
        const Pick pick = picked.get();
        *index = pick.index;
        *count = pick.count;
        return pick.item;
    } catch (const std::future_error&) {
        // The interface thread is gone.
        return nullptr;
    }
}

bool VNQueueController::runPass(const QVariantMap& runAttributes, bool* itemCancelled)
{
    int index = 0;
    int count = 0;
    const VNQueueItemRef item = pickOnMainThread(&index, &count);
    if (!item)
        return false;

    std::shared_ptr<KRFile> file = item->mp4File();
    setCurrentFile(file);
    if (file)
        file->setDelegate(this);
    post([this, item, index, count] {
        setCountLabel(QStringLiteral("Processing file %1 of %2.").arg(index + 1).arg(count));
        setDockBadge(QString::number(count - index));
        reloadRow(item);
    });

    if (item->destURL().isEmpty()) {
        const QUrl folder = destination();
        QUrl base = item->URL();
        if (!file && !folder.isEmpty() && customDestination())
            base = QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(QFileInfo(item->URL().path()).fileName()));
        if (!base.isEmpty())
            item->setDestURL(withExtension(base, QStringLiteral("mp4")));
    }

    // Each item's error and attributes are its own.
    KRError error;
    bool success = false;
    if (!file && !item->URL().isEmpty() && !_cancelled) {
        file = prepareQueueItem(item->URL(), &error);
        setCurrentFile(file);
    }

    QString note;
    bool optimized = false;
    if (!_cancelled && file) {
        if (file->hasFileRepresentation()) {
            success = file->updateMP4FileWithAttributes(runAttributes, &error);
        } else if (!item->destURL().isEmpty()) {
            QVariantMap attributes = runAttributes;
            const QVariantMap own = item->attributes();
            for (auto it = own.cbegin(); it != own.cend(); ++it)
                attributes.insert(it.key(), it.value());
            const QUrl output = outputURLFor(*item, *file, &note);
            item->setDestURL(output);
            // A new file is optimized before it takes the destination's
            // place, so a failed optimization leaves the destination alone.
            if (optimizeOption()) {
                attributes.insert(KROptimize, true);
                optimized = true;
                _optimizingLabel = QStringLiteral("Optimizing file %1 of %2.").arg(index + 1).arg(count);
            }
            success = file->writeToUrl(output, attributes, &error);
            _optimizingLabel.clear();
        }
    }

    // A Stop during the item: it is done again by the next run. A write that
    // was complete before the Stop reached it stays, and so does the item's
    // completion.
    if (_cancelled && !success) {
        finishItem(item, VNQueueItemCancelled, QString(), KRError());
        *itemCancelled = true;
        return true;
    }
    if (success && optimizeOption() && !optimized && !_cancelled) {
        post([this, index, count] {
            setCountLabel(QStringLiteral("Optimizing file %1 of %2.").arg(index + 1).arg(count));
        });
        success = file->optimize();
        if (!success)
            error = makeFrameworkError(QStringLiteral("The file could not be optimized."), std::nullopt, KRErrorFile);
    }
    if (success) {
        // Written, but not all of the source could be taken: the item says
        // what was lost, under a warning mark.
        const QStringList warnings = file->warnings();
        if (!warnings.isEmpty()) {
            item->setHasWarnings(true);
            note = (QStringList{note} + warnings).join(QLatin1Char(' ')).trimmed();
        }
        finishItem(item, VNQueueItemCompleted, note, KRError());
    } else {
        QString reason = errorText(error);
        if (reason.isEmpty())
            reason = file ? QStringLiteral("The file has nowhere to go.") : QStringLiteral("There is no file to write.");
        finishItem(item, VNQueueItemFailed, reason, error);
    }
    *itemCancelled = bool(_cancelled);
    return true;
}

void VNQueueController::finishItem(const VNQueueItemRef& item, qint32 status, const QString& text,
                                   const KRError& error)
{
    item->setStatusText(text);
    item->setStatus(status);
    const bool present = !error.domain().isEmpty() && status == VNQueueItemFailed;
    post([this, item, present, error] {
        if (present)
            emit errorPresented(error);
        emit itemStatusChanged(item);
        reloadRow(item);
        saveQueueToDisk();
    });
}

QUrl VNQueueController::outputURLFor(const VNQueueItem& item, const KRFile& file, QString* note) const
{
    const QUrl destination = item.destURL();
    // The files the tracks are read from (a document's chosen destination
    // also stands as the item's URL, but is no source).
    QSet<QString> sources;
    if (!file.URL().isEmpty())
        sources.insert(samePathKey(file.URL().toLocalFile()));
    for (const auto& track : file.tracks())
        if (!track->sourceURL().isEmpty())
            sources.insert(samePathKey(track->sourceURL().toLocalFile()));

    // A file the user chose in a save panel may be replaced; one the queue
    // named is never, nor is any source.
    const auto taken = [&](const QString& path) {
        const QFileInfo info(path);
        return sources.contains(samePathKey(path)) ||
               (!item.destinationChosen() && (info.exists() || info.isSymLink()));
    };
    const QString path = destination.toLocalFile();
    if (!taken(path))
        return destination;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate;
    for (int n = 2;; ++n) {
        candidate = info.dir().filePath(QStringLiteral("%1 (%2)%3").arg(info.completeBaseName()).arg(n).arg(suffix));
        if (!taken(candidate) && !QFileInfo(candidate).exists())
            break;
    }
    *note = QStringLiteral("Saved as “%1”: “%2” exists already.")
                .arg(QFileInfo(candidate).fileName(), info.fileName());
    return QUrl::fromLocalFile(candidate);
}

// ---- Preparing a source ------------------------------------------------------------------------------------

std::shared_ptr<KRFile> VNQueueController::prepareQueueItem(const QUrl& url, KRError* error)
{
    KRSettings& settings = KRSettings::standard();
    std::shared_ptr<KRFile> file;
    // The importers stay alive until the file holds their tracks.
    std::vector<std::shared_ptr<KRFileImporterBase>> importers;
    if (isMP4Family(url)) {
        file = KRFile::initWithExistingFile(url, this);
        if (!file) {
            if (error)
                *error = openError(QStringLiteral("It is not an MP4 file that Vantrel can read."));
            return nullptr;
        }
    } else {
        KRError factoryError;
        std::shared_ptr<KRFileImporterBase> importer = KRImporterFactory::importerForURL(url, &factoryError);
        if (!importer) {
            if (error)
                *error = factoryError.domain().isEmpty()
                             ? openError(QStringLiteral("Vantrel has no importer for files of this kind."))
                             : factoryError;
            return nullptr;
        }
        file = std::make_shared<KRFile>(this);
        const bool convertAC3 = settings.boolForKey(QStringLiteral("VNAudioConvertAC3"));
        const bool keepAC3 = settings.boolForKey(QStringLiteral("VNAudioKeepAC3"));
        const bool convertBitmap = settings.boolForKey(QStringLiteral("VNSubtitleConvertBitmap"));
        int taken = 0;
        for (const KRTrackRef& track : importer->tracks()) {
            const QString format = track->format();
            if (format == KRFormatNameAC3 && convertAC3) {
                auto* audio = dynamic_cast<KRAudioTrack*>(track.get());
                if (audio && (keepAC3 || !audio->fallbackTrack())) {
                    // The AAC copy stands before the AC-3 track, which stays
                    // as it is: enabled, with the copy as its fallback.
                    const KRTrackRef copy = track->copy();
                    copy->setNeedConversion(true);
                    if (auto* converted = dynamic_cast<KRAudioTrack*>(copy.get()))
                        converted->setMixdownType(kDolbyPlII);
                    audio->setFallbackTrack(copy);
                    file->addTrack(copy);
                } else {
                    track->setNeedConversion(true);
                }
            }
            if (format == KRFormatNameDTS)
                track->setNeedConversion(true);
            if (format == KRFormatNameVobSub && convertBitmap)
                track->setNeedConversion(true);
            if (canMuxFormat(format) || mustConvertFormat(format)) {
                file->addTrack(track);
                ++taken;
            }
        }
        if (taken == 0) {
            if (error)
                *error = openError(QStringLiteral("It holds no track that an MP4 file can take."));
            return nullptr;
        }
        importers.push_back(std::move(importer));
    }

    for (const KRTrackRef& track : loadSubtitles(url, &importers))
        file->addTrack(track);

    if (metadataOption()) {
        const std::shared_ptr<KRMetadata> found = searchMetadataForFile(url);
        // The search's flags are merged first: the HD flag comes from the
        // file's own video.
        if (found)
            file->metadata()->mergeMetadata(found.get());
        for (const KRTrackRef& track : file->tracks()) {
            const auto* video = dynamic_cast<const KRVideoTrack*>(track.get());
            if (!video)
                continue;
            const int hd = classifyHdSize(uint64_t(video->trackWidth()), uint64_t(video->trackHeight()));
            if (hd != 0)
                file->metadata()->setTag(hd, QStringLiteral("HD Video"));
        }
    }
    if (iTunesGroupsOption())
        file->organizeAlternateGroups();
    return file;
}

std::vector<std::shared_ptr<KRTrack>> VNQueueController::loadSubtitles(const QUrl& url)
{
    return loadSubtitles(url, nullptr);
}

std::vector<std::shared_ptr<KRTrack>> VNQueueController::loadSubtitles(
    const QUrl& url, std::vector<std::shared_ptr<KRFileImporterBase>>* importers)
{
    std::vector<std::shared_ptr<KRTrack>> tracks;
    const QFileInfo source(url.toLocalFile());
    const QString base = source.completeBaseName();
    const QString sourceKey = samePathKey(source.absoluteFilePath());
    const QFileInfoList entries = source.dir().entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.suffix() != QLatin1String("srt"))
            continue;
        // A subtitle source is its own track, not its own sidecar.
        if (samePathKey(entry.absoluteFilePath()) == sourceKey)
            continue;
        // Every name that begins with the source's: "Alien.rus.srt",
        // "Alien_ukr.srt" and "Aliens.srt" all go with "Alien.mkv".
        const QString name = entry.completeBaseName();
        if (name.size() < base.size() || name.left(base.size()).compare(base, Qt::CaseInsensitive) != 0)
            continue;
        std::shared_ptr<KRFileImporterBase> importer =
            KRImporterFactory::importerForURL(QUrl::fromLocalFile(entry.absoluteFilePath()), nullptr);
        if (!importer)
            continue;
        for (const KRTrackRef& track : importer->tracks())
            tracks.push_back(track);
        if (importers)
            importers->push_back(std::move(importer));
    }
    return tracks;
}

void VNQueueController::addProvider(const std::shared_ptr<MetadataImporter>& provider)
{
    std::lock_guard guard(_currentLock);
    _currentProviders.push_back(provider);
}

void VNQueueController::removeProvider(const std::shared_ptr<MetadataImporter>& provider)
{
    std::lock_guard guard(_currentLock);
    std::erase(_currentProviders, provider);
}

std::shared_ptr<KRMetadata> VNQueueController::searchMetadataForFile(const QUrl& url)
{
    if (_cancelled)
        return nullptr;
    const std::optional<VNFilenameInfo> info = MetadataImporter::parseFilename(QFileInfo(url.path()).fileName());
    if (!info)
        return nullptr;
    const QString type = info->value(QStringLiteral("type"));
    const bool movie = type == QLatin1String("movie");
    if (!movie && type != QLatin1String("tv"))
        return nullptr;
    const std::shared_ptr<MetadataImporter> provider =
        movie ? MetadataImporter::defaultMovieProvider() : MetadataImporter::defaultTVProvider();
    if (!provider)
        return nullptr;
    const QString language = movie ? MetadataImporter::defaultMovieLanguage() : MetadataImporter::defaultTVLanguage();

    addProvider(provider);
    if (_cancelled)
        provider->cancel();
    std::shared_ptr<KRMetadata> result;
    if (movie) {
        const auto results = provider->searchMovie(info->value(QStringLiteral("title")), language);
        if (results && !results->isEmpty() && !provider->isCancelled())
            result = provider->loadMovieMetadata(results->first(), language);
    } else {
        const auto results = provider->searchTVSeries(info->value(QStringLiteral("seriesName")), language,
                                                      info->value(QStringLiteral("seasonNum")),
                                                      info->value(QStringLiteral("episodeNum")));
        if (results && !results->isEmpty() && !provider->isCancelled())
            result = provider->loadTVMetadata(results->first(), language);
    }
    const bool cancelled = provider->isCancelled();
    removeProvider(provider);
    if (!result || cancelled)
        return nullptr;

    const QUrl chosen = artworkToLoad(*result, movie);
    if (!chosen.isEmpty())
        if (const std::shared_ptr<KRImage> image = loadArtwork(chosen))
            result->artworks().push_back(image);
    return result;
}

QUrl VNQueueController::artworkToLoad(const KRMetadata& result, bool movie)
{
    if (result.artworkThumbURLs().isEmpty())
        return QUrl();
    const QList<QUrl> fullsize = result.artworkFullsizeURLs();
    if (movie || fullsize.size() < 2)
        return fullsize.isEmpty() ? QUrl() : fullsize.first();
    // An episode's picture is no cover for the file.
    const QStringList names = result.artworkProviderNames();
    for (int i = 0; i < names.size() && i < fullsize.size(); ++i) {
        const QStringList parts = names[i].split(QLatin1Char('|'));
        if (parts.size() >= 2 && parts[1] != QLatin1String("episode"))
            return fullsize[i];
    }
    return QUrl();
}

std::shared_ptr<KRImage> VNQueueController::loadArtwork(const QUrl& url)
{
    VNFetchOptions options;
    options.timeout = kDownloadTimeout;
    options.cancelled = &_cancelled;
    const std::optional<QByteArray> data = VNDownloadCache::shared().downloadDataOrGetFromCache(url, options);
    if (!data || data->isEmpty())
        return nullptr;
    return std::make_shared<KRImage>(*data, 3);
}

// ---- What the window shows --------------------------------------------------------------------------------

VNQueueItemRef VNQueueController::firstItemInQueue() const
{
    for (const VNQueueItemRef& item : _filesArray)
        if (item->status() != VNQueueItemCompleted && item->status() != VNQueueItemFailed)
            return item;
    return nullptr;
}

void VNQueueController::updateUI()
{
    reloadAll();
    if (status() != VNQueueWorking)
        setCountLabel(QStringLiteral("%1 files in queue.").arg(_filesArray.size()));
    updateDockTile();
}

void VNQueueController::updateDockTile()
{
    const auto waiting = std::count_if(_filesArray.cbegin(), _filesArray.cend(),
                                       [](const VNQueueItemRef& item) { return item->status() != VNQueueItemCompleted; });
    setDockBadge(waiting == 0 ? QString() : QString::number(waiting));
}

void VNQueueController::reloadRow(const VNQueueItemRef& item)
{
    const int row = rowOfItem(item);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void VNQueueController::reloadAll()
{
    if (!_filesArray.isEmpty())
        emit dataChanged(index(0, 0), index(int(_filesArray.size()) - 1, ColumnCount - 1));
}

void VNQueueController::setCountLabel(const QString& text)
{
    if (_countLabel == text)
        return;
    _countLabel = text;
    emit stateChanged();
}

void VNQueueController::setStartTitle(const QString& text)
{
    _startTitle = text;
    emit stateChanged();
}

void VNQueueController::setProgress(bool visible, bool determinate, double value)
{
    _progressVisible = visible;
    _progressDeterminate = determinate;
    _progressValue = value;
    emit stateChanged();
}

void VNQueueController::setDockBadge(const QString& badge)
{
    if (_dockBadge == badge)
        return;
    _dockBadge = badge;
    emit stateChanged();
}

void VNQueueController::progressStatus(float percent)
{
    post([this, percent] { setProgress(true, true, percent); });
}

void VNQueueController::endSave(KRFile&)
{
    if (_optimizingLabel.isEmpty())
        return;
    const QString label = _optimizingLabel;
    post([this, label] { setCountLabel(label); });
}

// ---- Options ---------------------------------------------------------------------------------------------------

QUrl VNQueueController::destination() const
{
    std::lock_guard guard(_destinationLock);
    return _destination;
}

void VNQueueController::setDestination(const QUrl& folder)
{
    std::lock_guard guard(_destinationLock);
    _destination = folder;
}

// ---- The window --------------------------------------------------------------------------------------------------

void VNQueueController::showWindow()
{
    if (!_window)
        _window = new VNQueueWindow(this);
    _window->show();
    _window->raise();
    _window->activateWindow();
}

bool VNQueueController::isWindowVisible() const
{
    return _window && _window->isVisible();
}

// ---- The table ------------------------------------------------------------------------------------------------------

QString VNQueueController::columnIdentifier(int column)
{
    switch (column) {
    case NameColumn:
        return QStringLiteral("nameColumn");
    case StatusColumn:
        return QStringLiteral("statusColumn");
    default:
        return QString();
    }
}

int VNQueueController::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(_filesArray.size());
}

int VNQueueController::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant VNQueueController::data(const QModelIndex& index, int role) const
{
    const VNQueueItemRef item = itemAtRow(index.row());
    if (!item)
        return {};
    if (index.column() == NameColumn) {
        if (role == Qt::DisplayRole)
            return QFileInfo(item->URL().path()).fileName();
        if (role == Qt::ToolTipRole)
            return item->URL().toLocalFile();
        return {};
    }
    if (index.column() == StatusColumn) {
        if (role == Qt::DecorationRole) {
            const QString name = statusImageName(*item);
            return name.isEmpty() ? _docImg : namedImage(name);
        }
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return item->statusText();
    }
    return {};
}

QString VNQueueController::statusImageName(const VNQueueItem& item)
{
    switch (item.status()) {
    case VNQueueItemWorking:
        return QStringLiteral("EncodeWorking");
    case VNQueueItemCompleted:
        return item.hasWarnings() ? QStringLiteral("EncodeWarning") : QStringLiteral("EncodeComplete");
    case VNQueueItemFailed:
        return QStringLiteral("EncodeCanceled");
    default:
        return QString();
    }
}

QVariant VNQueueController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == NameColumn ? tr("Name") : tr("Status");
}

Qt::ItemFlags VNQueueController::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList VNQueueController::mimeTypes() const
{
    return {RowsMimeType};
}

QMimeData* VNQueueController::mimeData(const QModelIndexList& indexes) const
{
    QVariantList rows;
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end(), [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
    KRKeyedArchiver archiver;
    archiver.encodeVariant(kRootKey, rows);
    auto* data = new QMimeData;
    data->setData(RowsMimeType, archiver.encodedData());
    return data;
}

QList<int> VNQueueController::rowsFromMimeData(const QMimeData* data)
{
    QList<int> rows;
    if (!data || !data->hasFormat(RowsMimeType))
        return rows;
    KRKeyedUnarchiver unarchiver(data->data(RowsMimeType));
    const QVariantList list = unarchiver.decodeVariant(kRootKey).toList();
    if (unarchiver.failed())
        return rows;
    for (const QVariant& row : list)
        if (row.canConvert<int>())
            rows.append(row.toInt());
    return rows;
}
