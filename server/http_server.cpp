#include "server/http_server.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>

namespace pfs {

namespace {

const char* code_of(int status) {
  switch (status) {
    case 401: return "unauthorized";
    case 403: return "forbidden";
    case 404:
    case 405: return "not_found";
    case 409: return "conflict";
    case 413:
    case 414:
    case 431: return "too_large";
    case 429: return "rate_limited";
    default: return status >= 500 ? "internal" : "bad_request";
  }
}

void refuse(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_content(error_body(code_of(status), message), "application/json");
}

// A refusal before the body is read: the body's bytes would be taken for the next request, so the
// connection must end with the answer. The library closes a connection whose content provider fails, so
// this one sends the whole answer and then reports a failure.
void refuse_unread(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_header("Connection", "close");
  auto body = std::make_shared<const std::string>(error_body(code_of(status), message));
  res.set_content_provider(body->size(), "application/json",
                           [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             sink.write(body->data() + offset, body->size() - offset);
                             return false;
                           });
}

std::string client_address(const httplib::Request& req, bool trust_forwarded_for) {
  if (trust_forwarded_for && req.has_header("X-Forwarded-For")) {
    const std::string v = req.get_header_value("X-Forwarded-For");
    std::string_view last(v);
    if (auto comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && last.front() == ' ') last.remove_prefix(1);
    while (!last.empty() && last.back() == ' ') last.remove_suffix(1);
    if (!last.empty()) return std::string(last);
  }
  return req.remote_addr;
}

}  // namespace

HttpServer::HttpServer(Service& service, HttpOptions options)
    : service_(service), options_(std::move(options)), server_(std::make_unique<httplib::Server>()) {
  httplib::Server& s = *server_;
  const auto threads = static_cast<std::size_t>(std::max(1, options_.threads));
  s.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  s.set_payload_max_length(kMaxBody);
  s.set_keep_alive_max_count(1000);
  s.set_keep_alive_timeout(5);
  s.set_read_timeout(5);
  s.set_write_timeout(5);
  s.set_tcp_nodelay(true);
  // The library's default adds SO_REUSEPORT, which would let a second server on the same port share its
  // connections instead of failing to start.
  s.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Bearer tickets, never cookies, carry the session, so any page may call: the web build is served from a
  // port of its own.
  s.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                         {"Access-Control-Expose-Headers", "Retry-After"},
                         {"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"}});

  // Before the library reads a body: refuse the ones it would read without the size limit, or unpack.
  s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Transfer-Encoding")) {
      refuse_unread(res, 411, "send the body with a Content-Length");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Content-Encoding") && req.get_header_value("Content-Encoding") != "identity") {
      refuse_unread(res, 415, "bodies are taken unencoded");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool takes_body =
        req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
    if (takes_body && !req.has_header("Content-Length")) {
      refuse_unread(res, 411, "send the body with a Content-Length");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Content-Length")) {
      const std::string v = req.get_header_value("Content-Length");
      std::uint64_t n = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc() || end != v.data() + v.size()) {
        refuse_unread(res, 400, "Content-Length is not a number");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (n > kMaxBody) {
        refuse_unread(res, 413, "bodies are at most 16 KiB");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  const auto serve = [this](const httplib::Request& req, httplib::Response& res) {
    Call call{req.method, req.path, req.body, req.get_header_value("Authorization"),
              client_address(req, options_.trust_forwarded_for)};
    Answer a = service_.handle(call);
    res.status = a.status;
    for (auto& [k, v] : a.headers) res.set_header(k, v);
    res.set_content(a.body, "application/json");
  };
  s.Get(".*", serve);
  s.Post(".*", serve);
  s.Put(".*", serve);
  s.Patch(".*", serve);
  s.Delete(".*", serve);
  s.Options(".*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type");
    res.set_header("Access-Control-Max-Age", "86400");
  });
  // The library's own refusals (a bad request line, a method it has no handler for, a body over the limit)
  // get the protocol's body too.
  s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.content_provider_) return httplib::Server::HandlerResponse::Unhandled;
    if (res.status >= 500) {
      const Answer a = internal_error();
      res.set_content(a.body, "application/json");
    } else {
      refuse(res, res.status,
             res.status == 413   ? "bodies are at most 16 KiB"
             : res.status == 404 ? "no such call"
                                 : "malformed request");
    }
    return httplib::Server::HandlerResponse::Handled;
  }));
  s.set_exception_handler([](const httplib::Request&, httplib::Response& res, const std::exception_ptr&) {
    const Answer a = internal_error();
    res.status = a.status;
    res.set_content(a.body, "application/json");
  });
}

HttpServer::~HttpServer() = default;

int HttpServer::bind() {
  if (options_.port == 0) return server_->bind_to_any_port(options_.host);
  return server_->bind_to_port(options_.host, options_.port) ? options_.port : -1;
}

bool HttpServer::run() { return server_->listen_after_bind(); }

void HttpServer::stop() { server_->stop(); }

}  // namespace pfs
