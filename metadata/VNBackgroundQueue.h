// The global concurrent queue on which the metadata services run their
// background work: a few threads of our own, started as work arrives (at
// most kBackgroundThreads), taking tasks in the order they were queued.
// Built on standard threads and locks, so ThreadSanitizer follows every
// hand-over.
#pragma once

#include <chrono>
#include <functional>

inline constexpr int kBackgroundThreads = 4;

// Queues the task and returns at once.
void dispatchToBackground(std::function<void()> task);

// Waits until no task is queued or running; false when the time ran out.
// The application calls it as it quits, tests to know the work has ended.
bool waitForBackgroundWork(std::chrono::milliseconds timeout);
