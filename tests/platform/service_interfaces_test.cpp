// Platform services: the key files, read once per run, and the seeded strong stream passing over bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/key_storage.h"
#include "platform/random.h"

namespace {

TEST(KeyFiles, AKeyIsReadOnceAndAFailureIsTriedAgain) {
  const auto dir = std::filesystem::temp_directory_path() / ("pairfall-keys-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  eng::SeededStrongRandom random(9);
  eng::SecretKey made{}, again{};
  {
    eng::FileKeyStorage keys(dir.string(), random);
    ASSERT_TRUE(keys.get_or_create("k", made));
    std::ofstream(dir / "k.key", std::ios::binary | std::ios::trunc) << std::string(32, 'x');
    ASSERT_TRUE(keys.get_or_create("k", again));
    EXPECT_EQ(again, made);  // the run keeps the key it read, whatever the file says now
  }
  eng::FileKeyStorage next_run(dir.string(), random);
  ASSERT_TRUE(next_run.get_or_create("k", again));
  eng::SecretKey xs;
  xs.fill('x');
  EXPECT_EQ(again, xs);  // a new run reads the file
  // A folder that cannot be made fails, and succeeds once it can.
  std::filesystem::remove_all(dir);
  std::ofstream(dir.string()) << "not a folder";
  eng::FileKeyStorage blocked(dir.string(), random);
  EXPECT_FALSE(blocked.get_or_create("k", again));
  std::filesystem::remove(dir);
  EXPECT_TRUE(blocked.get_or_create("k", again));
  std::filesystem::remove_all(dir);
}

TEST(SeededStream, SkippingBytesLeavesTheStreamWhereDrawingThemWould) {
  for (std::size_t skipped : {0u, 1u, 12u, 52u, 64u, 65u, 200u}) {
    SCOPED_TRACE(skipped);
    eng::SeededStrongRandom drawn(4), skipping(4);
    std::vector<std::uint8_t> a(skipped + 40), b(40);
    drawn.fill(a.data(), a.size());
    skipping.skip(skipped);
    skipping.fill(b.data(), b.size());
    EXPECT_EQ(std::vector<std::uint8_t>(a.end() - 40, a.end()), b);
  }
  // After part of a block is drawn too.
  eng::SeededStrongRandom drawn(4), skipping(4);
  std::vector<std::uint8_t> a(100), b(10), c(78);
  drawn.fill(a.data(), a.size());
  skipping.fill(b.data(), b.size());
  skipping.skip(12);
  skipping.fill(c.data(), c.size());
  EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + 22, a.end()), c);
}

}  // namespace
