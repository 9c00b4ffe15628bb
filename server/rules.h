// What the protocol accepts in each field. Identifiers (titles, user names, e-mails) are ASCII and checked
// on bytes, so a look-alike letter from another script can never pass for someone else's account; a display
// name is what other players read on the board, in any script, counted in characters.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pfs {

bool valid_title(std::string_view s);           // 1 to 32 of [A-Za-z0-9_-]
bool valid_device_id(std::string_view s);       // 1 to 128 printable ASCII (space to ~)
bool valid_username(std::string_view s);        // 3 to 40 of [A-Za-z0-9_.-]
bool valid_password(std::string_view s);        // 6 to 128 bytes
bool valid_statistic_name(std::string_view s);  // 1 to 32 of [A-Za-z0-9_]
// 1 to 25 characters of well-formed UTF-8, no space at either end; no control characters (C0, DEL, C1),
// line or paragraph separators, nor the bidirectional controls that would reorder the rows around it.
bool valid_display_name(std::string_view s);
// An e-mail in the form it is stored and compared in (lower case), or nullopt: up to 254 printable ASCII
// characters without spaces, exactly one '@' with something on both sides.
std::optional<std::string> normalized_email(std::string_view s);
std::string lower_ascii(std::string_view s);

}  // namespace pfs
