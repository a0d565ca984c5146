#pragma once
// SHA-256 and random bytes: OpenSSL on Linux, the system's own cryptography
// (BCrypt) on Windows.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tovrelle::platform {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    // The digest in lower-case hexadecimal; the object is spent afterwards.
    std::string hex();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Bytes written as lower-case hexadecimal digits, two per byte: how digests
// and random identifiers are shown.
inline std::string lower_hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Fills `size` bytes from the system's cryptographic random source; throws
// std::runtime_error when it cannot.
void random_bytes(unsigned char* out, std::size_t size);

}  // namespace tovrelle::platform
