/*
 * Keeps one process-wide table from lower-case extension to creator function and answers the
 * framework's requests for an importer from it. install() fills the table once and then hooks
 * importerForURL() into KRFileImporter. Both the registering and the looking-up side reach the
 * table through registry() and hold its lock while they touch it.
 */
#include "importers/KRImporterFactory.h"

#include <QFileInfo>
#include <QHash>
#include <mutex>

#include "importers/KRStandaloneImporters.h"
#include "importers/matroska/KRMkvImporter.h"
#include "importers/mp4/KRMp4Importer.h"
#include "importers/quicktime/KRQTImporter.h"
#ifdef VANTREL_HAVE_AVFORMAT
#include "importers/mpegts/KRAVFImporter.h"
#endif

namespace {

struct Registry {
    std::mutex lock;
    QHash<QString, KRImporterFactory::Creator> byExtension;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

// The importers of the program, under the extensions they read.
void registerBuiltinImporters()
{
    KRMkvImporter::registerWithFactory();
    KRImporterFactory::registerImporter<KRMp4Importer>(
        {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("m4a")});
    registerStandaloneImporters();
    KRImporterFactory::registerImporter<KRQTImporter>({QStringLiteral("mov")});
#ifdef VANTREL_HAVE_AVFORMAT
    KRImporterFactory::registerImporter<KRAVFImporter>({QStringLiteral("m2ts"), QStringLiteral("mts")});
#endif
}

}  // namespace

void KRImporterFactory::install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The table is filled before the hook is set, so a request arriving through the framework
        // finds the built-in extensions in place.
        registerBuiltinImporters();
        KRFileImporter::setFactory([](const QUrl& url, KRError* error) -> std::shared_ptr<KRFileImporter> {
            return importerForURL(url, error);
        });
    });
}

void KRImporterFactory::registerImporter(const QStringList& extensions, Creator creator)
{
    std::lock_guard guard(registry().lock);
    for (const QString& extension : extensions) {
        if (creator)
            registry().byExtension.insert(extension.toLower(), creator);
        else
            registry().byExtension.remove(extension.toLower());
    }
}

std::shared_ptr<KRFileImporterBase> KRImporterFactory::importerForURL(const QUrl& url, KRError* error)
{
    // The extension of the file name only: a dot in a folder's name is not one.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    Creator creator;
    {
        std::lock_guard guard(registry().lock);
        // The creator is copied out so that it runs after the lock is released: the mutex is not
        // recursive, and a creator that registered or looked up an importer would otherwise
        // deadlock. An unknown extension yields an empty function.
        creator = registry().byExtension.value(extension);
    }
    if (extension.isEmpty() || !creator)
        return nullptr;
    std::shared_ptr<KRFileImporterBase> importer = creator(url, error);
    if (!importer)
        return nullptr;
    for (const auto& track : importer->tracks())
        track->muxerHelper()->importer = importer;
    return importer;
}
