/*
 * Makes random tickets, hashes them for lookup, and hashes or checks passwords. A ticket gets a
 * fast unkeyed hash, so the same ticket gives the same text and can be found by equality. A
 * password gets a slow salted hash, with at most four running at a time across all threads.
 */
#include "server/secrets.h"

#include <sodium.h>

#include <algorithm>
#include <semaphore>

namespace pfs {

namespace {
constexpr std::size_t kTicketBytes = 32;
// 32 bytes are 256 bits; at 6 bits a character that is 42.67, so 43.
constexpr std::size_t kTicketChars = 43;  // base64 of 32 bytes without padding

// Each hash takes crypto_pwhash_MEMLIMIT_INTERACTIVE (64 MiB): a burst of registrations queues here rather
// than taking the machine's memory.
std::counting_semaphore<64> hashing(4);

// Holds one slot for as long as the object lives, so an early return gives it back too.
class Hashing {
 public:
  Hashing() { hashing.acquire(); }
  ~Hashing() { hashing.release(); }
  Hashing(const Hashing&) = delete;
  Hashing& operator=(const Hashing&) = delete;
};
}  // namespace

bool init_secrets() { return sodium_init() >= 0; }

std::string new_ticket() {
  unsigned char bytes[kTicketBytes];
  randombytes_buf(bytes, sizeof bytes);
  char out[sodium_base64_ENCODED_LEN(kTicketBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return out;
}

bool ticket_shaped(std::string_view s) {
  return s.size() == kTicketChars && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

std::string ticket_hash(std::string_view ticket) {
  unsigned char h[crypto_generichash_BYTES];
  crypto_generichash(h, sizeof h, reinterpret_cast<const unsigned char*>(ticket.data()), ticket.size(), nullptr, 0);
  char hex[2 * sizeof h + 1];
  sodium_bin2hex(hex, sizeof hex, h, sizeof h);
  return hex;
}

std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  Hashing slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool password_matches(std::string_view password, const std::string& hash) {
  // An account without a password reads as an empty hash, which matches nothing and waits for no
  // slot.
  if (hash.empty()) return false;
  Hashing slot;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace pfs
