// The one reset of the game's statics.
#include "ui/statics.h"

#include "state/config.h"

namespace pairfall::statics {

namespace {
struct Reset {
  bool with_store;
  template <class T, class D>
  void operator()(const char*, T& field, D start) const {
    field = std::move(start);
  }
  template <class F>
  void reset_store(const char*, F fn) const {
    if (with_store) fn();
  }
  template <class T>
  void store(const char*, T&) const {}
};
}  // namespace

void reset(bool store) {
  Reset r{store};
  visit(r);
}

}  // namespace pairfall::statics
