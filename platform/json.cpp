// The JSON reader and writer.
#include "platform/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace eng::json {

// Reads JSON text into a tree of Value nodes and writes such a tree back as compact text. Reading
// runs through Reader, whose functions share one cursor and pass false up the call chain at the
// first fault, so a half-built tree is not handed out. Writing recurses over the tree and appends
// to a single string. Lookups on a Value answer with null, nullopt or a fallback when the kind or
// the name does not fit.
std::optional<std::int64_t> Value::as_integer(std::int64_t lo, std::int64_t hi) const {
  if (!is_number() || !std::isfinite(number_) || std::floor(number_) != number_) return std::nullopt;
  if (number_ < static_cast<double>(lo) || number_ > static_cast<double>(hi)) return std::nullopt;
  return static_cast<std::int64_t>(number_);
}

// Searches from the back, so after reading {"a":1,"a":2} the answer for "a" is 2. A value that is
// not an object has no members and gives null. The pointer leads into members_, so adding a member
// later may invalidate it.
const Value* Value::find(std::string_view key) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

std::string Value::string_at(std::string_view key, const std::string& fallback) const {
  const Value* v = find(key);
  return v && v->is_string() ? v->string_ : fallback;
}

// The reference points into items_, so the next push may invalidate it; finish with one child
// before adding another.
Value& Value::push(Value v) {
  items_.push_back(std::move(v));
  return items_.back();
}

Value& Value::set(std::string key, Value v) {
  for (auto& m : members_)
    if (m.first == key) return m.second = std::move(v);
  members_.emplace_back(std::move(key), std::move(v));
  return members_.back().second;
}

namespace {

void quote_to(std::string& out, std::string_view s) {
  out += '"';
  for (const char ch : s) {
    // Unsigned, because where char is signed a UTF-8 byte such as 0xC3 would be negative and pass
    // the c < 0x20 test below. Bytes from 0x80 up are copied unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

void number_to(std::string& out, double n) {
  char buf[32];
  // JSON has no infinities or NaN; a whole number prints without a fraction or an exponent.
  if (!std::isfinite(n)) {
    out += "null";
    return;
  }
  // Below 2^53 a double holds each whole number exactly and the cast to long long cannot overflow:
  // 3.0 is written as 3.
  if (std::floor(n) == n && std::fabs(n) < 9007199254740992.0) {
    std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
  } else {
    // Seventeen significant digits are enough to read the same double back; 0.1 comes out as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", n);
  }
  out += buf;
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  quote_to(out, text);
  return out;
}

// Appends to out without clearing it, which lets nested values share one buffer instead of joining
// temporary strings.
void Value::dump_to(std::string& out) const {
  switch (type_) {
    case Type::Null: out += "null"; break;
    case Type::Bool: out += bool_ ? "true" : "false"; break;
    case Type::Number: number_to(out, number_); break;
    case Type::String: quote_to(out, string_); break;
    case Type::Array:
      out += '[';
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ',';
        items_[i].dump_to(out);
      }
      out += ']';
      break;
    case Type::Object:
      out += '{';
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i) out += ',';
        quote_to(out, members_[i].first);
        out += ':';
        members_[i].second.dump_to(out);
      }
      out += '}';
      break;
  }
}

std::string Value::dump() const {
  std::string out;
  dump_to(out);
  return out;
}

// A recursive-descent reader over the whole text; any fault ends it with nothing.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<Value> document() {
    Value v;
    skip_space();
    if (!value(v, 0)) return std::nullopt;
    skip_space();
    // Anything left after the first value fails the whole text, so "1 2" is refused rather than
    // read as 1.
    if (i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  // The outermost value has depth 0 and one at depth 65 is refused. This bounds the recursion, and
  // with it the stack that hostile or broken input can use.
  static constexpr int kMaxDepth = 64;

  bool at_end() const { return i_ >= s_.size(); }
  // The '\0' at the end of the text matches no case in value, so empty or cut input falls through
  // to number, which fails for want of a digit.
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  void skip_space() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }

  bool value(Value& v, int depth) {
    if (depth > kMaxDepth) return false;
    switch (peek()) {
      // Leaves v untouched, which is right because callers pass a freshly made Value, already
      // null.
      case 'n': return literal("null");
      case 't': v = Value(true); return literal("true");
      case 'f': v = Value(false); return literal("false");
      case '"': v = Value(Value::Type::String); return string(v.string_);
      case '[': return array(v, depth);
      case '{': return object(v, depth);
      default: return number(v);
    }
  }

  bool array(Value& v, int depth) {
    v = Value(Value::Type::Array);
    ++i_;
    skip_space();
    // The empty array is settled before the loop, so inside it a value must follow each comma and
    // "[1,]" fails.
    if (peek() == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      Value item;
      skip_space();
      if (!value(item, depth + 1)) return false;
      v.items_.push_back(std::move(item));
      skip_space();
      const char c = peek();
      // At the end of the text this steps one past it, but c is then '\0', both tests below fail
      // and the cursor is not used again.
      ++i_;
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  bool object(Value& v, int depth) {
    v = Value(Value::Type::Object);
    ++i_;
    skip_space();
    if (peek() == '}') {
      ++i_;
      return true;
    }
    for (;;) {
      std::string key;
      Value item;
      skip_space();
      // The quote is checked first because string() skips one byte without looking at it.
      if (peek() != '"' || !string(key)) return false;
      skip_space();
      if (peek() != ':') return false;
      ++i_;
      skip_space();
      if (!value(item, depth + 1)) return false;
      // Duplicate names are kept as separate members; find settles which one counts.
      v.members_.emplace_back(std::move(key), std::move(item));
      skip_space();
      const char c = peek();
      ++i_;
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  bool number(Value& v) {
    const std::size_t start = i_;
    if (peek() == '-') ++i_;
    auto digits = [&] {
      const std::size_t from = i_;
      while (!at_end() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ > from;
    };
    // A leading zero stands alone: "01" reads as 0, and the caller then fails on the leftover 1.
    if (peek() == '0') {
      ++i_;
    } else if (!digits()) {
      return false;
    }
    if (peek() == '.') {
      ++i_;
      if (!digits()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++i_;
      if (peek() == '+' || peek() == '-') ++i_;
      if (!digits()) return false;
    }
    // The text is checked against JSON's grammar above, so strtod reads exactly it (the C locale's point).
    const std::string text(s_.substr(start, i_ - start));
    const double n = std::strtod(text.c_str(), nullptr);
    // Well-formed text can still overflow: 1e999 becomes infinity and is refused.
    if (!std::isfinite(n)) return false;
    v = Value(n);
    return true;
  }

  bool hex4(std::uint32_t& out) {
    // Callers keep i_ within the text, so this unsigned subtraction cannot wrap.
    if (s_.size() - i_ < 4) return false;
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      out <<= 4;
      if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
    }
    return true;
  }

  // Encodes one code point, which the caller has already cleared of surrogates. U+20AC takes the
  // three-byte branch and gives E2 82 AC.
  static void utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // One UTF-8 sequence copied through; overlong forms, surrogates and cut sequences are refused.
  bool raw_utf8(std::string& out) {
    const auto b0 = static_cast<unsigned char>(s_[i_]);
    int more = 0;
    std::uint32_t cp = 0, min = 0;
    // Each branch sets the count of following bytes, the payload bits of the first byte and the
    // smallest code point that length may carry. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    if (b0 >= 0xC2 && b0 <= 0xDF) more = 1, cp = b0 & 0x1Fu, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF) more = 2, cp = b0 & 0x0Fu, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4) more = 3, cp = b0 & 0x07u, min = 0x10000;
    else return false;
    // The first byte is included in what remains, hence <=: with more at 2, three bytes must be
    // left.
    if (s_.size() - i_ <= static_cast<std::size_t>(more)) return false;
    for (int k = 1; k <= more; ++k) {
      const auto b = static_cast<unsigned char>(s_[i_ + static_cast<std::size_t>(k)]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3Fu);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.append(s_.substr(i_, static_cast<std::size_t>(more) + 1));
    i_ += static_cast<std::size_t>(more) + 1;
    return true;
  }

  bool string(std::string& out) {
    ++i_;  // the opening quote
    for (;;) {
      if (at_end()) return false;
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      // Raw control bytes are not allowed inside a JSON string; a line break has to arrive as \n.
      if (c < 0x20) return false;
      if (c >= 0x80) {
        if (!raw_utf8(out)) return false;
        continue;
      }
      ++i_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_end()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate must be followed by its low half.
            std::uint32_t low = 0;
            if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          utf8(out, cp);
          break;
        }
        default: return false;
      }
    }
  }

  // A view, not a copy: the text must outlive the Reader, which parse ensures by using it as a
  // temporary.
  std::string_view s_;
  std::size_t i_ = 0;
};

std::optional<Value> Value::parse(std::string_view text) { return Reader(text).document(); }

}  // namespace eng::json
