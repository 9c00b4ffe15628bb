// Session tickets and password hashes, on libsodium.
#pragma once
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
// An Argon2id hash in libsodium's string form; empty when the memory for it cannot be had.
std::string hash_password(std::string_view password);
bool password_matches(std::string_view password, const std::string& hash);

}  // namespace pfs
