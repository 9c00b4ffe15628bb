// The JSON reader and writer the backend client and the reminder file rely on.
#include "platform/json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using eng::json::Value;

TEST(Json, ReadsWhatTheProtocolSends) {
  const auto v = Value::parse(
      R"( {"entries": [{"position": 0, "account_id": "A1", "display_name": "Ann", "value": -2147483648}],
          "ok": true, "none": null, "ratio": 2.5e1} )");
  ASSERT_TRUE(v && v->is_object());
  const Value* entries = v->find("entries");
  ASSERT_TRUE(entries && entries->is_array());
  ASSERT_EQ(entries->items().size(), 1u);
  const Value& e = entries->items()[0];
  EXPECT_EQ(e.string_at("display_name"), "Ann");
  // The bounds are inclusive: the lowest 32-bit value is accepted with itself as the lower limit.
  EXPECT_EQ(e.find("value")->as_integer(INT32_MIN, INT32_MAX), INT32_MIN);
  EXPECT_TRUE(v->find("ok")->as_bool());
  EXPECT_TRUE(v->find("none")->is_null());
  EXPECT_DOUBLE_EQ(v->find("ratio")->as_number(), 25.0);
  // A missing key gives a null pointer, while a key whose value is null gives a Value that
  // is_null().
  EXPECT_EQ(v->find("missing"), nullptr);
  EXPECT_EQ(v->string_at("ok", "fallback"), "fallback");  // not a string
}

TEST(Json, RefusesWhatIsNotJson) {
  // The list goes from broken structure through number forms JSON lacks, a number too large for a
  // double (1e999), misspelt words and text after the value, to bad strings. Those include a raw
  // tab, surrogates without their partner, and bytes that are not valid UTF-8, such as the
  // overlong C0 AF or a sequence cut short.
  for (const char* text : {"",
                           " ",
                           "{",
                           "}",
                           "[1,]",
                           "{\"a\":1,}",
                           "{\"a\" 1}",
                           "{a:1}",
                           "'a'",
                           "01",
                           "1.",
                           ".5",
                           "-",
                           "1e",
                           "+1",
                           "0x10",
                           "NaN",
                           "Infinity",
                           "1e999",
                           "tru",
                           "nulll",
                           "[1] [2]",
                           "\"a",
                           "\"\\x\"",
                           "\"\\u12\"",
                           "\"tab\there\"",
                           "\"\\ud800\"",
                           "\"\\udc00\"",
                           "\"\\ud800\\u0041\"",
                           "\"\xC0\xAF\"",
                           "\"\xED\xA0\x80\"",
                           "\"\xE2\x82\"",
                           "\"\xFF\""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Value::parse(text).has_value());
  }
}

TEST(Json, NestingDeeperThanTheLimitIsRefusedNotRecursedInto) {
  auto nested = [](int depth) {
    // A depth of 3 gives "[[[]]]", which is valid JSON, so only the depth can be the reason for a
    // refusal.
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(Value::parse(nested(60)).has_value());
  EXPECT_FALSE(Value::parse(nested(100)).has_value());
  // Deep enough to exhaust the stack if the parser went down first and checked afterwards.
  EXPECT_FALSE(Value::parse(nested(100000)).has_value());
}

TEST(Json, StringsSurviveTheRoundTrip) {
  // Quotes, backslashes, control characters, a line break (a forged line in a log would start there), and
  // text outside the BMP, written out and read back.
  for (const std::string& s :
       {std::string("plain"), std::string("q\"b\\s/"), std::string("line\nbreak\r\t"), std::string("\x01\x1f", 2),
        std::string("caf\xC3\xA9 \xF0\x9F\x98\x80"), std::string("nul\0in", 6)}) {
    SCOPED_TRACE(s);
    Value o = Value::object();
    o.set("k", s);
    const std::string text = o.dump();
    // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be
    // negative and fail the comparison.
    for (char c : text) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a raw control character in " << text;
    const auto back = Value::parse(text);
    ASSERT_TRUE(back);
    // The comparison covers the length too, so "nul\0in" has to come back with all 6 bytes and not
    // end at the zero.
    EXPECT_EQ(back->string_at("k"), s);
  }
  // The escapes d83d and de00 are two halves of one character, U+1F600, and must be joined into a
  // single four-byte sequence.
  EXPECT_EQ(Value::parse(R"("\u00e9\ud83d\ude00")")->as_string(), "\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(Json, NumbersAreWrittenAsTheProtocolReadsThem) {
  Value o = Value::object();
  o.set("int", 2147483647);
  o.set("neg", -7);
  o.set("time", static_cast<std::int64_t>(4102444800));  // past 2^31: a fire time in 2100
  o.set("half", 0.5);
  o.set("flag", false);
  o.set("null", nullptr);
  o.set("int", 3);  // set replaces
  // Keys come out in the order they were first set: "int" keeps its first place although its value
  // was replaced last. Whole numbers are written in full, without a fraction or an exponent.
  EXPECT_EQ(o.dump(), R"({"int":3,"neg":-7,"time":4102444800,"half":0.5,"flag":false,"null":null})");
  const auto back = Value::parse(o.dump());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->find("time")->as_integer(0, INT64_MAX / 2), 4102444800);
  // A fraction or a value out of range is not an integer of that range.
  EXPECT_FALSE(back->find("half")->as_integer(-10, 10));
  // 2^31 is one more than INT32_MAX, the nearest whole number that must be refused.
  EXPECT_FALSE(Value(2147483648.0).as_integer(INT32_MIN, INT32_MAX));
}

TEST(Json, DuplicateKeysReadAsTheLast) {
  const auto v = Value::parse(R"({"ticket":"old","ticket":"new"})");
  ASSERT_TRUE(v);
  // The same key twice is not an error, and a lookup gives the later value.
  EXPECT_EQ(v->string_at("ticket"), "new");
}

}  // namespace
