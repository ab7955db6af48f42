/*
 * Hands out importers through one process-wide factory and gives the base class its neutral
 * answers. initWithURL and setFactory share a registry that is built on first use, and both take
 * its mutex to reach the factory.
 */
#include "framework/mux/KRFileImporter.h"

#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    KRFileImporter::Factory factory;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

}  // namespace

KRFileImporter::~KRFileImporter() = default;

std::shared_ptr<KRFileImporter> KRFileImporter::initWithURL(const QUrl& url, KRError* error)
{
    Factory factory;
    {
        // The factory is copied under the lock but called after its release, so one that itself
        // calls setFactory does not deadlock.
        std::lock_guard guard(registry().lock);
        factory = registry().factory;
    }
    if (!factory)
        return nullptr;
    return factory(url, error);
}

void KRFileImporter::setFactory(Factory factory)
{
    std::lock_guard guard(registry().lock);
    registry().factory = std::move(factory);
}

uint32_t KRFileImporter::timescaleForTrack(const KRTrack&)
{
    return 0;
}

KRFrameSize KRFileImporter::sizeForTrack(const KRTrack&)
{
    return {};
}

QByteArray KRFileImporter::magicCookieForTrack(const KRTrack&)
{
    return {};
}

KRAudioStreamDescription KRFileImporter::audioDescriptionForTrack(const KRTrack&)
{
    return {};
}

bool KRFileImporter::cleanUp(MP4FileRef)
{
    return false;
}
