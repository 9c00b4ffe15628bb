// A small JSON value with a strict reader and a writer, for the backend client's bodies and the files the
// front ends keep (reminders). No exceptions: a text that is not JSON reads as nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng::json {

class Value {
 public:
  enum class Type { Null, Bool, Number, String, Array, Object };
  using Member = std::pair<std::string, Value>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : type_(Type::Bool), bool_(b) {}
  Value(int n) : type_(Type::Number), number_(n) {}
  Value(std::int64_t n) : type_(Type::Number), number_(static_cast<double>(n)) {}
  Value(double n) : type_(Type::Number), number_(n) {}
  Value(const char* s) : type_(Type::String), string_(s) {}
  Value(std::string s) : type_(Type::String), string_(std::move(s)) {}
  static Value array() { return Value(Type::Array); }
  static Value object() { return Value(Type::Object); }

  Type type() const { return type_; }
  bool is_null() const { return type_ == Type::Null; }
  bool is_bool() const { return type_ == Type::Bool; }
  bool is_number() const { return type_ == Type::Number; }
  bool is_string() const { return type_ == Type::String; }
  bool is_array() const { return type_ == Type::Array; }
  bool is_object() const { return type_ == Type::Object; }

  bool as_bool(bool fallback = false) const { return is_bool() ? bool_ : fallback; }
  double as_number(double fallback = 0) const { return is_number() ? number_ : fallback; }
  // The number when it is a whole number inside [lo, hi]; else nothing.
  std::optional<std::int64_t> as_integer(std::int64_t lo, std::int64_t hi) const;
  const std::string& as_string() const { return string_; }  // empty unless a string
  const std::vector<Value>& items() const { return items_; }
  const std::vector<Member>& members() const { return members_; }

  // An object's member of that name (the last one, as most readers take duplicates), or null.
  const Value* find(std::string_view key) const;
  // A string member's text, or fallback when it is missing or not a string.
  std::string string_at(std::string_view key, const std::string& fallback = "") const;

  // Builders; set replaces a member of the same name.
  Value& push(Value v);
  Value& set(std::string key, Value v);

  // Compact text, keys in insertion order, strings as UTF-8 with only the required escapes.
  std::string dump() const;
  void dump_to(std::string& out) const;

  // A whole text as one value (whitespace around it allowed); nothing for anything else, for nesting
  // deeper than 64, or for text that is not UTF-8.
  static std::optional<Value> parse(std::string_view text);

 private:
  explicit Value(Type t) : type_(t) {}
  Type type_ = Type::Null;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<Value> items_;
  std::vector<Member> members_;
  friend class Reader;
};

// A JSON string literal of text, quotes included.
std::string quote(std::string_view text);

}  // namespace eng::json
