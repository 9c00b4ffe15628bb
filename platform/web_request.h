// A web request that downloads text. Replies are handed to the main loop at the start of a frame.
#pragma once
#include <functional>
#include <string>

namespace eng {

class WebRequest {
 public:
  virtual ~WebRequest() = default;
  // done(error, body): error is empty on success.
  virtual void get(const std::string& url, std::function<void(std::string error, std::string body)> done) = 0;
  // Delivers replies that have arrived.
  virtual void pump() {}
};

}  // namespace eng
