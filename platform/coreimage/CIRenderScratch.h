#pragma once
// Per-thread scratch memory for rows and tiles: a stack of float buffers, reused from tile to
// tile and from render to render, so that steady-state rendering allocates nothing. Each thread
// has its own (forThisThread); nothing in it is shared.

#include <cstddef>
#include <memory>
#include <vector>

class CIRenderScratch {
public:
    // This thread's scratch.
    static CIRenderScratch& forThisThread();

    // A buffer of at least `floats` floats (contents undefined, 64-byte aligned), valid until it
    // goes out of scope; buffers are released in reverse order of taking. Check it: false when
    // the memory cannot be had.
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

    // Gives back large blocks not in use, so one big render does not pin its memory.
    void trim();

    CIRenderScratch() = default;
    ~CIRenderScratch();
    CIRenderScratch(const CIRenderScratch&) = delete;
    CIRenderScratch& operator=(const CIRenderScratch&) = delete;

private:
    struct Block {
        float* data = nullptr;
        size_t capacity = 0; // floats
    };
    std::vector<Block> m_blocks;
    size_t m_depth = 0;
};

// Float memory for one render (inputs read whole): huge pages for large blocks, given back when
// it goes. Null data when it cannot be had.
class CIFloatMemory {
public:
    explicit CIFloatMemory(size_t floats);
    ~CIFloatMemory();
    CIFloatMemory(const CIFloatMemory&) = delete;
    CIFloatMemory& operator=(const CIFloatMemory&) = delete;
    float* data() const { return m_data; }

private:
    float* m_data = nullptr;
    size_t m_bytes = 0;
};
