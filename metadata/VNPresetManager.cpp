#include "metadata/VNPresetManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <algorithm>

#include "framework/store/KRKeyedArchiver.h"
#include "framework/model/KRMetadata.h"
#include "framework/store/KRResourceLocator.h"

namespace {

const QString kExtension = QStringLiteral("vnpreset");
// The longest file name Linux file systems take, in bytes.
constexpr qsizetype kMaxFileNameBytes = 255;

const QString kRootKey = QStringLiteral("root");

// The set in a preset file, or null when the file is not an archive of one.
std::shared_ptr<KRMetadata> readPreset(const QString& path)
{
    // Read here rather than by the unarchiver's file reading, whose buffer
    // is the largest archive allowed whatever the file's size: a preset is a
    // few kilobytes, and the folder may hold many.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > KRArchiveMaxFileSize)
        return nullptr;
    const QByteArray bytes = file.read(file.size() + 1);
    if (bytes.size() > file.size() || bytes.size() > KRArchiveMaxFileSize)
        return nullptr;  // grew while read
    KRKeyedUnarchiver unarchiver(bytes);
    auto preset = unarchiver.decodeObject<KRMetadata>(kRootKey);
    if (unarchiver.failed())
        return nullptr;
    return preset;
}

}  // namespace

VNPresetManager* VNPresetManager::sharedManager()
{
    // Made once, safely against concurrent first calls; it lives for the run.
    static VNPresetManager* const shared = [] {
        auto* manager = new VNPresetManager();
        if (QCoreApplication* app = QCoreApplication::instance(); app && manager->thread() != app->thread())
            manager->moveToThread(app->thread());
        return manager;
    }();
    return shared;
}

VNPresetManager::VNPresetManager(QObject* parent)
    : QObject(parent)
{
    loadPresets();
}

VNPresetManager::~VNPresetManager() = default;

bool VNPresetManager::isValidPresetName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    return QFile::encodeName(name + QLatin1Char('.') + kExtension).size() <= kMaxFileNameBytes;
}

QString VNPresetManager::appSupportPath() const
{
    return KRResourceLocator::applicationDataFolder();
}

QString VNPresetManager::presetFilePath(const QString& name) const
{
    const QString folder = appSupportPath();
    if (folder.isEmpty() || !isValidPresetName(name))
        return QString();
    const QString path = QDir(folder).filePath(name + QLatin1Char('.') + kExtension);
    // The name alone keeps the file in the folder; the check holds even so,
    // whatever links the folder's path goes through.
    const QString parent = QFileInfo(path).absolutePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const bool inside = canonicalFolder.isEmpty()
                            ? QDir::cleanPath(parent) == QDir::cleanPath(QDir(folder).absolutePath())
                            : QFileInfo(parent).canonicalFilePath() == canonicalFolder;
    return inside ? path : QString();
}

bool VNPresetManager::newSetFromExistingMetadata(const KRMetadata& metadata)
{
    if (!isValidPresetName(metadata.presetName()))
        return false;
    std::shared_ptr<KRMetadata> copy = metadata.copy();
    const auto existing = std::find_if(_presets.begin(), _presets.end(), [&](const auto& preset) {
        return preset->presetName() == copy->presetName();
    });
    if (existing != _presets.end())
        *existing = copy;
    else
        _presets.push_back(copy);
    const bool saved = savePresets();
    updateNotification();
    return saved;
}

bool VNPresetManager::keepOneSetPerName()
{
    // Walking from the end, the first set seen of a name is the one kept,
    // unless an earlier one is edited and it is not.
    QHash<QString, qsizetype> kept;  // name -> index of the set kept so far
    std::vector<bool> drop(_presets.size(), false);
    for (qsizetype i = qsizetype(_presets.size()) - 1; i >= 0; --i) {
        const QString name = _presets[size_t(i)]->presetName();
        const auto found = kept.constFind(name);
        if (found == kept.cend()) {
            kept.insert(name, i);
            continue;
        }
        const qsizetype other = found.value();
        if (!_presets[size_t(other)]->isEdited() && _presets[size_t(i)]->isEdited()) {
            drop[size_t(other)] = true;
            kept.insert(name, i);
        } else {
            drop[size_t(i)] = true;
        }
    }
    if (std::find(drop.begin(), drop.end(), true) == drop.end())
        return false;
    std::vector<std::shared_ptr<KRMetadata>> left;
    for (size_t i = 0; i < _presets.size(); ++i) {
        if (!drop[i])
            left.push_back(_presets[i]);
    }
    _presets = std::move(left);
    return true;
}

bool VNPresetManager::savePresets()
{
    const QString folder = appSupportPath();
    if (folder.isEmpty())
        return false;
    if (!QDir().mkpath(folder))
        return false;
    if (keepOneSetPerName())
        updateNotification();

    bool allWritten = true;
    for (const auto& preset : _presets) {
        if (!preset->isEdited())
            continue;
        const QString path = presetFilePath(preset->presetName());
        KRKeyedArchiver archiver;
        archiver.encodeObject(kRootKey, *preset);
        if (path.isEmpty() || !archiver.writeToFile(path))
            allWritten = false;
    }
    return allWritten;
}

bool VNPresetManager::loadPresets()
{
    const QString folder = appSupportPath();
    if (folder.isEmpty())
        return false;

    // The place in the list of each set this load added, by name.
    QHash<QString, qsizetype> loadedAt;
    auto holds = [&](const QString& name) {
        return std::any_of(_presets.begin(), _presets.end(), [&](const auto& preset) {
            return preset->presetName() == name;
        });
    };
    QDirIterator walk(folder, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        if (walk.fileInfo().suffix() != kExtension)
            continue;
        std::shared_ptr<KRMetadata> preset = readPreset(path);
        if (!preset)
            continue;  // not a preset archive: skipped without a message
        preset->setIsEdited(false);
        const QString name = preset->presetName();
        const auto earlier = loadedAt.constFind(name);
        if (earlier != loadedAt.cend()) {
            // The file the set is saved to takes the place of one found below.
            if (QDir::cleanPath(path) == QDir::cleanPath(presetFilePath(name)))
                _presets[size_t(earlier.value())] = preset;
            continue;
        }
        if (holds(name))
            continue;
        loadedAt.insert(name, qsizetype(_presets.size()));
        _presets.push_back(preset);
    }
    return !_presets.empty();
}

bool VNPresetManager::removePresetAtIndex(qsizetype index)
{
    if (index < 0 || index >= qsizetype(_presets.size()))
        return false;
    const QString name = _presets[size_t(index)]->presetName();
    _presets.erase(_presets.begin() + index);
    updateNotification();
    return removePresetWithName(name);
}

bool VNPresetManager::removePresetWithName(const QString& name)
{
    const QString path = presetFilePath(name);
    if (path.isEmpty())
        return false;
    return QFile::remove(path);
}

void VNPresetManager::updateNotification()
{
    emit presetManagerUpdated();
}
