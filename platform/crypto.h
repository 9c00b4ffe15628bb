// ChaCha20-Poly1305 AEAD (RFC 8439), used to keep a password encrypted at rest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng::crypto {

using Key = std::array<std::uint8_t, 32>;
using Nonce = std::array<std::uint8_t, 12>;

// Returns ciphertext followed by the 16-byte tag. A nonce must never be reused
// with the same key. Returns an empty vector if plain_len exceeds the
// 256 GiB the 32-bit block counter can cover.
std::vector<std::uint8_t> seal(const Key& key, const Nonce& nonce, const std::uint8_t* aad, std::size_t aad_len,
                               const std::uint8_t* plain, std::size_t plain_len);

// Returns false (and leaves out empty) when the tag does not verify or input
// is shorter than a tag.
bool open(const Key& key, const Nonce& nonce, const std::uint8_t* aad, std::size_t aad_len, const std::uint8_t* sealed,
          std::size_t sealed_len, std::vector<std::uint8_t>& out);

// Lower-level pieces, exposed for tests.
void chacha20_block(const Key& key, std::uint32_t counter, const Nonce& nonce, std::uint8_t out[64]);
// key is r (clamped here) followed by s; a key must authenticate one message only.
std::array<std::uint8_t, 16> poly1305(const std::uint8_t key[32], const std::uint8_t* msg, std::size_t len);

}  // namespace eng::crypto
