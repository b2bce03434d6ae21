/*
 * Pins down the exact text the JSON writer produces, and the values, errors and limits of the
 * reader in strict and lenient mode. Most tests are tables of inputs run through the small helpers
 * at the top: Json() writes, Parse() reads, and ErrorOf() gives the parser's message. JSONDecoder
 * does its work in the constructor, so that is where a bad text throws. Later tests join both
 * directions, compare large inputs with small ones, and check the writer variant that hides
 * credentials.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "server_client/json_decoder.h"
#include "server_client/json_tokenizer.h"
#include "server_client/masked_json.h"
#include "server_client/trelk_object.h"

using namespace server_client;

namespace {

std::string Json(const TrelkValue& v) { return TrelkObject::ConvertToJSONString(v); }

// The decoder is gone when this returns, so the value must not depend on the reader.
TrelkValue Parse(std::string_view text, bool strict = true) { return JSONDecoder(text, strict).getValue(); }

std::string ErrorOf(std::string_view text, bool strict = true) {
  try {
    JSONDecoder decoder(text, strict);
  } catch (const TrelkObjectJSONParserError& e) {
    return e.what();
  }
  // Cannot be mistaken for a real message, since those start with the error type's name.
  return "(no error)";
}

// Ordinary messages end by quoting the complete input, so the test only has to give the middle
// part and the position.
std::string Expected(std::string_view message, std::size_t position, std::string_view text) {
  return "TrelkObjectJSONParserError : " + std::string(message) + " at position: " + std::to_string(position) +
         " near \"" + std::string(text) + "\"";
}

TEST(JSONWriter, ValueForms) {
  struct Case {
    TrelkValue value;
    const char* json;
  };
  const Case cases[] = {
      {TrelkValue(), "null"},
      {TrelkValue(true), "true"},
      {TrelkValue(false), "false"},
      {TrelkValue(-12), "-12"},
      {TrelkValue(std::uint64_t{18446744073709551615ull}), "18446744073709551615"},
      {TrelkValue(0.5f), "0.5"},
      {TrelkValue(0.1f), "0.1"},
      {TrelkValue(12345678.0f), "1.234568e+07"},
      {TrelkValue(1e-7), "1e-07"},
      {TrelkValue(std::numeric_limits<float>::quiet_NaN()), "nan"},
      {TrelkValue(std::numeric_limits<float>::infinity()), "infinity"},
      {TrelkValue(-std::numeric_limits<double>::infinity()), "-infinity"},
      {TrelkValue("plain"), "\"plain\""},
      {TrelkValue("say \"hi\""), "\"say \\\"hi\\\"\""},
      {TrelkValue("back\\slash"), "\"back\\\\slash\""},
      {TrelkValue("a\nb\rc\td"), "\"a\\nb\\rc\\td\""},
      {TrelkValue("\x01\x08\x0c\x1f"), "\"\\u0001\\u0008\\u000c\\u001f\""},
      {TrelkValue("caf\xc3\xa9 /"), "\"caf\xc3\xa9 /\""},
      {TrelkValue(TrelkList{TrelkValue(1), TrelkValue("x"), TrelkValue()}), "[1,\"x\",null]"},
      {TrelkValue(TrelkBytes{1, 255}), "[1,255]"},
      {TrelkValue(TrelkObject{}), "{}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Json(c.value), c.json);
}

// Can turn itself into a map, yet the next test expects the writer to give null when a map holds
// it directly.
struct Rec : ITrelkObjectConvertable {
  TrelkObject ConvertToTrelkObject() const override { return TrelkObject{{"id", 1}}; }
};

TEST(JSONWriter, MapFormsAndTheParamsKey) {
  // The writer shortens the key "params" to "param", at the top level as well as in nested maps;
  // the maps themselves keep the long key.
  TrelkObject m{{"a", 1}, {"params", true}};
  EXPECT_EQ(m.ToJSONString(), "{\"a\":1,\"param\":true}");
  TrelkObject nested{{"k\"ey", TrelkObject{{"params", TrelkList{}}}}, {"rec", std::make_shared<Rec>()}};
  EXPECT_EQ(nested.ToJSONString(), "{\"k\\\"ey\":{\"param\":[]},\"rec\":null}");
}

TEST(JSONReader, ValueForms) {
  struct Case {
    const char* text;
    TrelkValue expected;
  };
  // A whole number takes the first type that holds it: Int32, then Int64, then Float, so
  // 9223372036854775808, one past the Int64 maximum, becomes a float. A fraction or exponent gives
  // a Float even for 2.0. A surrogate pair joins into one character, while a lone half or an
  // invalid byte becomes U+FFFD. Unknown escapes keep their backslash, and here \b and \f count as
  // unknown.
  const Case cases[] = {
      {"2147483647", TrelkValue(2147483647)},
      {"-2147483648", TrelkValue(-2147483647 - 1)},
      {"2147483648", TrelkValue(std::int64_t{2147483648})},
      {"-2147483649", TrelkValue(std::int64_t{-2147483649})},
      {"9223372036854775807", TrelkValue(std::numeric_limits<std::int64_t>::max())},
      {"9223372036854775808", TrelkValue(9223372036854775808.0f)},
      {"-0", TrelkValue(0)},
      {"2.0", TrelkValue(2.0f)},
      {"1e3", TrelkValue(1000.0f)},
      {"1E+3", TrelkValue(1000.0f)},
      {"-1.5e-2", TrelkValue(-0.015f)},
      {"1e-60", TrelkValue(0.0f)},
      {"true", TrelkValue(true)},
      {"false", TrelkValue(false)},
      {"null", TrelkValue()},
      {"\"\"", TrelkValue("")},
      {"\"\\\"\"", TrelkValue("\"")},
      {"\"\\\\\"", TrelkValue("\\")},
      {"\"\\/\\n\\r\\t\"", TrelkValue("/\n\r\t")},
      {"\"\\u0041\\u00e9\"", TrelkValue("A\xc3\xa9")},
      {"\"\\ud83d\\ude00\"", TrelkValue("\xf0\x9f\x98\x80")},
      {"\"\\ud83dx\"", TrelkValue("\xef\xbf\xbdx")},
      {"\"\\x\"", TrelkValue("\\x")},
      {"\"\\b\\f\"", TrelkValue("\\b\\f")},
      {"\"raw\x01tab\t\"", TrelkValue("raw\x01tab\t")},
      {"\"bad \xff byte\"", TrelkValue("bad \xef\xbf\xbd byte")},
      {" \t\r\n 7 \n", TrelkValue(7)},
      {"// note\n 8", TrelkValue(8)},
      {"/* a */ /***/ 9 // end", TrelkValue(9)},
  };
  for (const Case& c : cases) {
    TrelkValue v = Parse(c.text);
    // The kind is checked on its own, so that a right number in the wrong type is reported as
    // such.
    EXPECT_EQ(v.Kind(), c.expected.Kind()) << c.text;
    EXPECT_EQ(v, c.expected) << c.text;
  }
}

TEST(JSONReader, ObjectsAndArrays) {
  TrelkObjectPtr m = TrelkObject::FromJSONString(
      "{\"b\": [1, {\"c\": null}, []], \"a\": {}, \"b\": \"last\", \"n\": -5}");
  ASSERT_TRUE(m);
  std::vector<std::string> keys;
  for (const auto& [k, v] : *m) keys.push_back(k);
  // "b" occurs twice: the later value wins, but the key keeps its first place, so the order is b,
  // a, n.
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "n"}));
  EXPECT_EQ(*(*m)["b"].AsString(), "last");
  EXPECT_EQ(m->SafeGetValue("n", 0), -5);

  TrelkListPtr list = Parse("[1, [2, [3]], {\"k\": true}]").AsList();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[1].AsList()->size(), 2u);
  EXPECT_EQ((*(*list)[2].AsObject())["k"], TrelkValue(true));
}

TEST(JSONReader, StrictErrorTexts) {
  struct Case {
    std::string text;
    std::string message;
    std::size_t position;
  };
  // The position counts the characters read so far, and after a number, word or string the reader
  // has already taken one more. In {1:2} the 1 is the second character, but the error is reported
  // at 3. Characters count, not bytes: the two-byte letter in the last row moves the position by
  // one. 1e39 is refused because it exceeds the float range. Messages show the value and not its
  // spelling, so true appears as True and strings lose their quotes.
  const Case cases[] = {
      {"", "Unexpected end of input", 0},
      {"   ", "Unexpected end of input", 3},
      {"01", "A digit cannot immediately follow 0", 2},
      {"1.", "Expecting a digit", 2},
      {"1.x", "Expecting a digit", 3},
      {"-", "Expecting a digit", 1},
      {"1e", "Scientific notation number needs exponent value", 2},
      {"1e+", "Scientific notation number needs exponent value", 3},
      {"1e39", "Number Infinity is not valid!", 4},
      {"-1e39", "Number -Infinity is not valid!", 5},
      {"[1,]", "Unexpected ]", 4},
      {"{\"a\":1,}", "Expecting string but found }", 8},
      {"{1:2}", "Expecting string but found 1", 3},
      {"{true:2}", "Expecting string but found True", 6},
      {"{\"a\" 1}", "Expecting : but found 1", 7},
      {"{\"a\":1 \"b\"}", "Expecting } or , but found b", 11},
      {"[1 2]", "Expecting ] or , but found 2", 5},
      {"1 2", "Unexpected characters left in input stream!", 3},
      {"{} x", "Unexpected x encountered", 4},
      {"/* open", "Multi-line comment not closed", 7},
      {"/x", "Unexpected \"x\" encountered (expecting '/' or '*' )", 2},
      {"@", "Unexpected @ encountered", 1},
      {"\"abc", "Unterminated string literal", 4},
      {"\"ab\\", "Unterminated string literal", 4},
      {"\"\\u00G1\"", " Excepted a hex digit, but found: G", 6},
      {"trux", "Expecting 'true' but found trux", 4},
      {"fals", "Expecting 'false' but found fals", 4},
      {"nul", "Expecting 'null' but found nul", 3},
      {"NaX", "Expecting 'nan' but found NaX", 3},
      {"NaN", "Unexpected NaN", 3},
      {":", "Unexpected :", 1},
      {"[", "Unexpected end of input", 1},
      {"{\"a\":", "Unexpected end of input", 5},
      {"{\"a\"", "Unexpected end of input", 4},
      {"[1,", "Unexpected end of input", 3},
      {"\"\xc3\xa9\"x", "Unexpected x encountered", 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf(c.text), Expected(c.message, c.position, c.text)) << c.text;
  }
}

TEST(JSONReader, LenientMode) {
  EXPECT_EQ(Parse("0x1F", false), TrelkValue(31));
  // Hex digits fill a 32-bit pattern that is then read as signed, so all ones give -1.
  EXPECT_EQ(Parse("0xffffffff", false), TrelkValue(-1));
  EXPECT_TRUE(std::isnan(*Parse("NaN", false).TryGet<float>()));
  // A single comma in an otherwise empty list or map is accepted, but a value after it is an
  // error, as checked further down.
  EXPECT_EQ(Parse("[,]", false).AsList()->size(), 0u);
  EXPECT_EQ(Parse("{,}", false).AsObject()->Count(), 0u);
  EXPECT_EQ(Parse("[1,2,]", false).AsList()->size(), 2u);
  EXPECT_EQ(Parse("{\"a\":1,}", false).AsObject()->Count(), 1u);
  // Lenient mode stops after the first value and ignores the rest, which strict mode refuses.
  EXPECT_EQ(Parse("1 2", false), TrelkValue(1));
  EXPECT_EQ(ErrorOf("0x", false), Expected("Number in hex format require at least one hex digit after \"0x\"", 2, "0x"));
  EXPECT_EQ(ErrorOf("[,1]", false),
            Expected("Leading commas are not supported. Expecting ']' but found 1", 4, "[,1]"));
  EXPECT_EQ(ErrorOf("{,\"a\"}", false),
            Expected("Leading commas are not supported.  Expecting '}' but found a", 6, "{,\"a\"}"));
  // Strict mode reads 0x as a zero followed by junk.
  EXPECT_EQ(ErrorOf("0x1"), Expected("Unexpected x encountered", 2, "0x1"));
}

TEST(JSONReader, DeepNestingIsRefusedNotACrash) {
  // The brackets are never closed, so the depth error must come up before the reader gets to the
  // missing end.
  std::string deep(100000, '[');
  EXPECT_NE(ErrorOf(deep).find("Nesting too deep"), std::string::npos);
  // The limit itself is still allowed: exactly kMaxDepth nested lists are read without error.
  std::string ok = std::string(JSONDecoder::kMaxDepth, '[') + std::string(JSONDecoder::kMaxDepth, ']');
  EXPECT_EQ(ErrorOf(ok), "(no error)");
}

// Array elements and object members share one budget, however they nest; the
// refusal leaves the (large) input out of its message.
TEST(JSONReader, ATextOverTheElementBudgetIsRefused) {
  const std::size_t budget = JSONDecoder::kMaxElements;
  // `n` copies of `item` in one array.
  auto array = [](std::size_t n, std::string_view item) {
    std::string s = "[";
    for (std::size_t i = 0; i < n; ++i) {
      if (i) s += ',';
      s += item;
    }
    return s + "]";
  };
  struct Case {
    const char* name;
    std::string text;
    bool refused;
  };
  // With the budget at 1,000,000, four lists of 250,000 add their own 4 entries and reach
  // 1,000,004. In the next row 500,001 maps with one member each count twice, which makes
  // 1,000,002. In the last one the "list" member on top of a million empty maps is the one too
  // many.
  const Case cases[] = {
      {"exactly the budget", array(budget, "0"), false},
      {"one over in one array", array(budget + 1, "0"), true},
      {"over across nested arrays", array(4, array(budget / 4, "0")), true},
      {"members count as elements", array(budget / 2 + 1, R"({"a":1})"), true},
      {"empty maps by the million", "{\"list\":" + array(budget, "{}") + "}", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = ErrorOf(c.text);
    if (c.refused) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // The position that follows is left open.
      EXPECT_EQ(error.rfind("TrelkObjectJSONParserError : More than 1000000 elements at position: ", 0), 0u)
          << error.substr(0, 200);
      // The inputs run to megabytes, so a message that quoted them would be far longer than this.
      EXPECT_LT(error.size(), 200u);
    } else {
      EXPECT_EQ(error.substr(0, 200), "(no error)");
    }
  }
}

TEST(JSONCodec, RoundTripThroughWriterAndReader) {
  // 0.25 has an exact binary form, so the number cannot change on its way through text. The first
  // text mixes quotes, a backslash, control characters and UTF-8 to exercise the escaping both
  // ways.
  TrelkObject m{{"text", "q\"uote\\ and \x01\x08\n controls, caf\xc3\xa9"},
                {"int", -7},
                {"long", std::int64_t{1} << 40},
                {"float", 0.25f},
                {"flag", false},
                {"none", nullptr},
                {"list", TrelkList{TrelkValue(1), TrelkValue(TrelkObject{{"deep", "x"}})}}};
  std::string json = m.ToJSONString();
  TrelkObjectPtr back = TrelkObject::FromJSONString(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJSONString(), json);
  EXPECT_EQ(*(*back)["text"].AsString(), *m["text"].AsString());
  // 2^40 does not fit 32 bits, so the reader has to choose the wider type again.
  EXPECT_EQ((*back)["long"].Kind(), TrelkKind::Int64);
}

// A large text keeps its maps, lists and longer texts in one arena while it
// is read; what it gives is the same as from a short text, and outlives the
// reader.
TEST(JSONReader, ALargeTextReadsAsTheSameItemsOneByOne) {
  // The four items cover texts with and without escapes, repeated keys, nested and empty
  // containers, and a map of 33 keys whose first key comes again at the end.
  const std::string items[] = {
      R"({"name":"a text longer than the inline sixteen","n":-12,"f":0.5,"big":9223372036854775808})",
      R"({"k\u00e9y":"caf\u00e9 with an escape and more","k\u00e9y":"the later value","plain":true})",
      R"({"list":[1,"a list text past sixteen bytes",[],{},[null,false]],"e":1E+3,"x":-0})",
      R"({"many":{"a1":1,"a2":2,"a3":3,"a4":4,"a5":5,"a6":6,"a7":7,"a8":8,"a9":9,"a10":10,"a11":11,"a12":12,)"
      R"("a13":13,"a14":14,"a15":15,"a16":16,"a17":17,"a18":18,"a19":19,"a20":20,"a21":21,"a22":22,"a23":23,)"
      R"("a24":24,"a25":25,"a26":26,"a27":27,"a28":28,"a29":29,"a30":30,"a31":31,"a32":32,"a33":33,"a1":"again"}})",
  };
  std::string large = "[";
  for (int copy = 0; copy < 20; ++copy) {
    for (const std::string& item : items) large += item + ",\n ";
  }
  // The long closing text adds size and also ends the list without a trailing comma, which strict
  // mode would refuse.
  large += "\"" + std::string(5000, 'p') + "\"]";

  TrelkListPtr list = Parse(large).AsList();
  ASSERT_TRUE(list);
  // 20 copies of 4 items and the closing text make 81 entries.
  ASSERT_EQ(list->size(), 20 * std::size(items) + 1);
  for (std::size_t i = 0; i + 1 < list->size(); ++i) {
    // Reads the matching item by itself, so entry 5 is compared with items[1]. The loop stops
    // before the closing text, which has no counterpart.
    const TrelkValue alone = Parse(items[i % std::size(items)]);
    EXPECT_EQ(Json((*list)[i]), Json(alone)) << i;
  }
  const TrelkObjectPtr first = (*list)[0].AsObject();
  const TrelkObjectPtr escaped = (*list)[1].AsObject();
  // Drops the outer list while two of its maps are still held. They must keep their own storage
  // alive, and the checks below read from them and change them.
  list.reset();
  EXPECT_EQ(escaped->SafeGetString("k\xc3\xa9y"), "the later value");
  EXPECT_EQ(escaped->Count(), 2u);
  // Slot() gives access to the stored text itself, so the append must show up in the next lookup.
  // It also proves that a text taken from a large input can still grow.
  std::string* name = first->Slot("name").AsString();
  ASSERT_NE(name, nullptr);
  name->append(", edited");
  EXPECT_EQ(first->SafeGetString("name"), "a text longer than the inline sixteen, edited");
  EXPECT_EQ((*first)["big"].Kind(), TrelkKind::Float);
}

TEST(MaskedJSON, CredentialValuesAreHiddenAtAnyDepth) {
  // Credentials sit at several levels, inside a map and inside a list, next to ordinary values
  // that must stay readable.
  TrelkObject body{
      {"t", "user.login"},
      {"data", TrelkObject{{"ckey", "client-abc"},
                           {"auth", TrelkObject{{"uid", "u"}, {"password", "p4ss"}}},
                           {"list", TrelkList{TrelkValue(TrelkObject{{"token", "tok"}, {"authInt", 5}})}},
                           {"keep", "visible"}}},
      {"id", 1}};
  // A matching key hides its whole value whatever the type: the "auth" map becomes a single "***"
  // without being entered, and the number under "authInt" is replaced by the same text.
  EXPECT_EQ(MaskedJSONString(body),
            "{\"t\":\"user.login\",\"data\":{\"ckey\":\"***\",\"auth\":\"***\",\"list\":[{\"token\":\"***\","
            "\"authInt\":\"***\"}],\"keep\":\"visible\"},\"id\":1}");
  // The message itself is left as it was.
  EXPECT_EQ(*(*body["data"].AsObject())["ckey"].AsString(), "client-abc");
}

}  // namespace
