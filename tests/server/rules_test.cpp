// The field rules, at their edges: lengths one past each limit, every character class, the bytes of
// other scripts that must never pass for ASCII in an identifier, and display names in any script.
#include <gtest/gtest.h>

#include <string>

#include "server/rules.h"

namespace pfs {
namespace {

// Repeats a whole string, so a character of several bytes stays intact. The constructor
// std::string(n, c) can repeat only a single byte. A count of zero gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One row of the table: a rule, an input and the verdict expected. A new rule needs only rows of
// its own, as long as it is a function from std::string_view to bool.
struct Case {
  // Used only in the failure message. Nothing ties it to the function beside it, so a row copied
  // for another rule needs both changed.
  const char* what;
  bool (*check)(std::string_view);
  // Owns its bytes and knows their number, so a row can hold a zero byte: std::string("a\0b", 3)
  // reaches the rule as three bytes, where a plain literal would stop after the first.
  std::string input;
  bool valid;
};

// Has no state of its own. Each row runs as a separate test, so one failing row does not hide
// those after it.
class FieldRules : public testing::TestWithParam<Case> {};

TEST_P(FieldRules, AcceptOrRefuse) {
  const Case& c = GetParam();
  EXPECT_EQ(c.check(c.input), c.valid) << c.what << ": \"" << c.input << "\"";
}

// Limits come in pairs, the longest length accepted and one more: 32 and 33 for titles and
// statistics, 128 and 129 for device ids and passwords, 40 and 41 for user names, 25 and 26 for
// display names. User names and passwords also have a least length, 3 and 6. The literal before
// "cd" is split on purpose: a hex escape takes every hex digit that follows, so "\xae" joined to
// "cd" would be read as one oversized escape.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldRules,
    testing::Values(
        Case{"title", valid_title, "pairfall", true}, Case{"title", valid_title, "", false},
        Case{"title", valid_title, std::string(32, 'a'), true}, Case{"title", valid_title, std::string(33, 'a'), false},
        Case{"title", valid_title, "pair fall", false}, Case{"title", valid_title, "a-b_C9", true},
        Case{"device", valid_device_id, "", false}, Case{"device", valid_device_id, " ", true},
        Case{"device", valid_device_id, std::string(128, '~'), true},
        Case{"device", valid_device_id, std::string(129, 'x'), false},
        Case{"device", valid_device_id, "tab\there", false}, Case{"device", valid_device_id, "del\x7f", false},
        Case{"device", valid_device_id, "caf\xc3\xa9", false},
        Case{"device", valid_device_id, "'; DROP TABLE accounts; --", true},
        Case{"username", valid_username, "abc", true}, Case{"username", valid_username, "ab", false},
        Case{"username", valid_username, std::string(40, 'u'), true},
        Case{"username", valid_username, std::string(41, 'u'), false},
        Case{"username", valid_username, "a.b-c_d", true}, Case{"username", valid_username, "a b", false},
        Case{"username", valid_username, "o'neil", false}, Case{"username", valid_username, "us\xc3\xa9r", false},
        Case{"password", valid_password, "12345", false}, Case{"password", valid_password, "123456", true},
        Case{"password", valid_password, std::string(128, 'p'), true},
        Case{"password", valid_password, std::string(129, 'p'), false},
        Case{"password", valid_password, "p\xc3\xa4ss w\xc3\xb6rd", true},
        Case{"display", valid_display_name, "A", true}, Case{"display", valid_display_name, "", false},
        Case{"display", valid_display_name, std::string(25, 'd'), true},
        Case{"display", valid_display_name, std::string(26, 'd'), false},
        Case{"display", valid_display_name, "Ann B. Smith-Jones_2", true},
        Case{"display", valid_display_name, " Ann", false}, Case{"display", valid_display_name, "Ann ", false},
        Case{"display", valid_display_name, " ", false},
        // Any script, counted in characters: 25 two-byte or four-byte characters are a name, 26 are not.
        Case{"display", valid_display_name, "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m", true},
        Case{"display", valid_display_name, "\xe6\x9d\x8e\xe5\xb0\x8f\xe9\xbe\x99", true},
        Case{"display", valid_display_name, "\xf0\x9f\x98\x80 Ann \xf0\x9f\x90\xb8", true},
        Case{"display", valid_display_name, "x'; DROP--", true},  // printable; the SQL binds it
        Case{"display", valid_display_name, repeat("\xc3\xa9", 25), true},
        Case{"display", valid_display_name, repeat("\xc3\xa9", 26), false},
        Case{"display", valid_display_name, repeat("\xf0\x9f\x98\x80", 25), true},
        Case{"display", valid_display_name, repeat("\xf0\x9f\x98\x80", 26), false},
        // Control characters: C0, DEL, C1 (U+0085), and text that would reorder the board's rows.
        Case{"display", valid_display_name, std::string("a\0b", 3), false},
        Case{"display", valid_display_name, "tab\there", false}, Case{"display", valid_display_name, "a\nb", false},
        Case{"display", valid_display_name, "del\x7f", false}, Case{"display", valid_display_name, "c1\xc2\x85", false},
        Case{"display", valid_display_name,
             "ab\xe2\x80\xae"
             "cd",
             false},
        Case{"display", valid_display_name, "line\xe2\x80\xa8two", false},
        // Malformed UTF-8: a lone continuation, a cut sequence, an overlong '/', a surrogate, past U+10FFFF.
        Case{"display", valid_display_name, "a\x80", false}, Case{"display", valid_display_name, "Zo\xc3", false},
        Case{"display", valid_display_name, "\xc0\xaf", false},
        Case{"display", valid_display_name, "\xed\xa0\x80", false},
        Case{"display", valid_display_name, "\xf4\x90\x80\x80", false},
        Case{"display", valid_display_name, "\xff", false}, Case{"statistic", valid_statistic_name, "UserLevel", true},
        Case{"statistic", valid_statistic_name, "", false},
        Case{"statistic", valid_statistic_name, std::string(32, 'S'), true},
        Case{"statistic", valid_statistic_name, std::string(33, 'S'), false},
        Case{"statistic", valid_statistic_name, "User-Level", false},
        Case{"statistic", valid_statistic_name, "UserLevel' OR '1'='1", false}));

// The result is optional: a value is the address in the form to store and compare, and none means
// it was refused. One call thus both checks and normalizes, and callers cannot use an address that
// failed.
TEST(Email, NormalizedToLowerCaseAndCheckedForOneAt) {
  // Both sides of the @ are lowered, so addresses that differ only in case become the same account
  // key.
  EXPECT_EQ(normalized_email("Ann.B+x@Example.ORG"), "ann.b+x@example.org");
  EXPECT_EQ(normalized_email("o'neil@x.io"), "o'neil@x.io");  // quotes are legal; the SQL binds them
  // 64 + 1 + 189 = 254 bytes, the longest address accepted. The list of bad ones ends with this
  // address and one byte more, 255.
  const std::string longest = std::string(64, 'a') + "@" + std::string(189, 'b');
  ASSERT_EQ(longest.size(), 254u);
  EXPECT_TRUE(normalized_email(longest));
  // Beside the length, these cover no @, an empty side, two of them, a space, bytes beyond ASCII,
  // and a newline at the end, which has to be refused rather than trimmed.
  for (const std::string& bad :
       {std::string(), std::string("plain"), std::string("@x.io"), std::string("ann@"), std::string("a@b@c"),
        std::string("a b@c.io"), std::string("caf\xc3\xa9@x.io"), std::string("a@x.io\n"), longest + "b"}) {
    EXPECT_FALSE(normalized_email(bad)) << bad;
  }
}

}  // namespace
}  // namespace pfs
