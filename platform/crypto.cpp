/*
 * ChaCha20 encryption joined with a Poly1305 tag, in portable integer code. seal encrypts a copy
 * of the plaintext with keystream from block 1 on, then appends the 16-byte tag that aead_tag
 * computes over the associated data and the ciphertext; open recomputes that tag and decrypts only
 * when it matches. Both take the MAC key from keystream block 0, so it shares no block with the
 * data. Nothing is kept between calls, so the caller must supply a fresh nonce for each message
 * sealed under one key.
 */
#include "platform/crypto.h"

#include <cstring>

namespace eng::crypto {
namespace {

constexpr std::size_t kTagSize = 16;

std::uint32_t load32(const std::uint8_t* p) {
  // Little-endian whatever the host's byte order, and free of alignment demands: 01 02 03 04 gives
  // 0x04030201. The casts come before the shifts because a byte promotes to int, where << 24 could
  // reach the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void store32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void store64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Keystream and one-time keys must not linger on the stack; volatile keeps
// the compiler from dropping stores to memory that is about to die.
void wipe(void* p, std::size_t n) {
  volatile std::uint8_t* b = static_cast<volatile std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = 0;
}

// n must lie in 1..31, since a shift by 32 is undefined; the callers pass 16, 12, 8 and 7.
std::uint32_t rotl(std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

void quarter_round(std::uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = rotl(x[b] ^ x[c], 7);
}

// XORs len bytes of keystream, starting at block `counter`, into data.
void chacha20_xor(const Key& key, std::uint32_t counter, const Nonce& nonce, std::uint8_t* data, std::size_t len) {
  // XOR is its own inverse, so the same call encrypts and decrypts. A short last block drops its
  // unused keystream: 70 bytes take 64 from one block and 6 from the next, and a later call cannot
  // resume in mid-block.
  std::uint8_t block[64];
  while (len > 0) {
    chacha20_block(key, counter++, nonce, block);
    const std::size_t n = len < 64 ? len : 64;
    for (std::size_t i = 0; i < n; ++i) data[i] ^= block[i];
    data += n;
    len -= n;
  }
  wipe(block, sizeof block);
}

// Poly1305 over 2^130 - 5 with five 26-bit limbs, so every product fits in
// 64 bits without a 128-bit type.
class Poly1305 {
 public:
  explicit Poly1305(const std::uint8_t key[32]) {
    // Limb i starts at bit 26 * i, so limb 1 is read from byte 3 shifted by 2 (24 + 2 = 26). The
    // masks cut the limbs and also clear the bits that Poly1305 requires to be zero in r; block
    // relies on the resulting size limits.
    r_[0] = load32(key + 0) & 0x3ffffff;
    r_[1] = (load32(key + 3) >> 2) & 0x3ffff03;
    r_[2] = (load32(key + 6) >> 4) & 0x3ffc0ff;
    r_[3] = (load32(key + 9) >> 6) & 0x3f03fff;
    r_[4] = (load32(key + 12) >> 8) & 0x00fffff;
    for (std::size_t i = 0; i < 4; ++i) pad_[i] = load32(key + 16 + 4 * i);
  }

  ~Poly1305() {
    wipe(r_, sizeof r_);
    wipe(h_, sizeof h_);
    wipe(pad_, sizeof pad_);
    wipe(buf_, sizeof buf_);
  }

  void update(const std::uint8_t* m, std::size_t len) {
    // Top up a partial block first. With 5 bytes held and 20 arriving, 11 complete the block and
    // the other 9 are buffered; at most 15 bytes stay held between calls.
    if (buffered_ > 0) {
      while (len > 0 && buffered_ < 16) {
        buf_[buffered_++] = *m++;
        --len;
      }
      if (buffered_ < 16) return;
      block(buf_, kHibit);
      buffered_ = 0;
    }
    for (; len >= 16; m += 16, len -= 16) block(m, kHibit);
    for (; len > 0; --len) buf_[buffered_++] = *m++;
  }

  // Zero-fills to a 16-byte boundary, as the AEAD construction requires.
  void pad16() {
    static constexpr std::uint8_t zeros[16] = {};
    if (buffered_ > 0) update(zeros, 16 - buffered_);
  }

  std::array<std::uint8_t, 16> finish() {
    if (buffered_ > 0) {
      // A short final block carries its 2^(8*len) bit inside the block itself.
      buf_[buffered_] = 1;
      for (std::size_t i = buffered_ + 1; i < 16; ++i) buf_[i] = 0;
      block(buf_, 0);
      buffered_ = 0;
    }

    // block leaves h1 possibly one carry too large, so the chain starts there and runs once round.
    // A carry out of h4 is worth 2^130, which is 5 modulo p, hence c * 5 into h0.
    std::uint32_t h0 = h_[0], h1 = h_[1], h2 = h_[2], h3 = h_[3], h4 = h_[4];
    std::uint32_t c;
    c = h1 >> 26;
    h1 &= kMask;
    h2 += c;
    c = h2 >> 26;
    h2 &= kMask;
    h3 += c;
    c = h3 >> 26;
    h3 &= kMask;
    h4 += c;
    c = h4 >> 26;
    h4 &= kMask;
    h0 += c * 5;
    c = h0 >> 26;
    h0 &= kMask;
    h1 += c;

    // g = h - p; take g unless it went negative, without branching on h.
    std::uint32_t g0 = h0 + 5;
    c = g0 >> 26;
    g0 &= kMask;
    std::uint32_t g1 = h1 + c;
    c = g1 >> 26;
    g1 &= kMask;
    std::uint32_t g2 = h2 + c;
    c = g2 >> 26;
    g2 &= kMask;
    std::uint32_t g3 = h3 + c;
    c = g3 >> 26;
    g3 &= kMask;
    std::uint32_t g4 = h4 + c - (1u << 26);
    // Bit 31 of g4 is set when the subtraction borrowed, giving mask 0 and keeping h. For h = p +
    // 2, h0 + 5 carries through all limbs, g4 becomes 0, the mask is all ones and the result is 2.
    const std::uint32_t take_g = (g4 >> 31) - 1;  // all ones when g >= 0
    h0 = (h0 & ~take_g) | (g0 & take_g);
    h1 = (h1 & ~take_g) | (g1 & take_g);
    h2 = (h2 & ~take_g) | (g2 & take_g);
    h3 = (h3 & ~take_g) | (g3 & take_g);
    h4 = (h4 & ~take_g) | (g4 & take_g);

    // Repack into 32-bit words (mod 2^128) and add s.
    const std::uint32_t w0 = h0 | (h1 << 26);
    const std::uint32_t w1 = (h1 >> 6) | (h2 << 20);
    const std::uint32_t w2 = (h2 >> 12) | (h3 << 14);
    const std::uint32_t w3 = (h3 >> 18) | (h4 << 8);
    std::array<std::uint8_t, 16> tag{};
    std::uint64_t f = 0;
    const std::uint32_t w[4] = {w0, w1, w2, w3};
    for (std::size_t i = 0; i < 4; ++i) {
      // The upper half of f carries into the next word; the carry out of the last word is dropped,
      // which makes the sum modulo 2^128.
      f = static_cast<std::uint64_t>(w[i]) + pad_[i] + (f >> 32);
      store32(tag.data() + 4 * i, static_cast<std::uint32_t>(f));
    }
    return tag;
  }

 private:
  static constexpr std::uint32_t kMask = 0x3ffffff;
  // Bit 24 of limb 4 is bit 4 * 26 + 24 = 128, the one placed just above a full 16-byte block.
  static constexpr std::uint32_t kHibit = 1u << 24;

  void block(const std::uint8_t* m, std::uint32_t hibit) {
    using u64 = std::uint64_t;
    const std::uint32_t r0 = r_[0], r1 = r_[1], r2 = r_[2], r3 = r_[3], r4 = r_[4];
    // Products whose limb indexes add up to 5 or more pass 2^130 and wrap round times 5;
    // multiplying r beforehand folds that into the sums below.
    const std::uint32_t s1 = r1 * 5, s2 = r2 * 5, s3 = r3 * 5, s4 = r4 * 5;

    std::uint32_t h0 = h_[0] + (load32(m + 0) & kMask);
    std::uint32_t h1 = h_[1] + ((load32(m + 3) >> 2) & kMask);
    std::uint32_t h2 = h_[2] + ((load32(m + 6) >> 4) & kMask);
    std::uint32_t h3 = h_[3] + ((load32(m + 9) >> 6) & kMask);
    std::uint32_t h4 = h_[4] + ((load32(m + 12) >> 8) | hibit);

    const u64 d0 = u64{h0} * r0 + u64{h1} * s4 + u64{h2} * s3 + u64{h3} * s2 + u64{h4} * s1;
    u64 d1 = u64{h0} * r1 + u64{h1} * r0 + u64{h2} * s4 + u64{h3} * s3 + u64{h4} * s2;
    u64 d2 = u64{h0} * r2 + u64{h1} * r1 + u64{h2} * r0 + u64{h3} * s4 + u64{h4} * s3;
    u64 d3 = u64{h0} * r3 + u64{h1} * r2 + u64{h2} * r1 + u64{h3} * r0 + u64{h4} * s4;
    u64 d4 = u64{h0} * r4 + u64{h1} * r3 + u64{h2} * r2 + u64{h3} * r1 + u64{h4} * r0;

    // Partial reduction: limbs end below 2^26 except h1, which may carry a bit.
    std::uint32_t c = static_cast<std::uint32_t>(d0 >> 26);
    h0 = static_cast<std::uint32_t>(d0) & kMask;
    d1 += c;
    c = static_cast<std::uint32_t>(d1 >> 26);
    h1 = static_cast<std::uint32_t>(d1) & kMask;
    d2 += c;
    c = static_cast<std::uint32_t>(d2 >> 26);
    h2 = static_cast<std::uint32_t>(d2) & kMask;
    d3 += c;
    c = static_cast<std::uint32_t>(d3 >> 26);
    h3 = static_cast<std::uint32_t>(d3) & kMask;
    d4 += c;
    c = static_cast<std::uint32_t>(d4 >> 26);
    h4 = static_cast<std::uint32_t>(d4) & kMask;
    // d4 is the one sum without times-five terms, so this carry is small enough for c * 5 to fit
    // 32 bits.
    h0 += c * 5;
    c = h0 >> 26;
    h0 &= kMask;
    h1 += c;

    h_[0] = h0;
    h_[1] = h1;
    h_[2] = h2;
    h_[3] = h3;
    h_[4] = h4;
  }

  std::uint32_t r_[5];
  // The running value, carried from block to block and not reset by finish, so each object serves
  // one message.
  std::uint32_t h_[5] = {};
  std::uint32_t pad_[4];
  std::uint8_t buf_[16] = {};
  std::size_t buffered_ = 0;
};

std::array<std::uint8_t, 16> aead_tag(const Key& key, const Nonce& nonce, const std::uint8_t* aad, std::size_t aad_len,
                                      const std::uint8_t* ct, std::size_t ct_len) {
  std::uint8_t block0[64];
  chacha20_block(key, 0, nonce, block0);
  // The first 32 bytes of block 0 become r and the final addend; the rest goes unused.
  Poly1305 mac(block0);
  wipe(block0, sizeof block0);

  mac.update(aad, aad_len);
  mac.pad16();
  mac.update(ct, ct_len);
  mac.pad16();
  std::uint8_t lengths[16];
  // The lengths fix where the associated data ends. Without them, data 01 and data 01 00 would pad
  // to the same block and give the same tag.
  store64(lengths, aad_len);
  store64(lengths + 8, ct_len);
  mac.update(lengths, sizeof lengths);
  return mac.finish();
}

}  // namespace

void chacha20_block(const Key& key, std::uint32_t counter, const Nonce& nonce, std::uint8_t out[64]) {
  std::uint32_t state[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (std::size_t i = 0; i < 8; ++i) state[4 + i] = load32(key.data() + 4 * i);
  state[12] = counter;
  for (std::size_t i = 0; i < 3; ++i) state[13 + i] = load32(nonce.data() + 4 * i);

  std::uint32_t x[16];
  std::memcpy(x, state, sizeof x);
  // Each pass is two rounds, four quarter rounds down the columns and four along the diagonals, 20
  // rounds in all.
  for (int i = 0; i < 10; ++i) {
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  // Adding the input state back keeps the output from being run backwards through the rounds to
  // the key.
  for (std::size_t i = 0; i < 16; ++i) store32(out + 4 * i, x[i] + state[i]);
  wipe(x, sizeof x);
  wipe(state, sizeof state);
}

std::array<std::uint8_t, 16> poly1305(const std::uint8_t key[32], const std::uint8_t* msg, std::size_t len) {
  Poly1305 mac(key);
  mac.update(msg, len);
  return mac.finish();
}

std::vector<std::uint8_t> seal(const Key& key, const Nonce& nonce, const std::uint8_t* aad, std::size_t aad_len,
                               const std::uint8_t* plain, std::size_t plain_len) {
  // Block 0 keys the MAC and data starts at block 1, so 2^32 - 1 blocks fit
  // before the counter would wrap and reuse keystream.
  constexpr std::uint64_t kMaxPlain = (std::uint64_t{1} << 32) * 64 - 64;
  // An empty result means the input was too long; an empty plaintext still yields the 16 tag
  // bytes.
  if (static_cast<std::uint64_t>(plain_len) > kMaxPlain) return {};

  std::vector<std::uint8_t> out(plain_len + kTagSize);
  // plain may be null when plain_len is 0, and memcpy must not be given a null pointer even for
  // zero bytes.
  if (plain_len > 0) std::memcpy(out.data(), plain, plain_len);
  chacha20_xor(key, 1, nonce, out.data(), plain_len);
  const auto tag = aead_tag(key, nonce, aad, aad_len, out.data(), plain_len);
  std::memcpy(out.data() + plain_len, tag.data(), kTagSize);
  return out;
}

bool open(const Key& key, const Nonce& nonce, const std::uint8_t* aad, std::size_t aad_len, const std::uint8_t* sealed,
          std::size_t sealed_len, std::vector<std::uint8_t>& out) {
  // sealed must not point into out, which is cleared here and later assigned from it. On failure
  // out stays empty, but a sealed empty message also leaves it empty, so only the return value
  // tells them apart.
  out.clear();
  if (sealed_len < kTagSize) return false;
  const std::size_t ct_len = sealed_len - kTagSize;
  const auto expected = aead_tag(key, nonce, aad, aad_len, sealed, ct_len);

  // Constant time: the position of the first differing byte must not leak.
  std::uint8_t diff = 0;
  for (std::size_t i = 0; i < kTagSize; ++i)
    diff = static_cast<std::uint8_t>(diff | (expected[i] ^ sealed[ct_len + i]));
  if (diff != 0) return false;

  out.assign(sealed, sealed + ct_len);
  chacha20_xor(key, 1, nonce, out.data(), ct_len);
  return true;
}

}  // namespace eng::crypto
