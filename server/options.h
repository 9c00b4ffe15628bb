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
  bool help = false;
};

extern const char* const kUsage;

// The options, or what is wrong with them. env reads an environment variable (empty when unset); the
// default database is a file in the data folder ($XDG_DATA_HOME/pairfall, else ~/.local/share/pairfall).
std::variant<Options, std::string> parse_options(const std::vector<std::string>& args,
                                                 const std::function<std::string(const char*)>& env);

// The folder of a sqlite:FILE database, when it must be made; empty otherwise.
std::string folder_to_make(const std::string& database);

}  // namespace pfs
