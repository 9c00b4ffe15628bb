// Secrets at rest: sealed with a key from the platform's key storage, never written in clear.
#pragma once
#include <string>

// The protected form of plain ("v1:" + hex of nonce and sealed bytes); empty when no key is available.
std::string protect_secret(const std::string& plain);
// A save writes the protected form it made before, plain being unchanged: the strong source moves on as a
// fresh seal's nonce would have moved it, so that a seeded run draws what it always drew after it.
void protected_secret_kept();
// False when the text is not a protected form made with this installation's key.
bool reveal_secret(const std::string& protected_text, std::string& plain);
