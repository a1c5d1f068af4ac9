#include "imageio/ImageDecodeBudget.h"

#include "imageio/ImageDecodeLimits.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>

namespace imagecodec {

namespace {

constexpr size_t kTableAllowance = size_t(64) << 20;

struct Budget {
    std::mutex mutex;
    std::condition_variable changed;
    size_t inUse = 0;
    uint64_t nextTicket = 0; // handed to each request as it arrives
    uint64_t serving = 0;    // the ticket whose turn it is
    std::set<uint64_t> abandoned; // tickets that gave up before their turn
    std::atomic<size_t> set{0};

    // The turn passes to the next ticket still waiting. Under the mutex.
    void advance()
    {
        ++serving;
        for (auto it = abandoned.find(serving); it != abandoned.end(); it = abandoned.find(serving)) {
            abandoned.erase(it);
            ++serving;
        }
    }
};

Budget& budget()
{
    static auto* shared = new Budget; // decodes may run while the process exits
    return *shared;
}

std::string megabytes(size_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1e6);
    return text;
}

} // namespace

size_t decodeMemoryBudget()
{
    const size_t set = budget().set.load(std::memory_order_relaxed);
    if (set)
        return set;
    const size_t pixels = maximumDecodedPixels();
    if (pixels > (SIZE_MAX - kTableAllowance) / 8)
        return SIZE_MAX;
    return pixels * 8 + kTableAllowance;
}

void setDecodeMemoryBudget(size_t bytes)
{
    Budget& b = budget();
    b.set.store(bytes, std::memory_order_relaxed);
    std::lock_guard lock(b.mutex);
    b.changed.notify_all();
}

size_t decodeMemoryInUse()
{
    Budget& b = budget();
    std::lock_guard lock(b.mutex);
    return b.inUse;
}

DecodeReservation::DecodeReservation(size_t bytes, const std::atomic<bool>* cancelled)
{
    const size_t total = decodeMemoryBudget();
    if (bytes > total) {
        m_error = "decoding it needs " + megabytes(bytes) + ", more than the decode budget of " + megabytes(total)
            + " (ZYM_MAX_IMAGE_PIXELS)";
        return;
    }
    Budget& b = budget();
    std::unique_lock lock(b.mutex);
    const uint64_t ticket = b.nextTicket++;
    // Woken by every change; a cancellation is noticed within a tenth of a second.
    while (!(b.serving == ticket && b.inUse + bytes <= decodeMemoryBudget())) {
        if (cancelled && cancelled->load()) {
            m_error = "cancelled";
            break;
        }
        if (b.serving == ticket && bytes > decodeMemoryBudget()) {
            m_error = "decoding it needs " + megabytes(bytes) + ", more than the decode budget of "
                + megabytes(decodeMemoryBudget());
            break;
        }
        b.changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    if (m_error.empty()) {
        b.inUse += bytes;
        m_bytes = bytes;
        m_ok = true;
    }
    // This request is done waiting, granted or not: the next one's turn. One that gives up before
    // its turn is skipped when the turn reaches it.
    if (b.serving == ticket)
        b.advance();
    else
        b.abandoned.insert(ticket);
    b.changed.notify_all();
}

DecodeReservation::~DecodeReservation()
{
    if (!m_ok)
        return;
    Budget& b = budget();
    std::lock_guard lock(b.mutex);
    b.inUse -= m_bytes;
    b.changed.notify_all();
}

} // namespace imagecodec
