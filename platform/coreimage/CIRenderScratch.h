#pragma once
// Per-thread scratch memory for tiles: a stack of float buffers, reused from tile to tile so
// that steady-state rendering allocates nothing. Each render thread owns one; nothing in it is
// shared.

#include <cstddef>
#include <memory>
#include <vector>

class CIRenderScratch {
public:
    // A buffer of at least `floats` floats (contents undefined), valid until it goes out of scope;
    // buffers are released in reverse order of taking. Check it: false when the memory cannot be had.
    class Buffer {
    public:
        Buffer(CIRenderScratch& scratch, size_t floats);
        ~Buffer();
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        explicit operator bool() const { return m_data != nullptr; }
        float* data() const { return m_data; }

    private:
        CIRenderScratch& m_scratch;
        float* m_data;
    };

    // Gives back large blocks between renders, so one big render does not pin its memory.
    void trim();

private:
    struct Block {
        std::unique_ptr<float[]> data;
        size_t capacity = 0;
    };
    std::vector<Block> m_blocks;
    size_t m_depth = 0;
};
