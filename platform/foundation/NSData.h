#pragma once
// An immutable run of bytes, shared by reference.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NSData;
using NSDataPtr = std::shared_ptr<const NSData>;

class NSData {
public:
    static NSDataPtr dataWithBytes(const void* bytes, size_t length);
    static NSDataPtr dataWithVector(std::vector<uint8_t> bytes);
    // Null when the file cannot be read (the reason goes to the system log).
    static NSDataPtr dataWithContentsOfFile(const std::string& path);

    const uint8_t* bytes() const { return m_bytes.data(); }
    size_t length() const { return m_bytes.size(); }
    const std::vector<uint8_t>& vector() const { return m_bytes; }
    // Atomically: written to a temporary name beside the file, then renamed over it.
    bool writeToFile(const std::string& path, bool atomically) const;

    explicit NSData(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

private:
    std::vector<uint8_t> m_bytes;
};
