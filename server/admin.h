// pairfall-server admin: the operator's commands on the accounts, straight on the database.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace pfs {

// Runs "admin ..." (args after the word admin); output and errors go to out and err. The exit status: 0 done,
// 1 an unknown account or a database that cannot be opened, 2 bad usage.
int run_admin(const std::vector<std::string>& args, const std::function<std::string(const char*)>& env, std::FILE* out,
              std::FILE* err);

}  // namespace pfs
