/*
 * Checks a binary record encoder and decoder against each other and against bytes laid out by
 * hand. every_type() supplies one record that goes through encode() and decode() whole, then with
 * flipped bits, cut short, or with altered bytes, while Raw spells out inputs that encode() would
 * not write. Calling encode() without a version gives version 2, which ends in a checksum, so
 * tests that need changed bytes to get past that checksum ask for version 1 or build it with
 * Raw::header().
 */
#include "platform/record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace eng::record;
using Bytes = std::vector<std::uint8_t>;

// Takes a whole byte vector where the library function takes pointer and length. The qualified
// call inside reaches that library function instead of recursing into this wrapper.
DecodeError decode(const Bytes& b, Record& out, std::uint16_t* version = nullptr) {
  return eng::record::decode(b.data(), b.size(), out, version);
}

// The ASSERT on the sizes leaves only this helper, before the loop could index past the shorter
// list; the calling test carries on.
void expect_same(const Record& a, const Record& b) {
  EXPECT_EQ(a.kind, b.kind);
  ASSERT_EQ(a.members.size(), b.members.size());
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    EXPECT_EQ(a.members[i].name, b.members[i].name) << i;
    EXPECT_TRUE(a.members[i].value == b.members[i].value) << a.members[i].name;
  }
}

// Builds encodings by hand so malformed inputs can be written field by field.
struct Raw {
  Bytes b;
  Raw& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Low byte first: u16(0x1234) appends 34 12. u32 sends its low half first by the same rule, so
  // 0xfffffffe becomes fe ff ff ff.
  Raw& u16(std::uint16_t v) { return u8(v & 0xff).u8(v >> 8); }
  Raw& u32(std::uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
  Raw& text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // The length goes into one byte, so a name may have at most 255 bytes here; 256 would wrap to a
  // length of 0.
  Raw& name(const std::string& s) { return u8(static_cast<std::uint8_t>(s.size())).text(s); }
  // Twelve bytes of a version 1 file: four of magic, two of version, the one-letter kind with its
  // length byte, and a four-byte member count. The count is only written down, so a caller can
  // claim more members than it appends.
  Raw& header(std::uint32_t count) { return text("PFRC").u16(1).name("K").u32(count); }
};

Record every_type() {
  Record r;
  r.kind = "DTClass";
  // The values sit on the edges of the format. The binary string is given its length of 5, as its
  // NUL would otherwise end it after one byte. Eight bools fill one byte exactly (0xd9, first bool
  // in the lowest bit), nine spill into a second (0x96, 0x01). The last name has 255 bytes, the
  // most its length byte can hold.
  r.members = {
      {"absent", Absent{}},
      {"i32min", std::numeric_limits<std::int32_t>::min()},
      {"i32max", std::numeric_limits<std::int32_t>::max()},
      {"i64min", std::numeric_limits<std::int64_t>::min()},
      {"i64max", std::numeric_limits<std::int64_t>::max()},
      {"yes", true},
      {"no", false},
      {"empty", std::string()},
      {"binary", std::string("a\0\xff z", 5)},
      {"no_ints", std::vector<std::int32_t>{}},
      {"ints", std::vector<std::int32_t>{0, -1, 7, std::numeric_limits<std::int32_t>::min()}},
      {"no_bools", std::vector<bool>{}},
      {"bools1", std::vector<bool>{true}},
      {"bools8", std::vector<bool>{true, false, false, true, true, false, true, true}},
      {"bools9", std::vector<bool>{false, true, true, false, true, false, false, true, true}},
      {std::string(255, 'n'), std::int32_t{1}},
  };
  return r;
}

TEST(Record, RoundTripsEveryValueType) {
  const Record in = every_type();
  const Bytes bytes = encode(in);
  // An empty result is how encode() reports a refusal, so it is ruled out before decoding.
  ASSERT_FALSE(bytes.empty());
  Record out;
  ASSERT_EQ(decode(bytes, out), DecodeError::None);
  expect_same(in, out);
  EXPECT_EQ(encode(out), bytes);
}

TEST(Record, EncodesTheDocumentedLayout) {
  Record r;
  r.kind = "K";
  r.set("i", std::int32_t{-2});
  r.set("l", std::int64_t{0x0102030405060708});
  r.set("b", std::vector<bool>{true, false, true, true, false, false, false, false, true});
  r.set("s", std::string("hi"));
  // After the header each member is a name, a one-byte type tag and its value. The int64 has its
  // low half first. The nine bools carry a count of 9, then bits from the lowest up: true, false,
  // true, true gives 1 + 4 + 8 = 0x0d, and the ninth lands alone in the next byte as 0x01.
  const Bytes expected = Raw{}
                             .header(4)
                             .name("i")
                             .u8(1)
                             .u32(0xfffffffe)
                             .name("l")
                             .u8(2)
                             .u32(0x05060708)
                             .u32(0x01020304)
                             .name("b")
                             .u8(6)
                             .u32(9)
                             .u8(0x0d)
                             .u8(0x01)
                             .name("s")
                             .u8(4)
                             .u32(2)
                             .text("hi")
                             .b;
  EXPECT_EQ(encode(r, 1), expected);
  // Version 2 is the same body under its own version number, then the CRC-32 of all of it.
  Bytes v2 = expected;
  // The version's low byte follows the four magic bytes. It must change before the sum is taken,
  // because the sum covers it.
  v2[4] = 2;
  const std::uint32_t sum = crc32(v2.data(), v2.size());
  // The checksum is appended low byte first, like the other integers.
  for (int i = 0; i < 4; ++i) v2.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
  EXPECT_EQ(encode(r), v2);
  // The check value every CRC-32 (IEEE) implementation gives.
  const std::string nine = "123456789";
  EXPECT_EQ(crc32(reinterpret_cast<const std::uint8_t*>(nine.data()), nine.size()), 0xCBF43926u);
}

TEST(Record, BothVersionsDecodeAndADamagedVersionTwoIsRefused) {
  for (std::uint16_t version : {1, 2}) {
    Record out;
    std::uint16_t got = 0;
    ASSERT_EQ(decode(encode(every_type(), version), out, &got), DecodeError::None) << version;
    EXPECT_EQ(got, version);
    expect_same(out, every_type());
  }
  // Every single flipped bit of a version 2 file is caught, in the header, a name or a value alike.
  const Bytes full = encode(every_type());
  // A flip in the version field cannot pass a file off as version 1 and so escape the checksum: 2
  // and 1 differ in two bits.
  for (std::size_t at = 0; at < full.size(); ++at)
    for (int bit = 0; bit < 8; ++bit) {
      Bytes b = full;
      b[at] = static_cast<std::uint8_t>(b[at] ^ (1 << bit));
      Record out;
      EXPECT_NE(decode(b, out), DecodeError::None) << at << " " << bit;
    }
}

TEST(Record, FindAndSet) {
  Record r;
  r.set("a", std::int32_t{1});
  r.set("b", std::string("x"));
  r.set("a", true);  // replaces in place, keeping write order
  ASSERT_EQ(r.members.size(), 2u);
  EXPECT_EQ(r.members[0].name, "a");
  ASSERT_NE(r.find("a"), nullptr);
  EXPECT_TRUE(*r.find("a") == Value{true});
  EXPECT_EQ(r.find("c"), nullptr);
  EXPECT_EQ(r.find(""), nullptr);

  // A string literal must land in the string alternative, not in bool.
  r.set("lit", "text");
  ASSERT_NE(r.find("lit"), nullptr);
  EXPECT_TRUE(std::holds_alternative<std::string>(*r.find("lit")));
}

TEST(Record, EncodeRefusesUnrepresentableRecords) {
  auto with = [](std::string kind, std::vector<Member> members) {
    Record r;
    r.kind = std::move(kind);
    r.members = std::move(members);
    return r;
  };
  // Each record breaks one rule: an empty or 256-byte kind, an empty or 256-byte member name, and
  // a name used twice with another member between.
  const Record bad[] = {
      with("", {}),
      with(std::string(256, 'k'), {}),
      with("K", {{"", Absent{}}}),
      with("K", {{std::string(256, 'n'), Absent{}}}),
      with("K", {{"a", true}, {"b", false}, {"a", Absent{}}}),
  };
  // The printed kind length helps tell the cases apart: 0, 256, or 1 for those with a bad member.
  for (const Record& r : bad) EXPECT_TRUE(encode(r).empty()) << r.kind.size();
  // A record without members is valid, so the empty list in the first two cases is not what gets
  // them refused.
  EXPECT_FALSE(encode(with("K", {})).empty());
}

TEST(Record, RejectsMalformedInput) {
  struct Case {
    const char* what;
    Bytes input;
    DecodeError want;
  };
  // A short input that still matches the magic is Truncated, while one that already differs is
  // BadMagic. A stated length or count too big for the input is BadLength, but a fixed-size value
  // that runs out is Truncated. Three bools use bits 0 to 2, so 0x08 sets a padding bit; 17 bools
  // need three bytes and get two.
  const Case cases[] = {
      {"empty input", {}, DecodeError::Truncated},
      {"magic prefix only", Raw{}.text("PF").b, DecodeError::Truncated},
      {"short foreign file", Raw{}.text("PX").b, DecodeError::BadMagic},
      {"wrong magic", Raw{}.text("PFRD").u16(1).name("K").u32(0).b, DecodeError::BadMagic},
      {"version 0", Raw{}.text("PFRC").u16(0).name("K").u32(0).b, DecodeError::BadVersion},
      {"version 3", Raw{}.text("PFRC").u16(3).name("K").u32(0).b, DecodeError::BadVersion},
      {"version 2 without its checksum", Raw{}.text("PFRC").u16(2).name("K").u32(0).b, DecodeError::BadChecksum},
      {"empty kind", Raw{}.text("PFRC").u16(1).u8(0).u32(0).b, DecodeError::BadLength},
      {"kind longer than input", Raw{}.text("PFRC").u16(1).u8(9).text("K").b, DecodeError::BadLength},
      {"unknown tag", Raw{}.header(1).name("a").u8(7).b, DecodeError::BadType},
      {"tag 0xff", Raw{}.header(1).name("a").u8(0xff).u32(0).b, DecodeError::BadType},
      {"bool byte 2", Raw{}.header(1).name("a").u8(3).u8(2).b, DecodeError::BadType},
      {"bool array padding bit", Raw{}.header(1).name("a").u8(6).u32(3).u8(0x08).b, DecodeError::BadType},
      {"empty member name", Raw{}.header(1).u8(0).u8(0).u8(0).b, DecodeError::BadLength},
      {"member name longer than input", Raw{}.header(1).u8(200).text("ab").u8(0).b, DecodeError::BadLength},
      {"member count beyond input", Raw{}.header(0xffffffff).name("a").u8(0).b, DecodeError::BadLength},
      {"string longer than input", Raw{}.header(1).name("a").u8(4).u32(3).text("ab").b, DecodeError::BadLength},
      {"huge string length", Raw{}.header(1).name("a").u8(4).u32(0xffffffff).text("ab").b, DecodeError::BadLength},
      // 0x40000001 * 4 wraps to 4 in 32 bits; the check must not.
      {"int array count that wraps", Raw{}.header(1).name("a").u8(5).u32(0x40000001).u32(0).b, DecodeError::BadLength},
      {"bool array longer than input", Raw{}.header(1).name("a").u8(6).u32(17).u16(0).b, DecodeError::BadLength},
      {"duplicate member", Raw{}.header(2).name("a").u8(0).name("a").u8(3).u8(1).b, DecodeError::DuplicateMember},
      {"trailing byte", Raw{}.header(1).name("a").u8(0).u8(0).b, DecodeError::TrailingBytes},
      {"trailing byte, no members", Raw{}.header(0).u8(0).b, DecodeError::TrailingBytes},
      {"int64 cut short", Raw{}.header(1).name("a").u8(2).u32(0).u16(0).b, DecodeError::Truncated},
      // Count passes the size bound, but the second member's name is missing.
      {"fewer members than counted", Raw{}.header(2).name("a").u8(4).u32(0).b, DecodeError::Truncated},
  };
  for (const Case& c : cases) {
    Record out;
    // A marker that shows whether a failed decode wrote to its output.
    out.kind = "untouched";
    // The second decode runs only when the comparison fails, to name the error in the message.
    EXPECT_EQ(decode(c.input, out), c.want) << c.what << ": got " << to_string(decode(c.input, out));
    EXPECT_EQ(out.kind, "untouched") << c.what;
    EXPECT_TRUE(out.members.empty()) << c.what;
  }
}

TEST(Record, EveryTruncationFails) {
  const Bytes full = encode(every_type());
  for (std::size_t len = 0; len < full.size(); ++len) {
    Record out;
    out.kind = "untouched";
    // Passes a shorter length over the same buffer, from nothing up to one byte less than the
    // whole.
    EXPECT_NE(eng::record::decode(full.data(), len, out), DecodeError::None) << len;
    EXPECT_EQ(out.kind, "untouched") << len;
  }
}

// Every single-byte corruption of a version 1 file (which has no checksum)
// either fails or yields a record that encodes back to exactly the corrupted
// bytes: the decoder accepts no second spelling of any record.
TEST(Record, AcceptedInputIsCanonical) {
  const Bytes full = encode(every_type(), 1);
  int accepted = 0;
  for (std::size_t at = 0; at < full.size(); ++at) {
    // The masks flip two low bits, a middle one, the top one, or the whole byte. None of them
    // turns version 1 into 2, so the checksum does not come into play.
    for (int mask : {0x01, 0x02, 0x10, 0x80, 0xff}) {
      Bytes b = full;
      b[at] = static_cast<std::uint8_t>(b[at] ^ mask);
      Record out;
      std::uint16_t version = 0;
      if (decode(b, out, &version) != DecodeError::None) continue;
      ++accepted;
      // The decoded version is handed back, since the default would write version 2 and never
      // match these bytes.
      EXPECT_EQ(encode(out, version), b) << at << " " << mask;
    }
  }
  // Value bytes are free to change, so many corruptions must decode.
  EXPECT_GT(accepted, 0);
}

TEST(Record, ErrorNamesAreDistinct) {
  // Kept by hand: a new error code is compared only once it is added here.
  const DecodeError all[] = {
      DecodeError::None,       DecodeError::Truncated, DecodeError::BadMagic,        DecodeError::BadVersion,
      DecodeError::BadType,    DecodeError::BadLength, DecodeError::DuplicateMember, DecodeError::TrailingBytes,
      DecodeError::BadChecksum};
  for (DecodeError a : all) {
    for (DecodeError b : all) {
      if (a != b) {
        // Compares the characters, not the pointers, so two codes with equal text are caught
        // wherever the strings are stored.
        EXPECT_STRNE(to_string(a), to_string(b));
      }
    }
  }
}

}  // namespace
