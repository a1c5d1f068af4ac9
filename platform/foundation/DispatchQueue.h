#pragma once
// A queue of blocks. The main queue runs on the main run loop; the global queue runs blocks
// concurrently on a shared pool of worker threads (one per core); a serial queue runs its blocks
// one after another, in order, on the pool. Use the dispatch_* functions of Dispatch.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DispatchQueue;
using dispatch_queue_t = std::shared_ptr<DispatchQueue>;
using dispatch_block_t = std::function<void()>;
// Nanoseconds of media time (see MediaClock); 0 means now, all bits set means never.
using dispatch_time_t = uint64_t;

enum dispatch_queue_attr_t : int {
    DISPATCH_QUEUE_SERIAL = 0,
    DISPATCH_QUEUE_CONCURRENT = 1,
};

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Main, Global, Serial, Concurrent };

    static const dispatch_queue_t& mainQueue();
    static const dispatch_queue_t& globalQueue();
    static dispatch_queue_t create(const std::string& label, dispatch_queue_attr_t attr);

    const std::string& label() const { return m_label; }
    Kind kind() const { return m_kind; }

    void async(dispatch_block_t block);
    // Waits for the block to run. On the main queue from the main thread, and on a serial queue
    // from a block already running on it, the block runs at once on the caller (where waiting
    // could never end); on a concurrent queue it runs on the caller.
    void sync(const dispatch_block_t& block);
    // The block is queued once media time reaches `when`.
    void after(dispatch_time_t when, dispatch_block_t block);

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

private:
    struct Serial;
    DispatchQueue(std::string label, Kind kind);

    void scheduleDrainLocked();
    void drain();

    const std::string m_label;
    const Kind m_kind;
    std::unique_ptr<Serial> m_serial;
};
