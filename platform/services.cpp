// Audio sources, file storage, key files, random sources and the log: the parts of the platform that
// every front end shares.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/crypto.h"
#include "platform/key_storage.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/random.h"
#include "platform/storage.h"

namespace eng {

namespace fs = std::filesystem;

// ---- audio sources ----

int AudioSource::id() const {
  // Sources are told apart by their object's name; the backends keep one voice set per name.
  return static_cast<int>(std::hash<std::string>{}(object().name()) & 0x7fffffff);
}

void AudioSource::play() {
  // Records the request even when the platform has no audio backend.
  playing_ = true;
  if (auto* a = engine().platform().audio) a->play(id(), clip, loop);
}
void AudioSource::stop() {
  playing_ = false;
  if (auto* a = engine().platform().audio) a->stop(id());
}
// Leaves playing_ as it is, so a one-shot does not count as the source playing.
void AudioSource::play_one_shot(std::string_view clip_name) {
  if (auto* a = engine().platform().audio) a->play_one_shot(id(), clip_name);
}

// ---- file storage ----

FileStorage::FileStorage(std::string folder) : folder_(std::move(folder)) {
  std::error_code ec;
  // The error code overload keeps a failure from throwing; a folder that could not be made shows
  // up later as a failed write.
  fs::create_directories(folder_, ec);
}

bool FileStorage::exists(const std::string& path) const {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// An empty file yields an empty vector, which callers can tell from the nullopt of a file that
// cannot be opened.
std::optional<std::vector<std::uint8_t>> FileStorage::read(const std::string& path) const {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Each step runs only if the one before it succeeded and before_step, when set, allows it. Until
// the rename, path is not touched, so every earlier failure just removes the temporary file and
// returns false.
bool FileStorage::write_atomic(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  auto step = [&](WriteStep st) { return !before_step || before_step(st, path); };
  const std::string tmp = path + ".tmp";
  FILE* f = step(WriteStep::Open) ? std::fopen(tmp.c_str(), "wb") : nullptr;
  if (!f) return false;
  // A short write counts as a failure. Empty content skips fwrite, whose result of 0 needs no
  // check then.
  const bool wrote =
      step(WriteStep::Write) && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
  // fflush hands the stdio buffer to the kernel and fsync pushes it to disk, in that order. Both
  // must come before the rename, or a crash could leave the final name on a file with missing
  // content.
  const bool flushed = wrote && step(WriteStep::Sync) && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
  const bool may_close = step(WriteStep::Close);
  // fclose runs even when the hook refused the step, so the handle is released on every path.
  const bool closed = std::fclose(f) == 0 && may_close;
  if (!(wrote && flushed && closed)) {
    std::remove(tmp.c_str());
    return false;
  }
  if (!step(WriteStep::Rename) || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  // The rename itself is only durable once the folder's entry is on disk.
  if (step(WriteStep::SyncFolder)) {
    // A bare file name has an empty parent path, so the current folder is synced instead. A
    // failure here does not change the result, because the new file is already in place.
    const std::string dir = fs::path(path).parent_path().string();
    const int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }
  if (after_write) after_write();
  return true;
}

bool FileStorage::rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// ---- key files ----

FileKeyStorage::FileKeyStorage(std::string folder, StrongRandom& random)
    : folder_(std::move(folder)), random_(random) {}

// Each key is read or created once per name and then served from known_. A failure is not
// remembered, so the next call tries again.
bool FileKeyStorage::get_or_create(const std::string& name, SecretKey& key) {
  if (auto it = known_.find(name); it != known_.end()) {
    key = it->second;
    return true;
  }
  if (!read_or_create(name, key)) return false;
  known_.emplace(name, key);
  return true;
}

bool FileKeyStorage::read_or_create(const std::string& name, SecretKey& key) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  ::chmod(folder_.c_str(), 0700);
  const std::string path = folder_ + "/" + name + ".key";
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      in.read(reinterpret_cast<char*>(key.data()), static_cast<std::streamsize>(key.size()));
      // A file shorter than the key is treated like a missing one: the partial bytes are
      // overwritten with fresh random ones and a new file replaces it.
      if (in.gcount() == static_cast<std::streamsize>(key.size())) return true;
    }
  }
  random_.fill(key.data(), key.size());
  const std::string tmp = path + ".tmp";
  // Owner-only from the moment the file exists.
  const mode_t old = ::umask(077);
  FILE* f = std::fopen(tmp.c_str(), "wb");
  ::umask(old);
  if (!f) return false;
  const bool ok = std::fwrite(key.data(), 1, key.size(), f) == key.size();
  std::fclose(f);
  ::chmod(tmp.c_str(), 0600);
  // A short write never reaches the final name, since the rename happens only when all bytes were
  // accepted.
  return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// ---- random sources ----

XorShiftRandom::XorShiftRandom(std::uint32_t seed) {
  // The engine's own seeding: a linear congruential fill of the four words.
  s_[0] = seed;
  // Adding 1 keeps the four words from all being zero, a state that xorshift could never leave:
  // seed 0 gives 0, 1, 1812433254 and so on.
  s_[1] = s_[0] * 1812433253u + 1;
  s_[2] = s_[1] * 1812433253u + 1;
  s_[3] = s_[2] * 1812433253u + 1;
}

// Mixes the oldest word with the newest, moves the others down one place and returns the new word.
std::uint32_t XorShiftRandom::next() {
  std::uint32_t t = s_[0] ^ (s_[0] << 11);
  s_[0] = s_[1];
  s_[1] = s_[2];
  s_[2] = s_[3];
  s_[3] = s_[3] ^ (s_[3] >> 19) ^ t ^ (t >> 8);
  return s_[3];
}

// max is exclusive. For range(3, 8) the span is 5, so a draw of 12 gives 3 + 12 % 5 = 5. An empty
// range returns min without drawing, leaving the sequence where it was. The long long arithmetic
// keeps a span such as INT_MIN to INT_MAX from overflowing.
int XorShiftRandom::range(int min, int max) {
  if (max <= min) return min;
  const std::uint32_t span = static_cast<std::uint32_t>(static_cast<long long>(max) - min);
  return static_cast<int>(min + static_cast<long long>(next() % span));
}

void SystemStrongRandom::fill(std::uint8_t* out, std::size_t n) {
  while (n > 0) {
    // getentropy accepts at most 256 bytes per call, so 600 bytes are fetched as 256, 256 and 88.
    const std::size_t k = n > 256 ? 256 : n;
    if (::getentropy(out, k) != 0) {
      // No entropy source: fail closed rather than hand out predictable bytes.
      std::abort();
    }
    out += k;
    n -= k;
  }
}

SeededStrongRandom::SeededStrongRandom(std::uint64_t seed) {
  // Lowest byte first: seed 0x0102 puts 2 in key_[0] and 1 in key_[1].
  for (int i = 0; i < 8; ++i) key_[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed >> (8 * i));
}

// Hands out the ChaCha20 keystream for the key and a running block counter. The position in the
// block survives between calls, so filling 3 bytes and then 5 gives the same bytes as filling 8 at
// once.
void SeededStrongRandom::fill(std::uint8_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (used_ == block_.size()) {
      crypto::chacha20_block(key_, counter_++, crypto::Nonce{}, block_.data());
      used_ = 0;
    }
    out[i] = block_[used_++];
  }
}

// Moves the stream exactly as far as fill(n) would, without copying. It must refill blocks in the
// same way as fill, or the bytes after a skip would differ. From a block boundary, skip(100) uses
// up one block of 64 and 36 bytes of the next.
void SeededStrongRandom::skip(std::size_t n) {
  while (n > 0) {
    if (used_ == block_.size()) {
      crypto::chacha20_block(key_, counter_++, crypto::Nonce{}, block_.data());
      used_ = 0;
    }
    const std::size_t k = std::min(n, block_.size() - used_);
    used_ += k;
    n -= k;
  }
}

RandomSources make_random_sources(std::optional<std::uint64_t> seed) {
  RandomSources r;
  if (seed) {
    // The engine source keeps only the low 32 bits, so seeds that differ just in the upper half
    // share its sequence but not the strong one.
    r.engine = std::make_unique<XorShiftRandom>(static_cast<std::uint32_t>(*seed));
    r.strong = std::make_unique<SeededStrongRandom>(*seed);
  } else {
    auto sys = std::make_unique<SystemStrongRandom>();
    std::uint32_t s = 0;
    sys->fill(reinterpret_cast<std::uint8_t*>(&s), sizeof s);
    r.engine = std::make_unique<XorShiftRandom>(s);
    r.strong = std::move(sys);
  }
  return r;
}

// ---- log ----

void MemoryLog::write(std::string_view line) {
  lines.emplace_back(line);
  if (echo) std::cerr << "log: " << line << '\n';
}

// The line is dropped when there is no current engine or its platform has no log, so callers need
// not check for either.
void log_line(std::string_view line) {
  if (Engine::has_current())
    if (Log* l = Engine::current().platform().log) l->write(line);
}

}  // namespace eng
