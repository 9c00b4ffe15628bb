// The token buckets and the command line.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include <fstream>

#include "server/options.h"
#include "server/rate_limit.h"
#include "server/store.h"
#include "server/tools/launch.h"

namespace pfs {
namespace {

// The limiter's clock counts microseconds, while its rate is per minute and the wait it reports is
// in seconds. At 60 a minute, one kSecond of clock buys one call.
constexpr std::int64_t kSecond = 1000000;

// The clock is an argument, so the test moves time by hand. Five calls at time 0 empty the bucket.
// Half a second later it holds half a token, so the wait is 0.5; at one second it holds a whole
// token, which one call spends and the next finds gone.
TEST(RateLimiter, SpendsTheBurstThenRefillsAtTheRate) {
  RateLimiter limiter(60, 5);  // one a second, five at once
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.allow("d", 0)) << i;
  double wait = 0;
  EXPECT_FALSE(limiter.allow("d", 0, &wait));
  EXPECT_NEAR(wait, 1.0, 1e-9);
  EXPECT_TRUE(limiter.allow("other", 0)) << "each key has its own bucket";
  EXPECT_FALSE(limiter.allow("d", kSecond / 2, &wait));
  EXPECT_NEAR(wait, 0.5, 1e-9);
  // The refusals at 0 and at half a second must cost nothing. Had either taken a share of a token,
  // the bucket would hold less than one here and this call would fail.
  EXPECT_TRUE(limiter.allow("d", kSecond));
  EXPECT_FALSE(limiter.allow("d", kSecond));
  // A long pause refills to the burst, not past it.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.allow("d", 3600 * kSecond)) << i;
  // An hour at one a second would add 3600 tokens. The cap holds the bucket at 5, so the sixth
  // call is refused.
  EXPECT_FALSE(limiter.allow("d", 3600 * kSecond));
}

// The clock stands still and the burst is 1, so the second call could not pass if zero were read
// as a bucket that never refills. Zero has to switch the limit off.
TEST(RateLimiter, ZeroRateIsNoLimit) {
  RateLimiter limiter(0, 1);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.allow("d", 0));
}

// Keys that fall in the same shard as key, which is where a shard's eviction can be watched.
std::vector<std::string> same_shard(const std::string& key, int n) {
  std::vector<std::string> out;
  // This must pick shards just as the limiter does, with std::hash modulo 16. If the two drift
  // apart, these keys scatter over several shards and the evictions expected of them do not
  // happen.
  const auto shard = std::hash<std::string>{}(key) % 16;
  // The loop is bounded by the keys found, not the keys tried. About one in 16 matches, so eight
  // keys take some 128 tries. They come out distinct, in rising order of i.
  for (int i = 0; static_cast<int>(out.size()) < n; ++i) {
    const std::string k = "k" + std::to_string(i);
    if (std::hash<std::string>{}(k) % 16 == shard) out.push_back(k);
  }
  return out;
}

// Each shard has room for 4 keys, each key has a burst of 2, and the clock stays at 0 so nothing
// refills. A refusal therefore proves that a key is remembered, and two passes in a row for a key
// used before prove that it was forgotten.
TEST(RateLimiter, AFullShardForgetsTheKeyUsedLeastRecently) {
  RateLimiter limiter(60, 2, 4);
  const auto k = same_shard("spent", 8);
  ASSERT_TRUE(limiter.allow("spent", 0));
  ASSERT_TRUE(limiter.allow("spent", 0));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(limiter.allow(k[i], 0));  // the shard holds 4 keys now
  // A refused call counts as a use too. It moves "spent" from the stalest place to the newest,
  // which leaves k[0] as the next to go.
  EXPECT_FALSE(limiter.allow("spent", 0)) << "spent, and now the key used most recently";
  ASSERT_TRUE(limiter.allow(k[3], 0));  // a fifth key: k[0], the stalest, goes
  EXPECT_FALSE(limiter.allow("spent", 0)) << "a key in use keeps its debt";
  // k[1] had one call before, so this is its second and last token. A forgotten k[1] would start
  // again with two, and the next line would pass.
  EXPECT_TRUE(limiter.allow(k[1], 0));
  EXPECT_FALSE(limiter.allow(k[1], 0)) << "k[1] was kept: its second call spent its burst";
  // Coming back, k[0] pushes out k[2], by now the stalest. It had used one of its two tokens
  // before, so a remembered bucket would refuse the second of these calls.
  EXPECT_TRUE(limiter.allow(k[0], 0));
  EXPECT_TRUE(limiter.allow(k[0], 0)) << "k[0] was forgotten: a full bucket again";
  // Keys enough to push every older one out: the spent one goes too, as memory stays bounded.
  for (int i = 4; i < 8; ++i) ASSERT_TRUE(limiter.allow(k[i], 0));
  // With the clock still at 0, only the loss of its old bucket can let "spent" through.
  EXPECT_TRUE(limiter.allow("spent", 0));

  // 5000 keys over 16 shards are about 312 for each, far more than the 4 that fit, so every shard
  // ends full and the count is exactly 64. Buckets that have long refilled still count until newer
  // keys push them out.
  RateLimiter many(60, 2, 4);
  for (int i = 0; i < 5000; ++i) many.allow("m" + std::to_string(i), i * kSecond);
  EXPECT_EQ(many.keys(), 16u * 4) << "memory stays bounded";
}

TEST(RateLimiter, KeysDroppedAndKeptStillMeetTheirLimit) {
  // Under a stream of new keys that keeps the limiter evicting (120,000 keys through room for 1,024), a key
  // that calls every second is never the stalest, so never forgotten, and never gets more than its rate.
  RateLimiter limiter(60, 5, 64);
  int allowed = 0;
  for (int s = 0; s < 600; ++s) {
    // 200 new keys a second are about 12 for each shard, so a shard with room for 64 takes about
    // five seconds to turn over. "busy" returns every second, well before it becomes the stalest.
    for (int j = 0; j < 200; ++j) limiter.allow("n" + std::to_string(s * 200 + j), s * kSecond);
    // Three tries a second ask for more than the rate gives. Seconds 0 and 1 pass three each, from
    // the burst of 5 and one refilled token, and the other 598 pass one each: 604 in all.
    for (int j = 0; j < 3; ++j) allowed += limiter.allow("busy", s * kSecond) ? 1 : 0;
  }
  EXPECT_EQ(allowed, 5 + 599) << "the burst, then one a second";
}

// Yields either the options or the text of a refusal. The environment is a map, so the real one
// cannot sway a test, and a name that is not in it reads as an empty string.
std::variant<Options, std::string> parse(std::vector<std::string> args,
                                         std::map<std::string, std::string> env = {{"HOME", "/home/p"}}) {
  return parse_options(args, [&](const char* name) { return env.count(name) ? env[name] : std::string(); });
}

TEST(CommandLine, DefaultsAndTheDataFolder) {
  auto o = std::get<Options>(parse({}));
  EXPECT_EQ(o.http.host, "127.0.0.1");
  EXPECT_EQ(o.http.port, 8765);
  EXPECT_EQ(o.database, "sqlite:/home/p/.local/share/pairfall/server.db");
  EXPECT_EQ(sqlite_folder(o.database), "/home/p/.local/share/pairfall");
  EXPECT_TRUE(o.create_dirs) << "the default data folder is made";
  EXPECT_FALSE(std::get<Options>(parse({"--database", "sqlite:/x/y.db"})).create_dirs) << "a given path's is not";
  EXPECT_TRUE(std::get<Options>(parse({"--create-dirs", "--database", "sqlite:/x/y.db"})).create_dirs);
  o = std::get<Options>(parse({}, {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "/data"}}));
  EXPECT_EQ(o.database, "sqlite:/data/pairfall/server.db");
  o = std::get<Options>(parse({}, {{"HOME", "/home/p"}, {"XDG_DATA_HOME", "relative"}}));
  EXPECT_EQ(o.database, "sqlite:/home/p/.local/share/pairfall/server.db") << "a relative XDG_DATA_HOME is ignored";
  // With neither HOME nor XDG_DATA_HOME there is no place for the default database, and parsing
  // refuses rather than choosing one.
  EXPECT_TRUE(std::holds_alternative<std::string>(parse({}, {})));
  // An empty folder means there is none to make: the database is not a file, or its path names no
  // directory.
  EXPECT_EQ(sqlite_folder("postgresql://u@h/db"), "");
  EXPECT_EQ(sqlite_folder("sqlite:here.db"), "");
}

TEST(CommandLine, ValuesAndRefusals) {
  auto o = std::get<Options>(
      parse({"--listen", "[::1]:0", "--database", "postgresql://u@/db?host=/s", "--title", "my-game", "--threads", "3",
             "--ticket-lifetime", "60", "--rate-device", "0", "--rate-address", "10", "--trust-forwarded-for"}));
  // The brackets only part the address's colons from the port's and are dropped from the host.
  // Without them "::1:80" is refused, as one of the cases below checks.
  EXPECT_EQ(o.http.host, "::1");
  EXPECT_EQ(o.http.port, 0);
  EXPECT_EQ(o.database, "postgresql://u@/db?host=/s");
  EXPECT_EQ(o.service.title, "my-game");
  EXPECT_EQ(o.http.threads, 3);
  EXPECT_EQ(o.service.ticket_seconds, 60);
  EXPECT_EQ(o.service.device_per_minute, 0);
  EXPECT_EQ(o.service.address_per_minute, 10);
  EXPECT_TRUE(o.http.trust_forwarded_for);
  EXPECT_TRUE(std::get<Options>(parse({"--listen", "0.0.0.0:1", "--help"})).help);

  // Among these are a port one past 65535, a port with a trailing letter, counts of zero where at
  // least one is needed, an option without its value and an unknown option. The first element
  // spells out its type so that the list's type can be deduced.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--listen", "8765"},
                                              {"--listen", "h:65536"},
                                              {"--listen", "h:-1"},
                                              {"--listen", ":80"},
                                              {"--listen", "::1:80"},
                                              {"--listen", "h:8x"},
                                              {"--database", "mysql://x"},
                                              {"--database", "sqlite:"},
                                              {"--title", "two words"},
                                              {"--threads", "0"},
                                              {"--ticket-lifetime", "0"},
                                              {"--rate-device", "-1"},
                                              {"--listen"},
                                              {"--bogus"}}) {
    // The last two cases have a single argument, so bad[1] may be read only after the size is
    // checked.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse(bad))) << bad[0] << " " << (bad.size() > 1 ? bad[1] : "");
  }
}

TEST(CommandLine, TheDatabasePasswordAndConnections) {
  auto o = std::get<Options>(parse({"--threads", "40"}));
  EXPECT_EQ(o.database_connections, 16) << "the lesser of the threads and 16";
  EXPECT_EQ(std::get<Options>(parse({"--threads", "3"})).database_connections, 3);
  // The cap of 16 belongs to the default alone. A number given outright stands, even when it is
  // above both 16 and the thread count.
  EXPECT_EQ(std::get<Options>(parse({"--database-connections", "64", "--threads", "8"})).database_connections, 64);
  EXPECT_EQ(o.database_password, "");

  const std::string pg = "postgresql://ann@db.internal/pairfall";
  o = std::get<Options>(parse({"--database", pg}, {{"HOME", "/h"}, {"PAIRFALL_DATABASE_PASSWORD", "from env"}}));
  EXPECT_EQ(o.database_password, "from env");
  tools::TempDir dir;
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the parser opens it.
  std::ofstream(dir.path() + "/pw") << "from file\nsecond line\n";
  o = std::get<Options>(parse({"--database", pg, "--database-password-file", dir.path() + "/pw"},
                              {{"HOME", "/h"}, {"PAIRFALL_DATABASE_PASSWORD", "from env"}}));
  EXPECT_EQ(o.database_password, "from file") << "the file's first line, before the environment";

  std::ofstream(dir.path() + "/empty") << "\n";
  // A password file must be readable and have a first line that is not empty. It is also refused
  // beside a URL that already carries a password, in either of its two places, and beside SQLite.
  const std::vector<std::string> refused[] = {
      {"--database", pg, "--database-password-file", dir.path() + "/missing"},
      {"--database", pg, "--database-password-file", dir.path() + "/empty"},
      {"--database", "postgresql://ann:inurl@db/p", "--database-password-file", dir.path() + "/pw"},
      {"--database", "postgresql://ann@db/p?password=inurl", "--database-password-file", dir.path() + "/pw"},
      {"--database", "sqlite:/x.db", "--database-password-file", dir.path() + "/pw"},
      {"--database-connections", "0"},
      {"--rate-register", "-1"},
  };
  for (const auto& args : refused) {
    const auto r = parse(args);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << args[1];
    // Two of the URLs hold "inurl". The refusal has to explain itself without quoting the URL as
    // it was given.
    EXPECT_EQ(std::get<std::string>(r).find("inurl"), std::string::npos) << "no password in the refusal";
  }
  EXPECT_EQ(std::get<Options>(parse({"--rate-register", "0"})).service.register_per_minute, 0);
}

TEST(DatabaseUrl, PasswordsNeverReachALogLine) {
  // Each pair is a text and what may be shown of it. The URL can sit inside a longer message, and
  // its password runs to the last @ before the host, so "p@ss/w?rd" is hidden whole. Text without
  // a password comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://ann:s3cret@db/p", "postgresql://ann:***@db/p"},
      {"cannot open postgres://ann:s3cret@db:5432/p?host=/s: refused",
       "cannot open postgres://ann:***@db:5432/p?host=/s: refused"},
      {"postgresql://ann:p@ss/w?rd@db/p", "postgresql://ann:***@db/p"},
      {"postgresql://ann@db/p", "postgresql://ann@db/p"},
      {"postgresql://db/p?user=ann&password=s3cret&sslmode=require",
       "postgresql://db/p?user=ann&password=***&sslmode=require"},
      {"host=db password=s3cret user=ann", "host=db password=*** user=ann"},
      {"sqlite:/var/lib/x.db", "sqlite:/var/lib/x.db"},
  };
  for (const auto& [text, redacted] : cases) EXPECT_EQ(redact_database_url(text), redacted);

  // libpq's own messages about malformed URLs quote what it could not read, which may be a piece of the
  // password: the store's errors never carry any of it.
  const char* malformed[] = {
      "postgresql://ann:s3cr/et99@/p?host=/nonexistent",  // the password's start read as a port
      "postgresql://ann:s3cret99@[bad/p",
      "postgresql://ann:s3cret99@/p?host=/nonexistent&port=s3cret99",
      "postgresql://ann:s3cret99@/p?bogus=1",
      "postgresql://ann:s3cret99@/p?host=/nonexistent",
  };
  for (const char* url : malformed) {
    // An empty message after the try means that the store opened or threw nothing, which fails the
    // check below. Each of these URLs must end in a StoreError.
    std::string message;
    try {
      open_store(url, 1);
    } catch (const StoreError& e) {
      message = e.what();
    }
    EXPECT_FALSE(message.empty()) << url;
    // The halves are searched for as well as the whole, since a slash in the password can split it
    // and leave only one part quoted.
    for (const char* piece : {"s3cr", "et99", "s3cret99"})
      EXPECT_EQ(message.find(piece), std::string::npos) << url << ": " << message;
  }
}

}  // namespace
}  // namespace pfs
