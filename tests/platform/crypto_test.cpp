/*
 * Checks the encryption code from the bottom up: one ChaCha20 block, then Poly1305 tags, then seal
 * and open, which join the two. Expected bytes are written as hex and compared as byte vectors,
 * several of them taken from RFC 8439. Sealed data is the ciphertext followed by a 16-byte tag.
 * The Aead fixture holds one key, nonce, additional data, plaintext and sealed result, and its
 * tests change one of these at a time to see whether open still accepts it.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using eng::crypto::Key;
using eng::crypto::Nonce;
using Bytes = std::vector<std::uint8_t>;

// Reads two digits per byte and drops an odd last digit: "abc" gives the single byte 0xab.
Bytes from_hex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

Bytes from_text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A wrong length is reported with EXPECT because ASSERT cannot be used in a function that returns
// a value. The copy is cut to the shorter of the two sizes, and bytes not given stay zero.
template <std::size_t N>
std::array<std::uint8_t, N> array_from_hex(const std::string& hex) {
  const Bytes b = from_hex(hex);
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(b.size(), N);
  std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(N, b.size())), out.begin());
  return out;
}

TEST(ChaCha20, BlockFunctionMatchesRfc8439) {
  Key key;
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  const Nonce nonce = array_from_hex<12>("000000090000004a00000000");
  std::uint8_t out[64];
  eng::crypto::chacha20_block(key, 1, nonce, out);
  EXPECT_EQ(Bytes(out, out + 64), from_hex("10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                                           "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e"));
}

// key is 64 hex digits: the first 32 are r, the multiplier, and the last 32 are s, which is added
// at the end.
struct PolyCase {
  const char* what;
  std::string key;
  Bytes msg;
  std::string tag;
};

TEST(Poly1305, MatchesKnownTags) {
  // With s zero, the tag is the low 128 bits of the reduced h itself.
  const std::string zero_s(32, '0');
  // For "h wraps past p", the block of 0xff bytes with its extra high bit is 2^129 - 1. Times r =
  // 2 that is 2^130 - 2, and taking off 2^130 - 5 leaves 3, the tag. In the next case h is 2^129 +
  // 4, whose low 128 bits are 4; adding s = 2^128 - 1 and dropping the carry gives 3 again.
  const PolyCase cases[] = {
      {"RFC 8439 example", "85d6be7857556d337f4452fe42d506a80103808afb0db2fd4abff6af4149f51b",
       from_text("Cryptographic Forum Research Group"), "a8061dc1305136c6c22b8baf0c0127a9"},
      // These drive h to or past 2^130 - 5 so the final reduction must fire.
      {"h wraps past p", "02" + std::string(30, '0') + zero_s, Bytes(16, 0xff), "03000000000000000000000000000000"},
      {"h + s carries out of 128 bits", "02" + std::string(30, '0') + std::string(32, 'f'),
       from_hex("02000000000000000000000000000000"), "03000000000000000000000000000000"},
      {"carry through every limb", "01" + std::string(30, '0') + zero_s,
       from_hex("fffffffffffffffffffffffffffffffff0ffffffffffffffffffffffffffffff"
                "11000000000000000000000000000000"),
       "05000000000000000000000000000000"},
      {"largest clamped r, short final block", std::string(64, 'f'), Bytes(17, 0xff),
       "7cfe7ff768f81f2763f8bf565df85f86"},
      {"empty message is s", std::string(64, 'f'), Bytes{}, "ffffffffffffffffffffffffffffffff"},
  };
  for (const PolyCase& c : cases) {
    const Bytes key = from_hex(c.key);
    // poly1305 takes the key as a bare pointer without a length, so its size has to be checked
    // here.
    ASSERT_EQ(key.size(), 32u) << c.what;
    const auto tag = eng::crypto::poly1305(key.data(), c.msg.data(), c.msg.size());
    EXPECT_EQ(Bytes(tag.begin(), tag.end()), from_hex(c.tag)) << c.what;
  }
}

class Aead : public ::testing::Test {
 protected:
  Aead() {
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0x80 + i);
  }
  Key key;
  const Nonce nonce = array_from_hex<12>("070000004041424344454647");
  const Bytes aad = from_hex("50515253c0c1c2c3c4c5c6c7");
  const Bytes plain = from_text(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.");
  // 114 bytes of ciphertext, as long as plain, and then the tag, which is the last line of hex.
  const Bytes sealed = from_hex(
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
      "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
      "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
      "3ff4def08e4b7a9de576d26586cec64b6116"
      "1ae10b594f09e26a7e902ecbd0600691");

  // Keeps the fixture's key and nonce, so a test varies only the input and the additional data
  // through it.
  bool open(const Bytes& in, const Bytes& with_aad, Bytes& out) const {
    return eng::crypto::open(key, nonce, with_aad.data(), with_aad.size(), in.data(), in.size(), out);
  }
};

TEST_F(Aead, SealAndOpenMatchRfc8439) {
  EXPECT_EQ(eng::crypto::seal(key, nonce, aad.data(), aad.size(), plain.data(), plain.size()), sealed);
  Bytes out;
  ASSERT_TRUE(open(sealed, aad, out));
  EXPECT_EQ(out, plain);
}

TEST_F(Aead, EmptyPlaintextAndAadStillAuthenticate) {
  Key k;
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = static_cast<std::uint8_t>(i);
  const Nonce zero_nonce{};
  const Bytes s = eng::crypto::seal(k, zero_nonce, nullptr, 0, nullptr, 0);
  EXPECT_EQ(s, from_hex("10324f800a160bd9a1794255be7ec29d"));

  // Starts with bytes in it, so an empty result proves that open replaced them.
  Bytes out{1, 2, 3};
  EXPECT_TRUE(eng::crypto::open(k, zero_nonce, nullptr, 0, s.data(), s.size(), out));
  EXPECT_TRUE(out.empty());
}

TEST_F(Aead, RoundTripsAcrossBlockBoundaries) {
  // The lengths lie on and around the 16-byte Poly1305 block and the 64-byte ChaCha20 block; 65,
  // for example, needs a second keystream block for a single byte.
  for (std::size_t len : {1u, 15u, 16u, 17u, 63u, 64u, 65u, 128u, 200u}) {
    Bytes msg(len);
    for (std::size_t i = 0; i < len; ++i) msg[i] = static_cast<std::uint8_t>(i * 7);
    const Bytes s = eng::crypto::seal(key, nonce, aad.data(), aad.size(), msg.data(), len);
    ASSERT_EQ(s.size(), len + 16) << len;
    // Holds even for length 1, where the message is one zero byte: the first keystream byte is
    // 0x9f, as 'L' (0x4c) becoming 0xd3 in the fixture shows.
    EXPECT_NE(Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(len)), msg) << len;
    Bytes out;
    ASSERT_TRUE(open(s, aad, out)) << len;
    EXPECT_EQ(out, msg) << len;
  }
}

TEST_F(Aead, OpenRejectsTampering) {
  // Works on a copy, so each case differs from the good data in one bit. Index 113 is the last
  // ciphertext byte, 114 the first tag byte and 129 the last.
  auto flipped = [&](std::size_t at, std::uint8_t bit) {
    Bytes b = sealed;
    b[at] ^= bit;
    return b;
  };
  Bytes other_aad = aad;
  other_aad[0] ^= 1;
  const Bytes short_aad(aad.begin(), aad.end() - 1);

  struct Case {
    const char* what;
    Bytes input;
    Bytes aad;
  };
  const Case cases[] = {
      {"first ciphertext bit", flipped(0, 0x01), aad},
      {"last ciphertext bit", flipped(plain.size() - 1, 0x80), aad},
      {"first tag bit", flipped(plain.size(), 0x01), aad},
      {"last tag bit", flipped(sealed.size() - 1, 0x80), aad},
      {"wrong aad", sealed, other_aad},
      {"shorter aad", sealed, short_aad},
      {"no aad", sealed, Bytes{}},
      {"last byte dropped", Bytes(sealed.begin(), sealed.end() - 1), aad},
      {"ciphertext dropped, tag kept", Bytes(sealed.end() - 16, sealed.end()), aad},
      {"shorter than a tag", Bytes(sealed.begin(), sealed.begin() + 15), aad},
      {"empty", Bytes{}, aad},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that a failed open empties the output, leaving neither old bytes
    // nor unverified plaintext.
    Bytes out{0xaa, 0xbb};
    EXPECT_FALSE(open(c.input, c.aad, out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }

  // The one-time Poly1305 key is derived from both the key and the nonce, so one changed bit in
  // either makes the tag fail.
  Bytes out;
  Nonce other_nonce = nonce;
  other_nonce[11] ^= 1;
  EXPECT_FALSE(eng::crypto::open(key, other_nonce, aad.data(), aad.size(), sealed.data(), sealed.size(), out));
  Key other_key = key;
  other_key[31] ^= 1;
  EXPECT_FALSE(eng::crypto::open(other_key, nonce, aad.data(), aad.size(), sealed.data(), sealed.size(), out));
}

}  // namespace
