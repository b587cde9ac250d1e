/*
 * Checks the value rules that templates rely on: how program data and JSON become a Value, and how
 * values then turn into text, numbers and truth, compare, give up members and combine under
 * operators. Most tests are tables of inputs with the expected result, and many compare through
 * jString, so a change in the text form can fail tests of other operations too. Where the text
 * could hide a difference, the kind is checked as well.
 */
#include "program/templates/jinja_value.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace corvane::templates {
namespace {

Value S(const char* s) { return Value::string(s); }
Value I(std::int64_t i) { return Value::integer(i); }
// Keeps a whole number as a float, unlike jValue, which turns 3.0 into an integer; the tables need
// this to tell 3.0 from 3.
Value F(double d) { return Value::number(d); }
Value B(bool b) { return Value::boolean(b); }
Value L(List items) { return Value::list(std::move(items)); }
Value M(Map members) { return Value::map(std::move(members)); }
// NaN is unequal to itself, so tests check its kind, its text or std::isnan instead of comparing
// values.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(JValue, NumbersFromTheProgram) {
  EXPECT_EQ(jValue(3.0).kind(), Value::Kind::Int);  // a whole double becomes an integer
  EXPECT_EQ(jString(jValue(3.0)), "3");
  EXPECT_EQ(jString(jValue(3.0f)), "3.0");             // a 32-bit float keeps its kind
  EXPECT_EQ(jValue(1e15).kind(), Value::Kind::Float);  // 1e15 and above stay floats
  EXPECT_EQ(jString(jValue(1e15)), "1000000000000000");
  // The largest whole number below the 1e15 limit, so it still becomes an integer.
  EXPECT_EQ(jValue(999999999999999.0).kind(), Value::Kind::Int);
  EXPECT_EQ(jValue(2.5).kind(), Value::Kind::Float);
  EXPECT_EQ(jValue(kNaN).kind(), Value::Kind::Float);
  // Unsigned 2^63 has only the top bit set, which read as a signed 64-bit number is the minimum.
  EXPECT_EQ(jValue(std::uint64_t{1} << 63).asInt(), std::numeric_limits<std::int64_t>::min());  // bits kept
  EXPECT_EQ(jValue(std::uint8_t{200}).asInt(), 200);
  EXPECT_EQ(jString(jValue(std::vector<std::string>{"a", "b"})), "[\"a\",\"b\"]");
}

// A record with a renamed field, a whole number, a float and a list that is left out when empty,
// so one sample covers each of these conversions.
struct Sample {
  std::string Name;
  std::int64_t FirstSeen = 0;
  double Money = 0;
  std::vector<int> Ids;
  // The names given here become the map's keys, but their order does not carry over: name is
  // listed first, yet the text puts first_seen and money before it because keys come out sorted.
  static constexpr auto jsonFields() {
    return std::tuple{field("name", &Sample::Name), field("first_seen", &Sample::FirstSeen),
                      field("money", &Sample::Money), field("ids", &Sample::Ids, Omit::Empty)};
  }
};

TEST(JValue, RecordsBecomeTheMapOfTheirJson) {
  Value v = jValue(Sample{"Ann", 1700000000, 12.5, {}});
  EXPECT_EQ(jString(v), R"({"first_seen":1700000000,"money":12.5,"name":"Ann"})");  // empty ids left out
  // The stored key is first_seen; the lookup finds it because it ignores case and underscores when
  // no exact key matches.
  EXPECT_EQ(jGet(v, "firstSeen").asInt(), 1700000000);
  EXPECT_EQ(jString(jValue(std::vector<Sample>{{"B", 1, 0.5, {7}}})),
            R"([{"first_seen":1,"ids":[7],"money":0.5,"name":"B"}])");
}

TEST(JValue, JsonValuesAndFixNumbers) {
  // The big number is 2^64 - 1, with all 64 bits set: jValue keeps the bits and gives -1, while
  // fixNumbers turns it into a float.
  Json j = Json::parse(R"({"b": [1, 2.5, 3.0, null, "x"], "a": {"Deep": true}, "big": 18446744073709551615})");
  Value v = jValue(j);
  EXPECT_EQ(jString(v), R"({"a":{"Deep":true},"b":[1,2.5,3,null,"x"],"big":-1})");
  EXPECT_EQ(jGet(v, "b").asList()[2].kind(), Value::Kind::Int);  // whole float, program rule
  // Reads the same JSON by the other number rule, in which the written form decides: 1 is an
  // integer, but 3.0 stays a float.
  Value read = fixNumbers(j);
  EXPECT_EQ(jGet(read, "b").asList()[2].kind(), Value::Kind::Float);  // "3.0" is not integer text
  EXPECT_EQ(jGet(read, "big").kind(), Value::Kind::Float);            // out of 64-bit range
  EXPECT_EQ(jGet(read, "b").asList()[0].kind(), Value::Kind::Int);
}

// A float prints differently alone and inside a list: 3.0 becomes 3, and 0.0000001 becomes 1e-7.
// NaN has no JSON form, so a list holding it gives empty text. A map prints as its __str__ member
// only when that member is a string.
TEST(JString, Table) {
  struct Case {
    Value v;
    const char* want;
  } cases[] = {
      {Value(), ""},
      {B(true), "true"},
      {B(false), "false"},
      {I(-42), "-42"},
      {F(3.0), "3.0"},
      {F(-0.0), "-0.0"},
      {F(0.1), "0.1"},
      {F(1e20), "100000000000000000000"},
      {F(1e15), "1000000000000000"},
      {F(1e-7), "0.0000001"},
      {F(kNaN), "NaN"},
      {F(kInf), "+Inf"},
      {F(-kInf), "-Inf"},
      {L({S("a"), S("b")}), "[\"a\",\"b\"]"},
      {L({S("<x>&")}), "[\"\\u003cx\\u003e\\u0026\"]"},
      {L({F(1e21), F(1e-7), F(2.5), F(3.0)}), "[1e+21,1e-7,2.5,3]"},
      {L({F(kNaN)}), ""},
      {M({{"b", I(1)}, {"a", S("q\"\n")}}), "{\"a\":\"q\\\"\\n\",\"b\":1}"},
      {M({{"__str__", S("Ann")}, {"x", I(1)}}), "Ann"},
      {M({{"__str__", I(5)}}), "{\"__str__\":5}"},
      {L({}), "[]"},
      {M({}), "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(jString(c.v), c.want) << c.want;
}

// Spaces around a number are ignored, but the rest must be a number in full: "1x" gives 0, not 1.
// Text beyond the range of a double gives infinity.
TEST(JFloat, Table) {
  struct Case {
    Value v;
    double want;
  } cases[] = {
      {Value(), 0},      {B(true), 1},       {B(false), 0},      {I(7), 7},      {F(2.5), 2.5},
      {S(" 2.5 "), 2.5}, {S("-3"), -3},      {S("+4e2"), 400},   {S("abc"), 0},  {S("1x"), 0},
      {S(""), 0},        {S("1e999"), kInf}, {S("-Inf"), -kInf}, {L({I(1)}), 0}, {S(".5"), 0.5},
  };
  for (const auto& c : cases) EXPECT_EQ(jFloat(c.v), c.want) << jString(c.v);
  EXPECT_TRUE(std::isnan(jFloat(S("NaN"))));
}

// Among non-empty strings only the exact text "false" counts as false; "False", " false" and "0"
// are true. A container is true once it holds anything, even none.
TEST(JTruthy, Table) {
  struct Case {
    Value v;
    bool want;
  } cases[] = {
      {Value(), false},
      {B(false), false},
      {I(0), false},
      {F(0.0), false},
      {S(""), false},
      {S("false"), false},
      {L({}), false},
      {M({}), false},
      {B(true), true},
      {I(-1), true},
      {F(kNaN), true},
      {S("False"), true},
      {S("0"), true},
      {S(" false"), true},
      {S("no"), true},
      {L({Value()}), true},
      {M({{"a", Value()}}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(jTruthy(c.v), c.want) << jString(c.v);
}

// A number and a string compare by text, so 1.0 equals "1.0" but not "1". Within lists a string
// stays distinct from a number, while 1 and 1.0 match. The large integer is 2^53 + 1, which rounds
// to 2^53 as a double and so equals it.
TEST(JEqual, Table) {
  struct Case {
    Value a, b;
    bool want;
  } cases[] = {
      {Value(), Value(), true},
      {Value(), S(""), true},
      {S(""), Value(), true},
      {Value(), I(0), false},
      {I(0), Value(), false},
      {I(1), S("1"), true},
      {S("1"), I(1), true},
      {I(1), F(1.0), true},
      {F(1.0), S("1"), false},
      {F(1.0), S("1.0"), true},
      {F(kNaN), F(kNaN), false},
      {B(true), S("true"), true},
      {B(true), I(1), false},
      {L({I(1)}), L({F(1.0)}), true},
      {L({S("1")}), L({I(1)}), false},
      {I(9007199254740993), F(9007199254740992.0), true},  // beyond 2^53 by float value
      {M({{"a", I(1)}}), M({{"a", I(1)}}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(jEqual(c.a, c.b), c.want) << jString(c.a) << " == " << jString(c.b);
}

// A string is searched for the item's text, a map for a key of that text, and a list for an equal
// element, so 1 is found in "a1", in {"1": 0} and in ["1"]. Other containers hold nothing.
TEST(JContains, Table) {
  struct Case {
    Value container, item;
    bool want;
  } cases[] = {
      {S("hello"), S("ell"), true}, {S("hello"), S(""), true},      {S(""), S(""), true},
      {S("a1"), I(1), true},        {M({{"1", I(0)}}), I(1), true}, {M({{"a", I(0)}}), S("b"), false},
      {L({S("1")}), I(1), true},    {L({I(2)}), I(1), false},       {I(10), I(1), false},
      {Value(), Value(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(jContains(c.container, c.item), c.want) << jString(c.container);
}

TEST(JGet, Table) {
  // The first two keys are the same once case and underscores are ignored, so the exact match has
  // to be tried first for each to be reachable.
  Value m = M({{"is_first", I(1)}, {"IsFirst", I(2)}, {"name", Value()}, {"Age", I(30)}});
  EXPECT_EQ(jGet(m, "is_first").asInt(), 1);  // exact key wins
  EXPECT_EQ(jGet(m, "IsFirst").asInt(), 2);
  EXPECT_TRUE(jGet(m, "name").isNone());    // present and none
  EXPECT_EQ(jGet(m, "age").asInt(), 30);    // case ignored
  EXPECT_EQ(jGet(m, "a_g_e").asInt(), 30);  // underscores ignored
  EXPECT_TRUE(jGet(m, "length").isNone());  // maps have no length of their own
  EXPECT_EQ(jGet(L({I(1), I(2)}), "length").asInt(), 2);
  EXPECT_EQ(jGet(L({I(1), I(2)}), "size").asInt(), 2);
  EXPECT_TRUE(jGet(L({I(1)}), "first").isNone());
  // The accented letter takes two bytes in UTF-8, so the length is 1 + 2 = 3.
  EXPECT_EQ(jGet(S("h\u00e9"), "length").asInt(), 3);  // bytes
  EXPECT_TRUE(jGet(S("x"), "upper").isNone());
  EXPECT_TRUE(jGet(I(5), "length").isNone());
}

// Floor division rounds down, so -7 // 2 is -4, and the remainder takes the divisor's sign: -7 % 3
// is 2 and 7 % -3 is -2. Plus joins text only when the left side is a string; 2 + "5" is 7.0. Two
// strings are ordered as text, but a string beside a number is ordered as a number, "abc" counting
// as 0.
TEST(JBinary, Table) {
  // The limits pin down wrapping: one past either end comes out at the other. The minimum % -1
  // needs care because that operation is undefined for plain C++ integers.
  const auto kMin = std::numeric_limits<std::int64_t>::min();
  const auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* op;
    Value a, b;
    const char* want;  // the text form
    Value::Kind kind;
  } cases[] = {
      {"+", I(2), I(3), "5", Value::Kind::Int},
      {"+", S("5"), I(2), "52", Value::Kind::String},
      {"+", I(2), S("5"), "7.0", Value::Kind::Float},
      {"+", B(true), I(1), "2.0", Value::Kind::Float},
      {"+", L({I(1)}), L({S("a")}), "[1,\"a\"]", Value::Kind::List},
      {"+", I(kMax), I(1), "-9223372036854775808", Value::Kind::Int},
      {"-", S("5"), S("2"), "3.0", Value::Kind::Float},
      {"-", I(kMin), I(1), "9223372036854775807", Value::Kind::Int},
      {"*", S("ab"), I(3), "0.0", Value::Kind::Float},
      {"*", I(4), I(5), "20", Value::Kind::Int},
      {"/", I(3), I(1), "3.0", Value::Kind::Float},
      {"/", I(7), I(2), "3.5", Value::Kind::Float},
      {"/", I(1), I(0), "0", Value::Kind::Int},
      {"/", I(1), S("x"), "0", Value::Kind::Int},
      {"//", I(-7), I(2), "-4", Value::Kind::Int},
      {"//", I(7), F(0.0), "0", Value::Kind::Int},
      {"//", F(7.5), I(2), "3", Value::Kind::Int},
      {"%", I(-7), I(3), "2", Value::Kind::Int},
      {"%", I(7), I(3), "1", Value::Kind::Int},
      {"%", I(7), I(0), "0", Value::Kind::Int},
      {"%", F(7.9), F(3.9), "1", Value::Kind::Int},  // both cut toward zero: 7 % 3
      {"%", I(7), I(-3), "-2", Value::Kind::Int},    // floored with a negative divisor
      {"%", I(kMin), I(-1), "0", Value::Kind::Int},
      {"~", I(1), S("a"), "1a", Value::Kind::String},
      {"~", Value(), F(2.0), "2.0", Value::Kind::String},
      {"<", S("10"), S("9"), "true", Value::Kind::Bool},
      {"<", I(10), S("9"), "false", Value::Kind::Bool},
      {"<", S("abc"), I(1), "true", Value::Kind::Bool},
      {"<", S("abc"), I(0), "false", Value::Kind::Bool},
      {"<", F(kNaN), I(1), "false", Value::Kind::Bool},
      {">", F(kNaN), I(1), "false", Value::Kind::Bool},
      {"<=", F(kNaN), I(1), "true", Value::Kind::Bool},
      {">=", I(1), F(kNaN), "true", Value::Kind::Bool},
      {"==", Value(), S(""), "true", Value::Kind::Bool},
      {"!=", I(1), S("1"), "false", Value::Kind::Bool},
      {"in", S("ell"), S("hello"), "true", Value::Kind::Bool},
      {"not in", I(1), L({S("1")}), "false", Value::Kind::Bool},
  };
  for (const auto& c : cases) {
    auto r = jBinary(c.op, c.a, c.b);
    ASSERT_TRUE(r) << c.op;
    EXPECT_EQ(jString(*r), c.want) << jString(c.a) << " " << c.op << " " << jString(c.b);
    // The text alone cannot tell the string "52" from the integer 52.
    EXPECT_EQ(r->kind(), c.kind) << jString(c.a) << " " << c.op << " " << jString(c.b);
  }
}

// The words and and or work in templates but are not operators of jBinary, which receives both
// operands as finished values.
TEST(JBinary, UnknownOperator) {
  for (const char* op : {"**", "and", "or", ""}) {
    auto r = jBinary(op, I(1), I(2));
    ASSERT_FALSE(r) << op;
    EXPECT_EQ(r.error().message, std::string("unknown operator ") + op);
  }
}

TEST(JNegate, WrapsAndConverts) {
  const auto kMin = std::numeric_limits<std::int64_t>::min();
  // The positive counterpart, 2^63, does not fit in 64 bits, so the minimum negates to itself.
  EXPECT_EQ(jNegate(I(kMin)).asInt(), kMin);
  EXPECT_EQ(jNegate(I(3)).asInt(), -3);
  EXPECT_EQ(jString(jNegate(S("2"))), "-2.0");
  // None converts to 0.0, and negating a float zero keeps the sign.
  EXPECT_EQ(jString(jNegate(Value())), "-0.0");
}

}  // namespace
}  // namespace corvane::templates
