/*
 * Turns a Record into bytes and back: encode appends fields through a Writer, and decode pulls
 * them out through a Reader that checks each length against the bytes left. Both sides share the
 * Tag values and the name format, so a change to write_value needs its mirror in read_value.
 * Encoding signals failure with an empty vector and drops whatever was already written. Decoding
 * checks magic, version and checksum before it parses any member, and builds a local Record that
 * reaches the caller only on success.
 */
#include "platform/record.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <unordered_set>
#include <utility>

namespace eng::record {
namespace {

// Spelled as single characters, so there is no terminating zero and sizeof gives the 4 that the
// offsets in decode rely on.
constexpr std::uint8_t kMagic[4] = {'P', 'F', 'R', 'C'};
// The longest length that the one-byte prefix can hold.
constexpr std::size_t kMaxName = 255;
// Name length byte + at least one name byte + tag: lets a member count be
// checked against the input size before anything is reserved.
constexpr std::size_t kMinMemberBytes = 3;

// Unscoped, so that a tag serves directly as a case label and as the index in std::get. The
// numbers are stored in files: renumbering one changes how existing data reads.
enum Tag : std::uint8_t {
  kAbsent = 0,
  kInt32 = 1,
  kInt64 = 2,
  kBool = 3,
  kString = 4,
  kInt32Array = 5,
  kBoolArray = 6,
};

// The tag of a value is its variant index; keep the two in step.
static_assert(std::variant_size_v<Value> == 7);
static_assert(std::is_same_v<std::variant_alternative_t<kInt32, Value>, std::int32_t>);
static_assert(std::is_same_v<std::variant_alternative_t<kInt64, Value>, std::int64_t>);
static_assert(std::is_same_v<std::variant_alternative_t<kBool, Value>, bool>);
static_assert(std::is_same_v<std::variant_alternative_t<kString, Value>, std::string>);
static_assert(std::is_same_v<std::variant_alternative_t<kInt32Array, Value>, std::vector<std::int32_t>>);
static_assert(std::is_same_v<std::variant_alternative_t<kBoolArray, Value>, std::vector<bool>>);

// Compares in 64 bits, so the test also holds where size_t is 32 bits wide.
bool fits_u32(std::size_t n) { return static_cast<std::uint64_t>(n) <= std::numeric_limits<std::uint32_t>::max(); }

bool valid_name(const std::string& s) { return !s.empty() && s.size() <= kMaxName; }

// Appends to a growing buffer without checking lengths; encode and write_value check them before
// they call it.
class Writer {
 public:
  void u8(std::uint8_t v) { out_.push_back(v); }
  void u16(std::uint16_t v) { uint(v, 2); }
  void u32(std::uint32_t v) { uint(v, 4); }
  void u64(std::uint64_t v) { uint(v, 8); }
  void bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  // The cast keeps only the low byte of the size, so the caller must have passed s through
  // valid_name: 256 bytes would be written with length 0.
  void name(const std::string& s) {
    u8(static_cast<std::uint8_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // Moves the buffer out, so this is the last call on a Writer.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  // Low byte first, by shifts, so the host's byte order does not matter: 0x0102 with n = 2 gives
  // 02 01.
  void uint(std::uint64_t v, int n) {
    const std::size_t at = out_.size();
    out_.resize(at + static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  std::vector<std::uint8_t> out_;
};

// Returns false when the value is too long to encode.
bool write_value(Writer& w, const Value& v) {
  // A variant left valueless by an exception has an index that matches no case; it falls through
  // to the final return false, and encode discards the buffer with this byte in it.
  w.u8(static_cast<std::uint8_t>(v.index()));
  switch (v.index()) {
    case kAbsent: return true;
    // The unsigned cast keeps the two's complement bits: -1 is written as FF FF FF FF and casts
    // back to -1 in read_value.
    case kInt32: w.u32(static_cast<std::uint32_t>(std::get<kInt32>(v))); return true;
    case kInt64: w.u64(static_cast<std::uint64_t>(std::get<kInt64>(v))); return true;
    case kBool: w.u8(std::get<kBool>(v) ? 1 : 0); return true;
    case kString: {
      const auto& s = std::get<kString>(v);
      if (!fits_u32(s.size())) return false;
      w.u32(static_cast<std::uint32_t>(s.size()));
      w.bytes(s.data(), s.size());
      return true;
    }
    case kInt32Array: {
      const auto& a = std::get<kInt32Array>(v);
      if (!fits_u32(a.size())) return false;
      w.u32(static_cast<std::uint32_t>(a.size()));
      for (std::int32_t x : a) w.u32(static_cast<std::uint32_t>(x));
      return true;
    }
    case kBoolArray: {
      const auto& a = std::get<kBoolArray>(v);
      if (!fits_u32(a.size())) return false;
      w.u32(static_cast<std::uint32_t>(a.size()));
      // One byte per group of eight. Ten elements with only 0 and 9 set give 01 02: element 9 is
      // bit 1 of the second byte. The inner loop stops at the array's end, which leaves the
      // padding bits 0 as read_value demands.
      for (std::size_t i = 0; i < a.size(); i += 8) {
        std::uint8_t byte = 0;
        for (std::size_t j = 0; j < 8 && i + j < a.size(); ++j) {
          if (a[i + j]) byte = static_cast<std::uint8_t>(byte | (1u << j));
        }
        w.u8(byte);
      }
      return true;
    }
  }
  return false;
}

// A cursor over bytes it does not own; p_ and left_ move together. A read that fails consumes
// nothing and leaves its output unset, so callers return at once.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : p_(data), left_(size) {}

  std::size_t left() const { return left_; }

  bool u8(std::uint8_t& v) {
    std::uint64_t x;
    if (!uint(x, 1)) return false;
    v = static_cast<std::uint8_t>(x);
    return true;
  }
  bool u16(std::uint16_t& v) {
    std::uint64_t x;
    if (!uint(x, 2)) return false;
    v = static_cast<std::uint16_t>(x);
    return true;
  }
  bool u32(std::uint32_t& v) {
    std::uint64_t x;
    if (!uint(x, 4)) return false;
    v = static_cast<std::uint32_t>(x);
    return true;
  }
  bool u64(std::uint64_t& v) { return uint(v, 8); }

  // Caller has checked n <= left().
  const std::uint8_t* skip(std::size_t n) {
    const std::uint8_t* at = p_;
    p_ += n;
    left_ -= n;
    return at;
  }

 private:
  bool uint(std::uint64_t& v, std::size_t n) {
    if (left_ < n) return false;
    v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p_[i]) << (8 * i);
    skip(n);
    return true;
  }

  const std::uint8_t* p_;
  std::size_t left_;
};

// The view points into the input and lives only as long as that buffer. A missing length byte is
// Truncated, while a length that runs past the end is BadLength.
DecodeError read_name(Reader& r, std::string_view& out) {
  std::uint8_t len;
  if (!r.u8(len)) return DecodeError::Truncated;
  if (len == 0 || len > r.left()) return DecodeError::BadLength;
  out = std::string_view(reinterpret_cast<const char*>(r.skip(len)), len);
  return DecodeError::None;
}

// Reads a u32 element count and checks that count elements of bits_per
// bits each, rounded up to whole bytes, fit in what is left. Computed in 64
// bits so a huge count cannot wrap into a small payload.
DecodeError read_count(Reader& r, std::size_t bits_per, std::uint32_t& count, std::size_t& payload) {
  if (!r.u32(count)) return DecodeError::Truncated;
  const std::uint64_t bits = static_cast<std::uint64_t>(count) * bits_per;
  // Rounds up: 9 bools are 9 bits, (9 + 7) / 8 = 2 bytes; 3 int32s are 96 bits, 12 bytes.
  const std::uint64_t need = (bits + 7) / 8;
  if (need > r.left()) return DecodeError::BadLength;
  payload = static_cast<std::size_t>(need);
  return DecodeError::None;
}

DecodeError read_value(Reader& r, Value& out) {
  std::uint8_t tag;
  if (!r.u8(tag)) return DecodeError::Truncated;
  switch (tag) {
    case kAbsent: out = Absent{}; return DecodeError::None;
    case kInt32: {
      std::uint32_t x;
      if (!r.u32(x)) return DecodeError::Truncated;
      out = static_cast<std::int32_t>(x);
      return DecodeError::None;
    }
    case kInt64: {
      std::uint64_t x;
      if (!r.u64(x)) return DecodeError::Truncated;
      out = static_cast<std::int64_t>(x);
      return DecodeError::None;
    }
    case kBool: {
      std::uint8_t b;
      if (!r.u8(b)) return DecodeError::Truncated;
      // Accepting other nonzero bytes as true would give one value several encodings.
      if (b > 1) return DecodeError::BadType;
      out = b == 1;
      return DecodeError::None;
    }
    case kString: {
      std::uint32_t n;
      std::size_t payload;
      if (auto e = read_count(r, 8, n, payload); e != DecodeError::None) return e;
      const auto* p = reinterpret_cast<const char*>(r.skip(payload));
      // Built from pointer and length, so zero bytes inside the string survive.
      out = std::string(p, payload);
      return DecodeError::None;
    }
    case kInt32Array: {
      std::uint32_t n;
      std::size_t payload;
      if (auto e = read_count(r, 32, n, payload); e != DecodeError::None) return e;
      const std::uint8_t* p = r.skip(payload);
      // read_count has shown that 4 * n bytes are present, so a forged count cannot cause a huge
      // allocation here.
      std::vector<std::int32_t> a(n);
      for (std::size_t i = 0; i < n; ++i, p += 4) {
        std::uint32_t u = 0;
        for (int j = 0; j < 4; ++j) u |= static_cast<std::uint32_t>(p[j]) << (8 * j);
        a[i] = static_cast<std::int32_t>(u);
      }
      out = std::move(a);
      return DecodeError::None;
    }
    case kBoolArray: {
      std::uint32_t n;
      std::size_t payload;
      if (auto e = read_count(r, 1, n, payload); e != DecodeError::None) return e;
      const std::uint8_t* p = r.skip(payload);
      // With n = 10 the last byte holds 2 elements, so its value shifted right by 2 must be 0. An
      // empty array has payload 0, and the n % 8 test keeps p[payload - 1] from being read.
      if (n % 8 != 0 && (p[payload - 1] >> (n % 8)) != 0) return DecodeError::BadType;
      std::vector<bool> a(n);
      for (std::size_t i = 0; i < n; ++i) a[i] = (p[i / 8] >> (i % 8)) & 1;
      out = std::move(a);
      return DecodeError::None;
    }
    // The length of an unknown value cannot be known, so it cannot be skipped and decoding ends.
    default: return DecodeError::BadType;
  }
}

}  // namespace

// A linear search in write order. The pointer refers into members, so adding or removing members
// may invalidate it.
const Value* Record::find(std::string_view name) const {
  for (const Member& m : members) {
    if (m.name == name) return &m.value;
  }
  return nullptr;
}

// A replaced member keeps its place, and so its position in the encoded bytes; the new value may
// be of another type.
void Record::set(std::string name, Value v) {
  for (Member& m : members) {
    if (m.name == name) {
      m.value = std::move(v);
      return;
    }
  }
  members.push_back(Member{std::move(name), std::move(v)});
}

const char* to_string(DecodeError e) {
  switch (e) {
    case DecodeError::None: return "none";
    case DecodeError::Truncated: return "truncated";
    case DecodeError::BadMagic: return "bad magic";
    case DecodeError::BadVersion: return "bad version";
    case DecodeError::BadType: return "bad type";
    case DecodeError::BadLength: return "bad length";
    case DecodeError::DuplicateMember: return "duplicate member";
    case DecodeError::TrailingBytes: return "trailing bytes";
    case DecodeError::BadChecksum: return "bad checksum";
  }
  return "unknown";
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  // Built once, on the first call: entry i is the effect of eight single-bit steps on the byte i,
  // so the loop below handles a byte per lookup.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> encode(const Record& rec, std::uint16_t version) {
  if (!valid_name(rec.kind) || !fits_u32(rec.members.size())) return {};
  if (version != 1 && version != 2) return {};
  // Each name once: checked on the sorted names, which a record of a few dozen members sorts quickly.
  std::vector<std::string_view> names;
  names.reserve(rec.members.size());
  for (const Member& m : rec.members) names.emplace_back(m.name);
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) return {};
  Writer w;
  w.bytes(kMagic, sizeof kMagic);
  w.u16(version);
  w.name(rec.kind);
  w.u32(static_cast<std::uint32_t>(rec.members.size()));
  for (const Member& m : rec.members) {
    if (!valid_name(m.name)) return {};
    w.name(m.name);
    if (!write_value(w, m.value)) return {};
  }
  std::vector<std::uint8_t> out = w.take();
  if (version == 2) {
    // Taken over everything written so far, magic and version included, and stored low byte first
    // as decode reads it.
    const std::uint32_t sum = crc32(out.data(), out.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
  }
  return out;
}

DecodeError decode(const std::uint8_t* data, std::size_t size, Record& out, std::uint16_t* version_out) {
  // A file that is not ours is reported as such even when it is short.
  for (std::size_t i = 0; i < sizeof kMagic && i < size; ++i) {
    // Compares as many bytes as there are: "PX" is BadMagic, while "PF" or empty input passes here
    // and is Truncated below.
    if (data[i] != kMagic[i]) return DecodeError::BadMagic;
  }
  if (size < sizeof kMagic) return DecodeError::Truncated;

  Reader head(data + sizeof kMagic, size - sizeof kMagic);
  std::uint16_t version;
  if (!head.u16(version)) return DecodeError::Truncated;
  if (version != 1 && version != 2) return DecodeError::BadVersion;
  std::size_t body = size;
  if (version == 2) {
    // The checksum first: a damaged file is refused as such, whatever it would have decoded to.
    if (size < sizeof kMagic + 2 + 4) return DecodeError::Truncated;
    body = size - 4;
    const std::uint32_t want =
        static_cast<std::uint32_t>(data[body]) | static_cast<std::uint32_t>(data[body + 1]) << 8 |
        static_cast<std::uint32_t>(data[body + 2]) << 16 | static_cast<std::uint32_t>(data[body + 3]) << 24;
    if (crc32(data, body) != want) return DecodeError::BadChecksum;
  }
  // Starts again after the version and ends before the checksum, so those four bytes can neither
  // be read as a member nor count as trailing.
  Reader r(data + sizeof kMagic + 2, body - sizeof kMagic - 2);

  Record rec;
  std::string_view kind;
  if (auto e = read_name(r, kind); e != DecodeError::None) return e;
  rec.kind = std::string(kind);

  std::uint32_t count;
  if (!r.u32(count)) return DecodeError::Truncated;
  // With 30 bytes left, at most 10 members can follow; a count of 11 is refused.
  if (count > r.left() / kMinMemberBytes) return DecodeError::BadLength;
  rec.members.reserve(count);

  // Views into the input, so duplicate checks stay linear on hostile files.
  std::unordered_set<std::string_view> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string_view name;
    if (auto e = read_name(r, name); e != DecodeError::None) return e;
    // The set holds views of the input rather than of m.name, since m is moved into the vector
    // below and a short string's characters move with it.
    if (!seen.insert(name).second) return DecodeError::DuplicateMember;
    Member m{std::string(name), Value{}};
    if (auto e = read_value(r, m.value); e != DecodeError::None) return e;
    rec.members.push_back(std::move(m));
  }
  if (r.left() != 0) return DecodeError::TrailingBytes;

  out = std::move(rec);
  if (version_out) *version_out = version;
  return DecodeError::None;
}

}  // namespace eng::record
