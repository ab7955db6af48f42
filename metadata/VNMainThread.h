// Hands work from any thread to the main thread (the thread of the
// QCoreApplication), where it runs in the order it was handed over.
//
// The functions wait in a queue of our own guarded by a standard mutex, and
// only a wake-up without data passes through Qt's event queue: the hand-over
// stays visible to ThreadSanitizer, which cannot see inside Qt's own locks.
#pragma once

#include <functional>

// Queues the function for the main thread and returns at once. Without a
// running application the function is dropped.
void runOnMainThread(std::function<void()> function);

// Makes the queue on the main thread, before the first worker hands work
// over (the provider base calls it as a background call starts); made on a
// worker instead, it is moved to the main thread, which is correct but a
// hand-over ThreadSanitizer cannot follow.
void prepareMainThreadQueue();
