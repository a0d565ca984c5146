/*
 * Hashes and draws random bytes through BCrypt. Each Sha256 owns an algorithm provider and a hash
 * created from it, fed by update and finished by hex.
 */
#include "platform/crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>
#include <vector>

namespace tovrelle::platform {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    if (BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
        BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) != 0)
        throw std::runtime_error("SHA-256 indisponible");
}

Sha256::~Sha256() {
    // The hash goes before the provider it was created from; a null handle was never opened and is
    // skipped.
    if (state_->hash) BCryptDestroyHash(state_->hash);
    if (state_->algorithm) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::update(std::string_view bytes) {
    // BCrypt takes at most a ULONG at a time.
    while (!bytes.empty()) {
        // At most 1 GiB per call, well within a ULONG: a 2.5 GiB view goes in as 1, 1 and 0.5 GiB,
        // and an empty one makes no call.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size(), 1u << 30));
        BCryptHashData(state_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0);
        bytes.remove_prefix(chunk);
    }
}

std::string Sha256::hex() {
    unsigned char digest[32];
    BCryptFinishHash(state_->hash, digest, sizeof digest, 0);
    return lower_hex(digest, sizeof digest);
}

void random_bytes(unsigned char* out, std::size_t size) {
    if (BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw std::runtime_error("BCryptGenRandom a échoué");
}

}  // namespace tovrelle::platform
