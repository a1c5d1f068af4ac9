#pragma once
// The platform's parallel loop. dispatch_apply calls a block once for every index, spread over
// the calling thread and a set of worker threads kept for the process, and returns when every
// call has returned. The caller always works on its own loop too, so a loop makes progress even
// while every worker is busy with another one (or when it is started from inside a loop).
//
// Every parallel pixel job of the platform goes through here, so the process never has more of
// these threads than cores, however many loops run at once.

#include "foundation/DispatchQueue.h"

#include <cstddef>
#include <functional>

// The phone's shape: on the global queue or a concurrent queue the calls run in parallel; on a
// serial queue or the main queue they run one after another on the caller, in index order. A null
// queue or an empty block is logged and ignored.
void dispatch_apply(size_t iterations, const dispatch_queue_t& queue, const std::function<void(size_t)>& block);

// This platform's own form, for pixel work. Calls block(index, slot) for every index in
// [0, iterations) on at most `maxThreads` threads (0: all, the caller included). `slot` names the
// thread running the call among those working on this loop (0 for the caller, always below
// dispatch_apply_width(maxThreads)), so per-thread scratch can be an array indexed by it. Calls
// must not throw; one that does is logged and counted as done.
void dispatch_apply_slots(size_t iterations, size_t maxThreads,
                          const std::function<void(size_t index, size_t slot)>& block);

// Threads one loop can use, the caller included.
size_t dispatch_apply_thread_count();
// Threads a loop with this cap uses at most (0: all).
size_t dispatch_apply_width(size_t maxThreads);
