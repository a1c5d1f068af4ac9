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
    // The bytes as they are, without a copy. With freeWhenDone the data owns them from now on and
    // frees them with free() when it goes (they must come from malloc); without it the caller
    // keeps them alive and unchanged for as long as the data lives. Null bytes give empty data
    // (and nothing to free).
    static NSDataPtr dataWithBytesNoCopy(void* bytes, size_t length, bool freeWhenDone);
    // Null when the file cannot be read (the reason goes to the system log).
    static NSDataPtr dataWithContentsOfFile(const std::string& path);

    const uint8_t* bytes() const { return m_data; }
    size_t length() const { return m_length; }
    // A copy of the bytes.
    std::vector<uint8_t> vector() const { return std::vector<uint8_t>(m_data, m_data + m_length); }
    // Atomically: written to a temporary name beside the file, then renamed over it.
    bool writeToFile(const std::string& path, bool atomically) const;

    explicit NSData(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes)), m_data(m_bytes.data()), m_length(m_bytes.size()) {}
    NSData(void* bytes, size_t length, bool freeWhenDone);
    ~NSData();
    NSData(const NSData&) = delete;
    NSData& operator=(const NSData&) = delete;

private:
    std::vector<uint8_t> m_bytes; // the bytes, unless they are borrowed or adopted
    const uint8_t* m_data;
    size_t m_length;
    void* m_adopted = nullptr; // freed on destruction
};
