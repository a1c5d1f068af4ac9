#pragma once
// The dispatch functions: queues for background work, and the hop back to the main thread.
// A null queue or an empty block is logged and ignored.

#include "foundation/DispatchQueue.h"

#include <cstdint>

inline constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
inline constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~dispatch_time_t(0);

inline constexpr uint64_t NSEC_PER_SEC = 1000000000ull;
inline constexpr uint64_t NSEC_PER_MSEC = 1000000ull;
inline constexpr uint64_t NSEC_PER_USEC = 1000ull;
inline constexpr uint64_t USEC_PER_SEC = 1000000ull;

// Global queue identifiers: the old priorities and the quality-of-service classes. All of them
// name the one shared global queue.
inline constexpr intptr_t DISPATCH_QUEUE_PRIORITY_HIGH = 2;
inline constexpr intptr_t DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
inline constexpr intptr_t DISPATCH_QUEUE_PRIORITY_LOW = -2;
inline constexpr intptr_t DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;
inline constexpr intptr_t QOS_CLASS_USER_INTERACTIVE = 0x21;
inline constexpr intptr_t QOS_CLASS_USER_INITIATED = 0x19;
inline constexpr intptr_t QOS_CLASS_DEFAULT = 0x15;
inline constexpr intptr_t QOS_CLASS_UTILITY = 0x11;
inline constexpr intptr_t QOS_CLASS_BACKGROUND = 0x09;
inline constexpr intptr_t QOS_CLASS_UNSPECIFIED = 0x00;

dispatch_queue_t dispatch_get_main_queue();
// Flags are reserved: non-zero flags are logged and ignored.
dispatch_queue_t dispatch_get_global_queue(intptr_t identifier, uintptr_t flags);
// A null label is an empty one.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
const char* dispatch_queue_get_label(const dispatch_queue_t& queue);

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block);
// `when` from dispatch_time(); DISPATCH_TIME_FOREVER never runs the block (logged).
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);

// `when` (or the current media time for DISPATCH_TIME_NOW) plus `delta` nanoseconds, saturating;
// DISPATCH_TIME_FOREVER stays forever.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
