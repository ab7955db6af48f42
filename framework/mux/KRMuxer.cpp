/*
 * Keeps one mutex-guarded, process-wide muxer factory and calls a copy of it for each muxer asked
 * for.
 */
#include "framework/mux/KRMuxer.h"

#include <mutex>

namespace {

struct Registry {
    std::mutex lock;
    KRMuxer::Factory factory;
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

}  // namespace

KRMuxer::~KRMuxer() = default;

std::unique_ptr<KRMuxer> KRMuxer::initWithDelegate(KRMuxerDelegate* delegate)
{
    KRMuxer::Factory factory;
    {
        // The factory is copied under the lock but called after it, so a factory may itself reach
        // setFactory without deadlock.
        std::lock_guard guard(registry().lock);
        factory = registry().factory;
    }
    return factory ? factory(delegate) : nullptr;
}

void KRMuxer::setFactory(Factory factory)
{
    std::lock_guard guard(registry().lock);
    registry().factory = std::move(factory);
}
