// Secrets at rest: sealed with a key from the platform's key storage, never written in clear.
#pragma once
#include <string>

// The protected form of plain ("v1:" + hex of nonce and sealed bytes); empty when no key is available.
std::string protect_secret(const std::string& plain);
// A save writes the protected form it made before, plain being unchanged: the strong source moves on as a
// fresh seal's nonce would have moved it, so that a seeded run draws what it always drew after it.
void protected_secret_kept();
// A save that writes no protected form where it would have sealed one (the configured default is never
// sealed): the key is made and the strong source moves on as that seal would have made and moved them.
void protected_secret_withheld();

// What became of a protected form on opening it.
enum class Unsealed {
  Opened,       // plain holds the secret
  Unavailable,  // the key store cannot give its key now: the text may still open in a later try
  Lost,         // not a protected form made with the key this installation now has: it never will open
};
Unsealed unseal_secret(const std::string& protected_text, std::string& plain);
// True only when unseal_secret opens it.
bool reveal_secret(const std::string& protected_text, std::string& plain);

// A fresh password for the online account: 8 characters from the strong source.
std::string draw_account_password();
