// One protocol call from a test or a tool: a JSON body out, the status and the JSON answer back.
#pragma once
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

namespace pfs::tools {

struct Reply {
  int status = 0;  // 0: no answer
  nlohmann::json body;
  std::string retry_after;
};

inline Reply post(httplib::Client& c, const std::string& path, const nlohmann::json& body,
                  const std::string& ticket = "") {
  httplib::Headers headers;
  if (!ticket.empty()) headers.emplace("Authorization", "Bearer " + ticket);
  auto r = c.Post(path.c_str(), headers, body.dump(), "application/json");
  Reply out;
  if (!r) return out;
  out.status = r->status;
  out.body = nlohmann::json::parse(r->body, nullptr, false);
  out.retry_after = r->get_header_value("Retry-After");
  return out;
}

// A device's session: the ticket, or empty when the login failed.
inline std::string login(httplib::Client& c, const std::string& device, const std::string& title = "pairfall") {
  const Reply r = post(c, "/v1/login/device", {{"title", title}, {"device_id", device}, {"create_account", true}});
  if (r.status != 200 || !r.body.is_object() || !r.body.contains("ticket")) return {};
  return r.body["ticket"].get<std::string>();
}

}  // namespace pfs::tools
