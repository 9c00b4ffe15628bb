// The one list of statics: changing every one of them and starting a new app finds each at its start value,
// and every static the game's headers declare is on the list.
#include <fstream>
#include <regex>
#include <set>

#include "harness.h"
#include "ui/statics.h"

namespace {

// What a static is made of, for a test: a way to copy it, to change it, and to compare two of its values.
template <class T>
struct Ops {
  // A plain value is its own record: the copy stands apart from the static, so later changes to
  // the static leave it alone. For a raw pointer this keeps and compares the address only.
  static T copy(const T& v) { return v; }
  static bool same(const T& a, const T& b) { return a == b; }
};
// Shared arrays are copied and compared by content. By address, an equal array that a new app
// allocates would count as a change.
template <class T>
struct Ops<std::shared_ptr<T>> {
  static std::shared_ptr<T> copy(const std::shared_ptr<T>& v) { return v ? std::make_shared<T>(*v) : nullptr; }
  // Null equals only null, so an array that was unset and comes back empty is reported as
  // different.
  static bool same(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
    return (!a && !b) || (a && b && *a == *b);
  }
};
// std::function has no equality between two functions, so a list of callbacks is recorded by its
// length. Appending even an empty function takes it from n to n + 1, which is enough to show.
template <class F>
struct Ops<std::vector<std::function<F>>> {
  static std::size_t copy(const std::vector<std::function<F>>& v) { return v.size(); }
  static bool same(std::size_t n, const std::vector<std::function<F>>& v) { return n == v.size(); }
};
// A single callback is recorded as set or not set. Replacing one set callback with another
// therefore counts as no change.
template <class F>
struct Ops<std::function<F>> {
  static bool copy(const std::function<F>& v) { return static_cast<bool>(v); }
  static bool same(bool set, const std::function<F>& f) { return set == static_cast<bool>(f); }
};

// The set_hooks overloads turn a struct of callbacks into a list of flags that can be compared
// with ==. A callback missing from its list here would be neither recorded nor checked.
std::vector<bool> set_hooks(const GCtr::Screens& s) {
  return {bool(s.completed), bool(s.revive), bool(s.settings), bool(s.paused), bool(s.video_outcome)};
}
std::vector<bool> set_hooks(const FScript::Hooks& h) {
  return {bool(h.notice),        bool(h.ad_requested), bool(h.level_break), bool(h.load_plugin), bool(h.video_client),
          bool(h.request_video), bool(h.show_video),   bool(h.show_review), bool(h.login)};
}

std::vector<bool> set_hooks(const NC::Hooks& h) { return {bool(h.profile_loaded)}; }
std::vector<bool> set_hooks(const playFabCtr::Hooks& h) {
  return {bool(h.show_entry), bool(h.show_name), bool(h.online)};
}
std::vector<bool> set_hooks(const AccountCtr::Hooks& h) { return {bool(h.show_rank), bool(h.progress_taken)}; }

// Gives a static of any listed type a different value. The branch is chosen at compile time, and a
// type with no branch of its own falls to the last one, which needs push_back and value_type.
template <class T>
void change(T& v) {
  // bool has to come before the integral branch, since it is an integral type too: true + 7 cast
  // back to bool is still true, so a set flag would not change.
  if constexpr (std::is_same_v<T, bool>) v = !v;
  else if constexpr (std::is_integral_v<T> || std::is_floating_point_v<T>) v = static_cast<T>(v + 7);
  else if constexpr (std::is_enum_v<T>) v = static_cast<T>(static_cast<int>(v) + 3);
  else if constexpr (std::is_pointer_v<T>) v = reinterpret_cast<T>(std::uintptr_t{64});  // never followed
  else if constexpr (std::is_same_v<T, std::string>) v += "changed";
  else if constexpr (std::is_same_v<T, std::optional<std::string>>)
    v = v ? std::nullopt : std::optional<std::string>("x");
  else if constexpr (std::is_same_v<T, std::optional<int>>) v = v ? std::nullopt : std::optional<int>(3);
  else if constexpr (std::is_same_v<T, board::Board>) v = board::Board(3, 2);
  else if constexpr (std::is_same_v<T, std::array<eng::Vec2, 4>>) v[2] = {4, 5};
  else if constexpr (std::is_same_v<T, GCtr::Screens>)
    v.completed = v.revive = v.settings = [](bool) {}, v.paused = [] { return true; },
    v.video_outcome = [](int, bool) {};
  else if constexpr (std::is_same_v<T, FScript::Hooks>) {
    v.notice = v.level_break = v.show_video = [](int) {};
    v.ad_requested = v.request_video = v.show_review = v.login = [] {};
    v.load_plugin = [](const std::string&) {};
    v.video_client = [] { return static_cast<eng::RewardedVideo*>(nullptr); };
  } else if constexpr (std::is_same_v<T, NC::Hooks>) {
    v.profile_loaded = [] {};
  } else if constexpr (std::is_same_v<T, playFabCtr::Hooks>) {
    v.show_entry = [](const eng::LeaderboardEntry&, int, bool) {};
    v.show_name = v.online = [] {};
  } else if constexpr (std::is_same_v<T, AccountCtr::Hooks>) {
    v.show_rank = [](int) {};
    v.progress_taken = [] {};
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) v.emplace("changed", "changed");
  else if constexpr (std::is_same_v<T, std::function<bool(BoardInPlay&)>>) v = [](BoardInPlay&) { return true; };
  else if constexpr (std::is_same_v<T, IntArray>) v = make_int_array({1, 2});
  else if constexpr (std::is_same_v<T, BoolArray>) v = std::make_shared<std::vector<bool>>(3, true);
  else v.push_back(typename T::value_type{});  // the lists
}

// Records each static's value, then checks them against it.
struct Snapshot {
  // The three lists run in parallel: index i means the same static in each, because take() appends
  // to them together.
  std::vector<std::string> names;
  // Each closure holds a reference to the static and, by value, what it was when recorded. The
  // statics outlive the app, so a closure stays usable after the app that was recorded is gone.
  std::vector<std::function<bool()>> unchanged;
  std::vector<std::function<void()>> changers;

  template <class T>
  void take(const char* name, T& field) {
    names.push_back(name);
    changers.push_back([&field] { change(field); });
    // The hook structs hold std::functions, which Ops could not compare with ==, so they are
    // recorded through set_hooks instead.
    if constexpr (std::is_same_v<T, GCtr::Screens> || std::is_same_v<T, FScript::Hooks> ||
                  std::is_same_v<T, NC::Hooks> || std::is_same_v<T, playFabCtr::Hooks> ||
                  std::is_same_v<T, AccountCtr::Hooks>) {
      unchanged.push_back([&field, was = set_hooks(field)] { return set_hooks(field) == was; });
    } else {
      unchanged.push_back([&field, was = Ops<T>::copy(field)] { return Ops<T>::same(was, field); });
    }
  }
  // The three calls below let a Snapshot be handed to statics::visit. The third argument here is
  // ignored: the record comes from the live field.
  template <class T, class D>
  void operator()(const char* name, T& field, const D&) {
    take(name, field);
  }
  template <class T>
  void store(const char* name, T& field) {
    take(name, field);
  }
  // Adds no entry, as there is no field to record or change.
  template <class F>
  void reset_store(const char*, F) {}
};

// Records the statics of a newly built app, disturbs them, builds a second app the same way and
// compares. Neither of the two compared apps is launched, so the values checked are those that
// construction leaves.
TEST(Statics, EveryOneIsBackAtItsStartValueInANewApp) {
  Snapshot start;
  {
    eng::headless::Options o;
    test::TempDir data;
    o.data_dir = data.str();
    eng::headless::HeadlessPlatform p(o, pairfall_shipped_assets());
    pairfall::GameApp app(p.platform(), 1080, 1920);
    pairfall::statics::visit(start);
  }
  // Guards against a list that came out short or empty, for which the loops below would pass
  // without checking much.
  ASSERT_GE(start.names.size(), 70u);
  // A run that sets plenty of them, and then every one changed by hand.
  {
    test::Game t;
    t.play();
    t.tap(0, 0);
    t.advance(1);
  }
  // Example: a flag recorded as false was turned true by the run. The first change makes it false,
  // equal to its record, so a second change makes it true again. Without this the final check
  // could pass on a value that was not reset.
  for (std::size_t i = 0; i < start.names.size(); ++i) {
    start.changers[i]();
    if (start.unchanged[i]()) start.changers[i]();  // a flag the run had already flipped
    ASSERT_FALSE(start.unchanged[i]()) << start.names[i] << " did not change";
  }

  // A data folder of its own, as the first app had, so both apps are built from the same
  // conditions and no file of the run in between is found.
  eng::headless::Options o;
  test::TempDir data;
  o.data_dir = data.str();
  eng::headless::HeadlessPlatform p(o, pairfall_shipped_assets());
  pairfall::GameApp app(p.platform(), 1080, 1920);
  for (std::size_t i = 0; i < start.names.size(); ++i) EXPECT_TRUE(start.unchanged[i]()) << start.names[i];
}

// The static data members the game's headers declare, as Class::name.
std::set<std::string> declared_statics() {
  std::set<std::string> out;
  // Matches only at the start of a line and only without a semicolon, which passes over forward
  // declarations and indented nested types.
  const std::regex klass(R"(^(?:class|struct)\s+(\w+)[^;]*$)");
  // Group 1 is the type and group 2 the name: "  static inline int LEVEL{0};" gives "int" and
  // "LEVEL". Parentheses are not allowed before the name, which keeps static methods out.
  const std::regex member(R"(^\s+static\s+(?:inline\s+)?([^();]*?)\s*\b(\w+)\s*(?:\{[^}]*\})?\s*;)");
  for (const char* folder : {"core", "state", "rules", "ui"}) {
    for (auto& e : std::filesystem::directory_iterator(std::string(PAIRFALL_SOURCE_DIR) + "/" + folder)) {
      if (e.path().extension() != ".h") continue;
      std::ifstream in(e.path());
      std::string line, current;
      std::smatch m;
      while (std::getline(in, line)) {
        // The class name holds until the next class line at the margin, so statics inside an
        // indented nested type are filed under the outer class.
        if (std::regex_search(line, m, klass)) current = m[1];
        if (!std::regex_search(line, m, member)) continue;
        const std::string type = m[1];
        // Constants have no start value to go back to, so they need no place on the list.
        if (type.find("constexpr") != std::string::npos || type.rfind("const ", 0) == 0) continue;
        // The same "Class::name" spelling has to be used in ui/statics.h, as the names are
        // compared as text.
        out.insert(current + "::" + std::string(m[2]));
      }
    }
  }
  return out;
}

// Checks one direction only: a declared static missing from the list fails, while a listed name
// that the scan does not find is not reported.
TEST(Statics, TheListHoldsEveryStaticTheHeadersDeclare) {
  Snapshot listed;
  pairfall::statics::visit(listed);
  const std::set<std::string> on_list(listed.names.begin(), listed.names.end());
  const std::set<std::string> declared = declared_statics();
  ASSERT_GE(declared.size(), 60u);  // the scan itself works
  for (const std::string& name : declared) EXPECT_TRUE(on_list.count(name)) << name << " is not in ui/statics.h";
}

}  // namespace
