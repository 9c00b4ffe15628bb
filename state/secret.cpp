// Sealing of secrets with ChaCha20-Poly1305 under a key kept by the platform's key storage.
#include "state/secret.h"

#include <vector>

#include "platform/crypto.h"
#include "platform/engine.h"
#include "platform/key_storage.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/random.h"

namespace {
// Seals a short secret into printable text and opens it again, and draws new account passwords.
// The text is the prefix followed by the hex of the nonce and then the sealed bytes, so unsealing
// needs only the text and the stored key. The key is fetched from the platform's key storage on
// each call rather than kept here, and nonces and passwords both draw on the strong random source.
constexpr const char* kKeyName = "user_pass";
constexpr const char* kPrefix = "v1:";
// Authenticated along with the secret but not stored in the text; changing it would make texts
// sealed earlier fail to open.
const std::string kAad = "USER_PASS";

// False both when there is no key storage and when the storage cannot supply the key.
bool key(eng::crypto::Key& k) {
  auto& p = eng::Engine::current().platform();
  return p.keys && p.keys->get_or_create(kKeyName, k);
}

std::string hex(const std::vector<std::uint8_t>& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (auto c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Takes only the lowercase digits that hex writes: "1f" gives 1 * 16 + 15 = 31. from must not
// exceed the length, as the subtraction is unsigned, and out may be partly filled on failure.
bool unhex(const std::string& s, std::size_t from, std::vector<std::uint8_t>& out) {
  // Rejecting an odd count keeps s[i + 1] in range below.
  if ((s.size() - from) % 2) return false;
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = from; i < s.size(); i += 2) {
    const int a = v(s[i]), b = v(s[i + 1]);
    if (a < 0 || b < 0) return false;
    out.push_back(static_cast<std::uint8_t>(a * 16 + b));
  }
  return true;
}
}  // namespace

std::string protect_secret(const std::string& plain) {
  eng::crypto::Key k;
  if (!key(k)) {
    eng::log_line("secret: no key storage; the password is not written");
    return "";
  }
  // A fresh nonce for each sealing, because ChaCha20-Poly1305 must not reuse one under the same
  // key.
  eng::crypto::Nonce nonce;
  eng::Engine::current().platform().strong_random->fill(nonce.data(), nonce.size());
  auto sealed = eng::crypto::seal(k, nonce, reinterpret_cast<const std::uint8_t*>(kAad.data()), kAad.size(),
                                  reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size());
  std::vector<std::uint8_t> all(nonce.begin(), nonce.end());
  all.insert(all.end(), sealed.begin(), sealed.end());
  return kPrefix + hex(all);
}

void protected_secret_kept() { eng::Engine::current().platform().strong_random->skip(eng::crypto::Nonce{}.size()); }

// plain is changed only on Opened. Unavailable means the text is well formed but the key could not
// be had, so it may still open on a later run.
Unsealed unseal_secret(const std::string& text, std::string& plain) {
  const std::string prefix = kPrefix;
  // A text that is no protected form at all is lost whatever the key store says.
  if (text.compare(0, prefix.size(), prefix) != 0) return Unsealed::Lost;
  std::vector<std::uint8_t> all;
  // 12 bytes of nonce and 16 of tag are the least a sealed text can hold; this also keeps the copy
  // below in bounds.
  if (!unhex(text, prefix.size(), all) || all.size() < 12 + 16) return Unsealed::Lost;
  eng::crypto::Key k;
  if (!key(k)) return Unsealed::Unavailable;
  eng::crypto::Nonce nonce;
  std::copy(all.begin(), all.begin() + 12, nonce.begin());
  std::vector<std::uint8_t> out;
  if (!eng::crypto::open(k, nonce, reinterpret_cast<const std::uint8_t*>(kAad.data()), kAad.size(), all.data() + 12,
                         all.size() - 12, out))
    return Unsealed::Lost;
  plain.assign(out.begin(), out.end());
  return Unsealed::Opened;
}

void protected_secret_withheld() {
  eng::crypto::Key k;
  // protect_secret draws no nonce without a key, so nothing is skipped then either.
  if (key(k)) protected_secret_kept();
}

bool reveal_secret(const std::string& text, std::string& plain) {
  return unseal_secret(text, plain) == Unsealed::Opened;
}

std::string draw_account_password() {
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  // Leaves out the terminating null, giving 57 characters.
  constexpr int n = sizeof(alphabet) - 1;
  auto& strong = *eng::Engine::current().platform().strong_random;
  std::string out;
  while (out.size() < 8) {
    std::uint8_t b = 0;
    strong.fill(&b, 1);
    // 256 % 57 is 28, so bytes from 228 up are drawn again and each character keeps exactly 4 byte
    // values.
    if (b >= 256 - (256 % n)) continue;  // no modulo bias
    out += alphabet[b % n];
  }
  return out;
}
