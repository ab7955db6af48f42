/*
 * Keeps one process-wide pointer, not owned, that install() sets and shared() reads.
 */
#include "app/common/VNQueueLink.h"

namespace {

VNQueueLink*& installed()
{
    static VNQueueLink* link = nullptr;
    return link;
}

}  // namespace

VNQueueLink* VNQueueLink::shared()
{
    return installed();
}

void VNQueueLink::install(VNQueueLink* link)
{
    // A later call replaces the earlier link; null withdraws it.
    installed() = link;
}
