// Fuzz target: the save record decoder. Exactly one encoding is accepted per record and version, so whatever
// decodes must encode back to the very same bytes; whatever does not must leave the outputs alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/record.h"

namespace {

[[noreturn]] void fail(const char* what, std::size_t size) {
  std::fprintf(stderr, "fuzz_record: %s (input of %zu bytes)\n", what, size);
  std::abort();
}

bool same(const eng::record::Record& a, const eng::record::Record& b) {
  if (a.kind != b.kind || a.members.size() != b.members.size()) return false;
  for (std::size_t i = 0; i < a.members.size(); ++i)
    if (a.members[i].name != b.members[i].name || !(a.members[i].value == b.members[i].value)) return false;
  return true;
}

eng::record::Record sentinel() {
  eng::record::Record r;
  r.kind = "untouched";
  r.members.push_back({"m", std::vector<bool>{true, false, true}});
  return r;
}

void check(const std::uint8_t* data, std::size_t size) {
  using eng::record::DecodeError;
  constexpr std::uint16_t kNoVersion = 0xbeef;
  eng::record::Record out = sentinel();
  std::uint16_t version = kNoVersion;
  const DecodeError err = eng::record::decode(data, size, out, &version);
  const char* name = eng::record::to_string(err);
  if (!name || !*name) fail("an error without a name", size);

  if (err != DecodeError::None) {
    if (!same(out, sentinel()) || version != kNoVersion) fail("a failed decode changed its outputs", size);
    return;
  }

  const std::vector<std::uint8_t> again = eng::record::encode(out, version);
  if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
    fail("a decoded record does not encode back to the input bytes: a second encoding was accepted", size);

  // A member the decoder accepted can be found by its name, and holds what find returns.
  for (const auto& m : out.members) {
    const eng::record::Value* v = out.find(m.name);
    if (!v || !(*v == m.value)) fail("find does not return a decoded member", size);
  }

  // A valid record followed by anything is not a record.
  std::vector<std::uint8_t> longer(data, data + size);
  longer.push_back(0);
  eng::record::Record ignored;
  if (eng::record::decode(longer.data(), longer.size(), ignored) == DecodeError::None)
    fail("a record with a byte appended still decodes", size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(data, size);
  // A mutated version 2 record almost never carries its checksum, so the decoder would refuse it before
  // reading a member. The same bytes with the checksum made right reach the members too.
  if (size >= 10 && std::memcmp(data, "PFRC", 4) == 0 && data[4] == 2 && data[5] == 0) {
    std::vector<std::uint8_t> sealed(data, data + size);
    const std::uint32_t sum = eng::record::crc32(sealed.data(), size - 4);
    for (int i = 0; i < 4; ++i)
      sealed[size - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
    check(sealed.data(), size);
  }
  return 0;
}
