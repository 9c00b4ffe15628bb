/*
 * Turns one administrator command line into a call on the account store and prints the result. The
 * arguments are checked in full before the store is opened, so a usage mistake returns 2 without
 * reaching the database. Options about the database are set aside during the scan and handed to
 * parse_options together with the environment. The command then prints a tab-separated list or
 * changes a single account, and an exception on the way becomes status 1.
 */
#include "server/admin.h"

#include <charconv>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "server/options.h"
#include "server/store.h"

namespace pfs {

namespace {

// from_chars must consume the entire text, so "12x" fails on the end pointer and a number too
// large for long long fails on ec. out may already be written when the range test fails, so use it
// only after true.
bool whole(const std::string& s, long long lo, long long hi, long long& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && out >= lo && out <= hi;
}

std::string utc(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// A field of the list: tabs and line ends would break its columns.
std::string field(std::string s) {
  // Each such byte becomes one space, and an empty value prints as "-" so that its column stays
  // visible.
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s.empty() ? "-" : s;
}

}  // namespace

int run_admin(const std::vector<std::string>& args, const std::function<std::string(const char*)>& env, std::FILE* out,
              std::FILE* err) {
  // Returns the exit status 2, so a caller can print and leave in one statement.
  const auto usage = [&](const std::string& why) {
    std::fprintf(err, "pairfall-server admin: %s (see pairfall-server --help)\n", why.c_str());
    return 2;
  };
  if (args.empty()) return usage("list, ban, unban, remove or reset-score");
  const std::string& command = args[0];
  const bool list = command == "list";
  if (!list && command != "ban" && command != "unban" && command != "remove" && command != "reset-score")
    return usage(command + ": not a command");

  long long limit = 100, account = 0;
  std::string search;
  bool have_account = false;
  std::vector<std::string> rest;  // the database's options, read as the server reads them
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // These two belong to list alone; with another command they fall through to the last branch
    // and are refused.
    if (list && (a == "--limit" || a == "--search")) {
      if (i + 1 >= args.size()) return usage(a + ": a value is needed");
      const std::string& v = args[++i];
      if (a == "--search") search = v;
      else if (!whole(v, 1, 1000000, limit)) return usage("--limit: 1 to 1000000");
    } else if (!list && !have_account && !a.starts_with("--")) {
      // The first bare word is the account id. A second one is refused below, because have_account
      // is set by then.
      if (!whole(a, 1, 9223372036854775807LL, account)) return usage(a + ": not an account id");
      have_account = true;
    } else if (a == "--database" || a == "--database-password-file" || a == "--database-connections") {
      if (i + 1 >= args.size()) return usage(a + ": a value is needed");
      rest.push_back(a);
      rest.push_back(args[++i]);
    } else if (a == "--create-dirs") {
      rest.push_back(a);
    } else {
      std::string why = a;
      why += ": not an option of admin ";
      why += command;
      return usage(why);
    }
  }
  if (!list && !have_account) return usage(command + " needs an ACCOUNT_ID");
  auto parsed = parse_options(rest, env);
  if (auto* error = std::get_if<std::string>(&parsed)) return usage(*error);
  const Options options = std::get<Options>(parsed);
  // libpq takes the password from PGPASSWORD, so it has to be set before the store opens.
  if (!options.database_password.empty()) ::setenv("PGPASSWORD", options.database_password.c_str(), 1);

  try {
    const auto store = open_store(options.database, 1);
    if (list) {
      std::fprintf(out, "id\tbanned\tlevel\tcreated\temail\tusername\tdisplay_name\n");
      for (const AccountSummary& a : store->list_accounts(static_cast<int>(limit), search)) {
        // The temporary strings behind these c_str() pointers live until the whole call ends.
        std::fprintf(out, "%lld\t%s\t%s\t%s\t%s\t%s\t%s\n", static_cast<long long>(a.id), a.banned ? "yes" : "no",
                     a.level ? std::to_string(*a.level).c_str() : "-", utc(a.created_s).c_str(), field(a.email).c_str(),
                     field(a.username).c_str(), field(a.display_name).c_str());
      }
      return 0;
    }
    bool found = false;
    if (command == "ban" || command == "unban") found = store->set_banned(account, command == "ban");
    else if (command == "remove") found = store->remove_account(account);
    else found = store->reset_statistic(account, kLevelStatistic);
    if (!found) {
      std::fprintf(err, "pairfall-server admin: no account %lld\n", account);
      return 1;
    }
    std::fprintf(out, "%s: account %lld\n", command.c_str(), account);
    return 0;
  } catch (const std::exception& e) {
    // The exception's text can quote the connection URL, so it passes through the redaction before
    // printing.
    std::fprintf(err, "pairfall-server admin: %s\n", redact_database_url(e.what(), options.database).c_str());
    return 1;
  }
}

}  // namespace pfs
