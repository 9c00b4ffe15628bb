// Session tickets and password hashes, on libsodium.
#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pfs {

// Call once before any other: initialises libsodium (false when it cannot).
bool init_secrets();
// A new ticket: 32 random bytes, URL-safe base64 without padding (43 characters).
std::string new_ticket();
// Whether s has a ticket's form; anything else is refused before the database is asked.
bool ticket_shaped(std::string_view s);
// What the database keeps of a ticket: its BLAKE2b hash in hex, so a copy of the database opens no session.
std::string ticket_hash(std::string_view ticket);

// Argon2id work waits in a bounded line: each hash takes 64 MiB and tens of milliseconds, so at most
// at_once run together and at most waiting calls wait for a turn; a call past them is refused at once with
// HashingBusy rather than queue without end. Defaults 4 and 32.
struct HashingBusy : std::runtime_error {
  HashingBusy() : std::runtime_error("the password hashing queue is full") {}
};
void set_hashing_limits(int at_once, int waiting);
// Runs inside a turn of the queue, before the hash (nothing when empty): lets a test hold a turn.
void set_hashing_hook(std::function<void()> hook);
// Argon2id verifies run so far in this process.
std::uint64_t password_verifies();

// An Argon2id hash in libsodium's string form; empty when the memory for it cannot be had.
std::string hash_password(std::string_view password);
bool password_matches(std::string_view password, const std::string& hash);
// A keyed BLAKE2b of a password and the account's hash, under a key drawn for this process only: it tells
// a password seen before from another at the cost of a fast hash, and is worthless outside the process.
std::string password_fingerprint(std::string_view password, const std::string& hash);

}  // namespace pfs
