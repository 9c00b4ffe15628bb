// Pictures a front end has decoded already (the browser decodes on threads of its own while the code
// downloads, and cheaper than the wasm would): premultiplied, written straight into the bound texture. Each
// is taken once; a picture it does not have is read from its file as before.
#pragma once
#include <string>

namespace eng::gl {

class DecodedImages {
 public:
  virtual ~DecodedImages() = default;
  // The size of the decoded picture of a content file; false when there is none.
  virtual bool size(const std::string& file, int& w, int& h) = 0;
  // Writes it into level 0 of the bound 2D texture at x, y, and lets it go.
  virtual bool write(const std::string& file, int x, int y) = 0;
  // Makes level 0 of the bound 2D texture from it, at its own size, and lets it go.
  virtual bool make(const std::string& file) = 0;
};

}  // namespace eng::gl
