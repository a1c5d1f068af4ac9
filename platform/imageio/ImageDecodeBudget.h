#pragma once
// The memory that picture decodes in flight may hold together, shared by the whole process.
//
// The pixel limit (ImageDecodeLimits.h) bounds one picture, but a decoder needs more than the
// picture (a progressive JPEG keeps every coefficient of the image, a lossless WebP decodes into
// a canvas of its own), and several decodes run at once (the picker's thumbnail workers, the
// picked photo). So every decoder works out what it will hold at most, from the header, and
// reserves that from this budget before it allocates: decodes that do not fit beside the ones in
// flight wait their turn (first come, first served), and one that could never fit is refused.
//
// The budget is twice the pixel memory of the largest picture allowed, plus 64 MiB for the
// decoders' own tables: 8 bytes x maximumDecodedPixels() + 64 MiB (about 867 MB at the default
// 100-megapixel limit).

#include <atomic>
#include <cstddef>
#include <string>

namespace imagecodec {

// The budget in bytes: the value set below, else the one derived from the pixel limit.
size_t decodeMemoryBudget();
// Sets the budget for the whole process (tests); 0 goes back to the derived one.
void setDecodeMemoryBudget(size_t bytes);
// Bytes reserved by the decodes in flight now.
size_t decodeMemoryInUse();

// One decode's share of the budget, held while the object lives.
class DecodeReservation {
public:
    // Waits until `bytes` fit beside what is reserved (and every earlier request has had its
    // turn). Fails at once when `bytes` exceed the whole budget, and stops waiting when
    // `cancelled` becomes true.
    explicit DecodeReservation(size_t bytes, const std::atomic<bool>* cancelled = nullptr);
    ~DecodeReservation();
    DecodeReservation(const DecodeReservation&) = delete;
    DecodeReservation& operator=(const DecodeReservation&) = delete;

    bool ok() const { return m_ok; }
    // Why the reservation failed.
    const std::string& error() const { return m_error; }

private:
    size_t m_bytes = 0;
    bool m_ok = false;
    std::string m_error;
};

} // namespace imagecodec
