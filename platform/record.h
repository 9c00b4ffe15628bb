// Self-describing binary records, used for save files.
//
// Layout (all integers little-endian):
//   magic     4 bytes  "PFRC"
//   version   u16      2 (1: the same without the checksum)
//   kind      name
//   count     u32      number of members
//   member*   name, u8 tag, value
//   checksum  u32      version 2: CRC-32 (IEEE) of every byte before it
//
// The checksum turns a damaged file into a refused one: a flipped bit in a
// number would otherwise decode as other, valid-looking progress.
//
// A name is a u8 length (1..255) followed by that many bytes. Tags:
//   0 Absent       no payload
//   1 int32        4 bytes
//   2 int64        8 bytes
//   3 bool         1 byte, 0 or 1
//   4 string       u32 byte count, bytes
//   5 int32 array  u32 element count, 4 bytes each
//   6 bool array   u32 element count, ceil(count / 8) bytes, bit i of the
//                  array in byte i / 8 at bit i % 8; unused high bits are 0
//
// Decoding is strict: exactly one encoding is accepted for each record, so
// a file that decodes also re-encodes to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace eng::record {

struct Absent {
  bool operator==(const Absent&) const = default;
};

using Value =
    std::variant<Absent, std::int32_t, std::int64_t, bool, std::string, std::vector<std::int32_t>, std::vector<bool>>;

struct Member {
  std::string name;
  Value value;
};

struct Record {
  std::string kind;
  std::vector<Member> members;  // in write order

  // nullptr when no member has that name.
  const Value* find(std::string_view name) const;
  // Replaces the value of the member of that name, or appends a new member.
  void set(std::string name, Value v);
};

enum class DecodeError {
  None,
  Truncated,  // input ends inside a fixed-width field
  BadMagic,
  BadVersion,
  BadType,    // unknown tag, a bool byte other than 0/1, or a set
              // padding bit in a bool array
  BadLength,  // a name of length 0, or a count larger than the bytes left
  DuplicateMember,
  TrailingBytes,
  BadChecksum,  // version 2 only
};

constexpr std::uint16_t kCurrentVersion = 2;

const char* to_string(DecodeError);

// Returns an empty vector (never a valid encoding) when the record cannot be
// represented: an empty or over-255-byte kind or member name, two members of
// the same name, or a string or array longer than a u32 count allows.
std::vector<std::uint8_t> encode(const Record&, std::uint16_t version = kCurrentVersion);

// out (and version, when given) are left untouched unless the result is None.
DecodeError decode(const std::uint8_t* data, std::size_t size, Record& out, std::uint16_t* version = nullptr);

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
std::uint32_t crc32(const std::uint8_t* data, std::size_t size);

}  // namespace eng::record
