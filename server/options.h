// The command line of pairfall-server.
#pragma once
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "server/http_server.h"
#include "server/service.h"

namespace pfs {

struct Options {
  HttpOptions http;
  ServiceOptions service;
  std::string database;  // sqlite:FILE or postgresql://...
  // PostgreSQL's password, from PAIRFALL_DATABASE_PASSWORD or --database-password-file, so that it is not in
  // the URL (which ps shows); empty: the URL's, or libpq's own (PGPASSWORD, ~/.pgpass).
  std::string database_password;
  // How many calls use the database at once: the PostgreSQL pool's size, SQLite's readers. 0: the lesser of
  // --threads and 16.
  int database_connections = 0;
  std::string access_log;  // a file to append one line a call to, "-" for standard output, empty for none
  // Make the folder of a sqlite:FILE when it is missing: asked for by --create-dirs, and always for the
  // default file in the data folder. A path given without it must name an existing folder, so a mistyped
  // one is refused rather than served from a new, empty database.
  bool create_dirs = false;
  bool help = false;
};

extern const char* const kUsage;

// The options, or what is wrong with them. env reads an environment variable (empty when unset); the
// default database is a file in the data folder ($XDG_DATA_HOME/pairfall, else ~/.local/share/pairfall).
std::variant<Options, std::string> parse_options(const std::vector<std::string>& args,
                                                 const std::function<std::string(const char*)>& env);

// The folder named in a sqlite:FILE database ("/data" of "sqlite:/data/x.db"); empty for a file in the
// working folder or at the root, and for PostgreSQL.
std::string sqlite_folder(const std::string& database);

}  // namespace pfs
