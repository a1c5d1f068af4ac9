#pragma once
// A block of pixel memory for images and drawing surfaces. Large blocks ask for huge pages,
// since first-touch page faults on a 12-megapixel buffer cost more than most operations on it, and
// the last few large blocks given back stay mapped for the next block of the same size.

#include <cstddef>
#include <cstdint>
#include <memory>

class CGPixelBuffer {
public:
    // Rows of width*4 bytes (Cairo's ARGB32 stride for the same width). Returns null when the
    // size overflows or the memory cannot be had; the contents are zero (transparent).
    static std::shared_ptr<CGPixelBuffer> create(size_t width, size_t height);
    // As create(), but the contents are left undefined (the caller overwrites every byte).
    static std::shared_ptr<CGPixelBuffer> createUninitialized(size_t width, size_t height);

    ~CGPixelBuffer();
    CGPixelBuffer(const CGPixelBuffer&) = delete;
    CGPixelBuffer& operator=(const CGPixelBuffer&) = delete;

    size_t width() const { return m_width; }
    size_t height() const { return m_height; }
    size_t bytesPerRow() const { return m_width * 4; }
    size_t byteCount() const { return m_size; }
    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    uint8_t* row(size_t y) { return m_data + y * bytesPerRow(); }
    const uint8_t* row(size_t y) const { return m_data + y * bytesPerRow(); }

private:
    CGPixelBuffer(uint8_t* data, size_t size, size_t width, size_t height, bool mapped)
        : m_data(data), m_size(size), m_width(width), m_height(height), m_mapped(mapped) {}
    static std::shared_ptr<CGPixelBuffer> allocate(size_t width, size_t height, bool zero);

    uint8_t* m_data;
    size_t m_size;
    size_t m_width;
    size_t m_height;
    bool m_mapped;
};
