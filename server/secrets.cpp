/*
 * Draws session tickets, hashes them for storage, and hashes and verifies passwords. The slow
 * password work goes through one process-wide HashQueue: a Hashing object takes a turn when built
 * and gives it back when destroyed, so the turn lasts as long as the scope that hashes.
 * Fingerprints skip the queue and depend on a key that init_secrets fills, so that call comes
 * first.
 */
#include "server/secrets.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace pfs {

namespace {
constexpr std::size_t kTicketBytes = 32;
constexpr std::size_t kTicketChars = 43;  // base64 of 32 bytes without padding

// Each hash takes crypto_pwhash_MEMLIMIT_INTERACTIVE (64 MiB): a burst of registrations waits here, in a
// line of bounded length, rather than taking the machine's memory.
class HashQueue {
 public:
  // All waiters are woken because a higher limit may let several run at once. A lower one
  // interrupts nobody: new turns wait until running_ has dropped below it.
  void limits(int at_once, int waiting) {
    std::lock_guard lock(mutex_);
    at_once_ = std::max(1, at_once);
    waiting_limit_ = std::max(0, waiting);
    turn_.notify_all();
  }
  void enter() {
    std::unique_lock lock(mutex_);
    if (running_ >= at_once_) {
      // With the defaults, four calls run and 32 wait, and the next one throws before it has
      // changed any count.
      if (waiting_ >= waiting_limit_) throw HashingBusy();
      ++waiting_;
      turn_.wait(lock, [this] { return running_ < at_once_; });
      --waiting_;
    }
    ++running_;
  }
  void leave() {
    {
      std::lock_guard lock(mutex_);
      --running_;
    }
    turn_.notify_one();
  }

 private:
  std::mutex mutex_;
  std::condition_variable turn_;
  int at_once_ = 4, waiting_limit_ = 32, running_ = 0, waiting_ = 0;
};
HashQueue queue;
std::mutex hook_mutex;
std::function<void()> hook;
std::atomic<std::uint64_t> verifies{0};
unsigned char fingerprint_key[crypto_generichash_KEYBYTES];

class Hashing {
 public:
  Hashing() {
    queue.enter();
    std::function<void()> h;
    {
      std::lock_guard lock(hook_mutex);
      // The hook is copied so that it runs without hook_mutex; one that blocks would otherwise
      // hold up set_hashing_hook and every other turn.
      h = hook;
    }
    if (h) h();
  }
  ~Hashing() { queue.leave(); }
  Hashing(const Hashing&) = delete;
  Hashing& operator=(const Hashing&) = delete;
};
}  // namespace

bool init_secrets() {
  if (sodium_init() < 0) return false;
  // The key is drawn once even if init_secrets is called again, since a new key would make every
  // earlier fingerprint stop matching.
  static std::once_flag keyed;
  std::call_once(keyed, [] { crypto_generichash_keygen(fingerprint_key); });
  return true;
}

void set_hashing_limits(int at_once, int waiting) { queue.limits(at_once, waiting); }

void set_hashing_hook(std::function<void()> h) {
  std::lock_guard lock(hook_mutex);
  hook = std::move(h);
}

std::uint64_t password_verifies() { return verifies.load(); }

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
  // The turn is held until return, on failure too. When the queue is full this line throws
  // HashingBusy and nothing is hashed.
  Hashing slot;
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return out;
}

bool password_matches(std::string_view password, const std::string& hash) {
  // An empty hash matches no password, and is answered without taking a turn or adding to the
  // verify count.
  if (hash.empty()) return false;
  Hashing slot;
  ++verifies;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string password_fingerprint(std::string_view password, const std::string& hash) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, fingerprint_key, sizeof fingerprint_key, crypto_generichash_BYTES);
  // Hashing the length first keeps the boundary between the two strings: without it, hash "ab"
  // with password "c" would feed the same bytes as "a" with "bc".
  const unsigned long long length = hash.size();
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&length), sizeof length);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(password.data()), password.size());
  unsigned char out[crypto_generichash_BYTES];
  crypto_generichash_final(&state, out, sizeof out);
  // These are raw bytes that may include zeros, so the length is passed explicitly.
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

}  // namespace pfs
