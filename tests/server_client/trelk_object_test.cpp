/*
 * Pins down the observable rules of TrelkObject, an insertion-ordered map from text to TrelkValue,
 * and of the conversions its getters apply. Most tests store one value under a key and read it
 * back as another type, checking both the converted result and what is left when conversion fails.
 * The rest cover equality, disposal of nested maps and the split between malformed JSON and JSON
 * whose top level is not a map. The maps are local to their tests, but the float test also changes
 * the process locale and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>

#include "server_client/json_tokenizer.h"
#include "server_client/trelk_object.h"

using namespace server_client;

namespace {

TEST(TrelkObject, MissingKeyReadsAsNullAndAddsNothing) {
  TrelkObject o;
  // Unlike std::map, reading through the brackets inserts nothing. A missing key and a stored null
  // both read as null, so ContainsKey is what tells them apart.
  EXPECT_TRUE(o["nope"].IsNull());
  EXPECT_FALSE(o.ContainsKey("nope"));
  EXPECT_EQ(o.Count(), 0u);
  o.Set("k", nullptr);
  EXPECT_TRUE(o.ContainsKey("k"));
  EXPECT_TRUE(o["k"].IsNull());
}

TEST(TrelkObject, KeepsInsertionOrderAndReplacesInPlace) {
  TrelkObject o;
  o.Set("b", 1);
  o.Set("a", 2);
  o.Set("c", 3);
  // Setting an existing key swaps the value, even for one of another kind, and leaves the key in
  // its old position.
  o.Set("a", "x");
  std::vector<std::string> keys;
  for (const auto& [k, v] : o) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(*o["a"].AsString(), "x");
}

TEST(TrelkObject, LargeMapLooksUpEveryKey) {
  TrelkObject o;
  for (int i = 0; i < 2000; ++i) o.Set("key" + std::to_string(i), i);
  // Overwriting each third key while the map is large checks that replacement finds the existing
  // entry: the count must stay 2000. Key 6 then reads -6, while key 7 still reads 7.
  for (int i = 0; i < 2000; i += 3) o.Set("key" + std::to_string(i), -i);
  ASSERT_EQ(o.Count(), 2000u);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(o.SafeGetValue("key" + std::to_string(i), 12345), i % 3 == 0 ? -i : i) << i;
  }
  EXPECT_FALSE(o.ContainsKey("key2000"));
  // A copy needs working lookup of its own as well as the same order, so both a search by key and
  // a position are checked.
  TrelkObject copy = o;
  EXPECT_EQ(copy.SafeGetValue("key1999", 0), 1999);
  EXPECT_EQ((copy.begin() + 7)->first, "key7");
}

TEST(TrelkObject, IntegerKindsFollowTheCppType) {
  EXPECT_EQ(TrelkValue(std::int8_t{-3}).Kind(), TrelkKind::Int32);
  // Small integers widen to Int32, with the exception of std::uint16_t, which keeps a kind of its
  // own. The distinction matters because equality compares kinds too.
  EXPECT_EQ(TrelkValue(std::uint8_t{200}).Kind(), TrelkKind::Int32);
  EXPECT_EQ(TrelkValue(short{5}).Kind(), TrelkKind::Int32);
  EXPECT_EQ(TrelkValue(5).Kind(), TrelkKind::Int32);
  EXPECT_EQ(TrelkValue(std::int64_t{5}).Kind(), TrelkKind::Int64);
  EXPECT_EQ(TrelkValue(std::uint16_t{5}).Kind(), TrelkKind::UInt16);
  EXPECT_EQ(TrelkValue(5u).Kind(), TrelkKind::UInt32);
  EXPECT_EQ(TrelkValue(std::uint64_t{5}).Kind(), TrelkKind::UInt64);
  EXPECT_EQ(TrelkValue("t").Kind(), TrelkKind::String);
  // A null map pointer is stored as plain Null, not as a map that points nowhere.
  EXPECT_EQ(TrelkValue(TrelkObjectPtr()).Kind(), TrelkKind::Null);
  enum class Color { Red = 2 };
  // An enum is stored as its number, so Red equals the integer 2.
  EXPECT_EQ(TrelkValue(Color::Red), TrelkValue(2));
}

// One row per conversion of the converting accessors.
struct IntCase {
  const char* name;
  TrelkValue stored;
  // Tells whether the conversion must succeed; when it is false the expected field is ignored.
  bool ok;
  std::int32_t expected;
};

TEST(TrelkObject, SafeGetValueIntTable) {
  // Fractions round to the nearest integer and ties go to the even one, so 2.5 gives 2 and 3.5
  // gives 4. Out-of-range numbers fail instead of wrapping: 2147483648 is one past the top. Text
  // may have outer spaces and a sign but must be a whole number, so "4.2" is refused although the
  // number 2.6 is accepted.
  const IntCase cases[] = {
      {"uint16 40000", TrelkValue(std::uint16_t{40000}), true, 40000},
      {"uint32 above int max", TrelkValue(std::uint32_t{2147483648u}), false, 0},
      {"uint32 in range", TrelkValue(std::uint32_t{7}), true, 7},
      {"int64 in range", TrelkValue(std::int64_t{-9}), true, -9},
      {"int64 out of range", TrelkValue(std::int64_t{1} << 40), false, 0},
      {"uint64 in range", TrelkValue(std::uint64_t{12}), true, 12},
      {"float 2.5 to even", TrelkValue(2.5f), true, 2},
      {"float 3.5 to even", TrelkValue(3.5f), true, 4},
      {"float -2.5 to even", TrelkValue(-2.5f), true, -2},
      {"float 2.6", TrelkValue(2.6f), true, 3},
      {"double out of range", TrelkValue(3e9), false, 0},
      {"double at the top", TrelkValue(2147483647.0), true, 2147483647},
      {"double at the bottom", TrelkValue(-2147483648.0), true, -2147483647 - 1},
      {"NaN", TrelkValue(std::numeric_limits<float>::quiet_NaN()), false, 0},
      {"bool true", TrelkValue(true), true, 1},
      {"bool false", TrelkValue(false), true, 0},
      {"text 42", TrelkValue("42"), true, 42},
      {"text with spaces and sign", TrelkValue("  -17\t"), true, -17},
      {"text with plus", TrelkValue("+8"), true, 8},
      {"text 4.2", TrelkValue("4.2"), false, 0},
      {"text too big", TrelkValue("2147483648"), false, 0},
      {"text empty", TrelkValue(""), false, 0},
      {"text word", TrelkValue("abc"), false, 0},
      {"null", TrelkValue(), false, 0},
      {"map", TrelkValue(TrelkObject{}), false, 0},
      {"list", TrelkValue(TrelkList{}), false, 0},
  };
  for (const IntCase& c : cases) {
    TrelkObject o;
    o.Set("k", c.stored);
    // The odd starting value shows that a failed TryGetValue leaves its output untouched. It also
    // serves as the default for SafeGetValue, which must succeed and fail on the same inputs.
    std::int32_t result = -555;
    EXPECT_EQ(o.TryGetValue("k", result), c.ok) << c.name;
    EXPECT_EQ(result, c.ok ? c.expected : -555) << c.name;
    EXPECT_EQ(o.SafeGetValue("k", -555), c.ok ? c.expected : -555) << c.name;
  }
}

TEST(TrelkObject, SafeGetValueBoolTable) {
  struct Case {
    TrelkValue stored;
    bool ok;
    bool expected;
  };
  // Text counts only as true or false, in any letter case and with outer spaces trimmed, so "1"
  // fails while the number 1 succeeds. Numbers are compared with zero before any rounding: 0.25 is
  // true, though it would round to 0.
  const Case cases[] = {
      {TrelkValue("True"), true, true},       {TrelkValue("  false "), true, false},
      {TrelkValue("TRUE"), true, true},       {TrelkValue("1"), false, false},
      {TrelkValue("yes"), false, false},      {TrelkValue(1), true, true},
      {TrelkValue(0), true, false},           {TrelkValue(std::uint16_t{300}), true, true},
      {TrelkValue(0.0f), true, false},        {TrelkValue(0.25), true, true},
      {TrelkValue(), false, false},           {TrelkValue(TrelkList{}), false, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    TrelkObject o;
    o.Set("k", cases[i].stored);
    bool r = false;
    EXPECT_EQ(o.TryGetValue("k", r), cases[i].ok) << i;
    if (cases[i].ok) {
      EXPECT_EQ(r, cases[i].expected) << i;
    }
  }
}

TEST(TrelkObject, SafeGetValueFloatIgnoresProcessLocale) {
  // The pointer from setlocale may be overwritten by the next call, so the name is copied into a
  // string before the locale changes.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // A locale with a decimal comma, when the system has one.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    TrelkValue stored;
    bool ok;
    float expected;
  };
  // The dot is the decimal mark whatever the locale, and commas group digits, so "1,234.5" is
  // 1234.5, but a leading comma is refused. "1e39" exceeds the largest float and fails. 16777217
  // is 2^24 + 1, which a float cannot hold, so it becomes 16777216 and still counts as a success.
  const Case cases[] = {
      {TrelkValue("1.5"), true, 1.5f},
      {TrelkValue(" -2.25e2 "), true, -225.0f},
      {TrelkValue("1,234.5"), true, 1234.5f},
      {TrelkValue(".5"), true, 0.5f},
      {TrelkValue("5."), true, 5.0f},
      {TrelkValue("1e"), false, 0},
      {TrelkValue("1.2.3"), false, 0},
      {TrelkValue(",5"), false, 0},
      {TrelkValue("1e39"), false, 0},
      {TrelkValue("abc"), false, 0},
      {TrelkValue(7), true, 7.0f},
      {TrelkValue(std::uint64_t{16777217}), true, 16777216.0f},
      {TrelkValue(0.1), true, 0.1f},
      {TrelkValue(true), true, 1.0f},
      {TrelkValue(), false, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    TrelkObject o;
    o.Set("k", cases[i].stored);
    float r = -1.0f;
    EXPECT_EQ(o.TryGetValue("k", r), cases[i].ok) << i;
    EXPECT_EQ(r, cases[i].ok ? cases[i].expected : -1.0f) << i;
  }
  // The locale belongs to the whole process. The checks above are EXPECT, not ASSERT, so a
  // mismatch does not return early and skip this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(TrelkObject, TextAndReferenceKindsTreatNullAsAValue) {
  TrelkObject o;
  o.Set("null", nullptr);
  o.Set("map", TrelkObject{{"x", 1}});
  o.Set("num", 12);
  // A stored null is a (null) text, not a failure: the default does not come back.
  EXPECT_EQ(o.SafeGetValue<std::string>("null", "default"), "");
  EXPECT_EQ(o.SafeGetString("null", "default"), "");
  EXPECT_EQ(o.SafeGetString("missing", "default"), "default");
  EXPECT_EQ(o.SafeGetValue("missing", "d"), "d");
  EXPECT_EQ(o.SafeGetValue<std::string>("num", ""), "12");
  EXPECT_EQ(o.SafeGetValue<std::string>("map", "d"), "d");
  // Null is a legal map reference, so the stored null wins over the non-null default.
  EXPECT_EQ(o.SafeGetValue<TrelkObjectPtr>("null", std::make_shared<TrelkObject>()), nullptr);
  // The getter hands out the same shared map, not a copy, so changes made through it are visible
  // in the owner.
  EXPECT_EQ(o.SafeGetValue<TrelkObjectPtr>("map", nullptr), o["map"].AsObject());
  auto fallback = std::make_shared<TrelkObject>();
  EXPECT_EQ(o.SafeGetValue<TrelkObjectPtr>("num", fallback), fallback);
  EXPECT_EQ(o.SafeGetValue<TrelkListPtr>("map", nullptr), nullptr);
  // The free-value form hands back the stored value unchanged.
  EXPECT_EQ(o.SafeGetValue("num"), TrelkValue(12));
  EXPECT_TRUE(o.SafeGetValue("missing").IsNull());
}

TEST(TrelkObject, SafeGetStringTextForms) {
  struct Case {
    TrelkValue stored;
    const char* text;
  };
  // Floats are written with at most 7 significant digits and doubles with 15. 1234567 fits and
  // stays plain, while 12345678 needs eight, so it is rounded and switches to an exponent. Small
  // numbers switch between 0.0001 and 1E-05, and exponents have at least two digits.
  const Case cases[] = {
      {TrelkValue(true), "True"},
      {TrelkValue(false), "False"},
      {TrelkValue(-42), "-42"},
      {TrelkValue(std::uint64_t{18446744073709551615ull}), "18446744073709551615"},
      {TrelkValue(1.5f), "1.5"},
      {TrelkValue(0.1f), "0.1"},
      {TrelkValue(1234567.0f), "1234567"},
      {TrelkValue(12345678.0f), "1.234568E+07"},
      {TrelkValue(1e-5f), "1E-05"},
      {TrelkValue(0.0001f), "0.0001"},
      {TrelkValue(0.1), "0.1"},
      {TrelkValue(1.0 / 3.0), "0.333333333333333"},
      {TrelkValue(1e20), "1E+20"},
      {TrelkValue(std::numeric_limits<double>::infinity()), "Infinity"},
      {TrelkValue(-std::numeric_limits<float>::infinity()), "-Infinity"},
      {TrelkValue(std::numeric_limits<float>::quiet_NaN()), "NaN"},
      {TrelkValue("plain"), "plain"},
  };
  for (const Case& c : cases) {
    TrelkObject o;
    o.Set("k", c.stored);
    EXPECT_EQ(o.SafeGetString("k"), c.text);
  }
}

TEST(TrelkObject, ContentEqualsIsShallowAndOrderFree) {
  TrelkObject a{{"a", 1}, {"b", "x"}};
  TrelkObject b{{"b", "x"}, {"a", 1}};
  EXPECT_TRUE(TrelkObject::ContentEquals(a, b));

  // The number is the same but the kind is Int64 instead of Int32, which is enough to make the
  // maps differ.
  TrelkObject c{{"a", std::int64_t{1}}, {"b", "x"}};
  EXPECT_FALSE(TrelkObject::ContentEquals(a, c));
  TrelkObject d{{"a", std::uint16_t{1}}, {"b", "x"}};
  EXPECT_FALSE(TrelkObject::ContentEquals(a, d));
  TrelkObject e{{"a", 1}};
  EXPECT_FALSE(TrelkObject::ContentEquals(a, e));

  // Nested maps are compared by identity: equal content in two separate maps does not match, while
  // sharing one map does.
  TrelkObject nested1{{"n", TrelkObject{{"q", 1}}}};
  TrelkObject nested2{{"n", TrelkObject{{"q", 1}}}};
  EXPECT_FALSE(TrelkObject::ContentEquals(nested1, nested2));
  TrelkObject sharing{{"n", nested1["n"]}};
  EXPECT_TRUE(TrelkObject::ContentEquals(nested1, sharing));

  EXPECT_TRUE(TrelkObject::ContentEquals(nullptr, nullptr));
  EXPECT_FALSE(TrelkObject::ContentEquals(&a, nullptr));
  // NaN matches NaN here, unlike with the == operator on floats, so a map holding one can still
  // equal another map.
  TrelkObject nan1{{"f", std::nanf("")}};
  TrelkObject nan2{{"f", std::nanf("")}};
  EXPECT_TRUE(TrelkObject::ContentEquals(nan1, nan2));
}

TEST(TrelkObject, DisposeEmptiesNestedMapsButNotMapsInLists) {
  // The test keeps its own references to both children, so they outlive the parent and their
  // counts show how far Dispose reached.
  auto inner = std::make_shared<TrelkObject>(TrelkObject{{"x", 1}});
  auto inList = std::make_shared<TrelkObject>(TrelkObject{{"y", 2}});
  TrelkObject o{{"inner", inner}, {"list", TrelkList{TrelkValue(inList)}}};
  o.Dispose();
  EXPECT_EQ(o.Count(), 0u);
  EXPECT_EQ(inner->Count(), 0u);
  EXPECT_EQ(inList->Count(), 1u);
}

TEST(TrelkObject, DisposeEndsOnAMapThatHoldsItself) {
  auto self = std::make_shared<TrelkObject>();
  // The map now owns a reference to itself. Dispose must not follow it without end, and emptying
  // the map also breaks the cycle that would otherwise keep it alive.
  self->Set("me", self);
  self->Dispose();
  EXPECT_EQ(self->Count(), 0u);
}

TEST(TrelkObject, FromJSONStringTopLevelKinds) {
  // A top-level null is valid input and gives a null pointer, so callers have to test the result.
  // Other non-map values raise a type error, and broken text raises a parser error.
  EXPECT_EQ(TrelkObject::FromJSONString("null"), nullptr);
  auto map = TrelkObject::FromJSONString("{\"a\":1}");
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->SafeGetValue("a", 0), 1);
  EXPECT_THROW(TrelkObject::FromJSONString("[1,2]"), TrelkTypeCastError);
  EXPECT_THROW(TrelkObject::FromJSONString("5"), TrelkTypeCastError);
  EXPECT_THROW(TrelkObject::FromJSONString("\"t\""), TrelkTypeCastError);
  EXPECT_THROW(TrelkObject::FromJSONString("{"), TrelkObjectJSONParserError);
}

}  // namespace
