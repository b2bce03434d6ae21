/*
 * Pins down the INI dialect that IniReader accepts, by parsing inline text and querying it through
 * GetValue, GetSections and GetKeys. Entries before the first header go to an unnamed section,
 * which is the one searched when no section is passed. Section and key lookups ignore case, yet
 * listings keep the first spelling and order.
 */
#include "core/ini_reader.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(IniReaderTest, ReadsSectionsEntriesAndComments) {
  const IniReader ini(
      "top = level\r\n"
      "; a comment\n"
      "  # another = not an entry\n"
      "[Main]\n"
      "title = Hello  \n"
      "a = b = c\n"
      "bare line\n"
      "\n\n"
      "[Other]\n"
      "title=Second\n");
  EXPECT_EQ(ini.GetValue("top"), "level");
  EXPECT_EQ(ini.GetValue("title", "Main"), "Hello");
  // The line splits at the first equals sign, so "a = b = c" gives key "a" and value "b = c".
  EXPECT_EQ(ini.GetValue("a", "main"), "b = c");
  // A line without an equals sign is stored with an empty value, so the default is not used.
  EXPECT_EQ(ini.GetValue("bare line", "Main", "missing"), "");
  EXPECT_EQ(ini.GetValue("title", "OTHER"), "Second");
  EXPECT_EQ(ini.GetValue("TITLE", "other"), "Second");
  EXPECT_EQ(ini.GetValue("# another", ""), "");
  // The default coming back proves the indented comment was skipped; the empty result above would
  // look the same for a stored empty value.
  EXPECT_EQ(ini.GetValue("# another", "", "dflt"), "dflt");
  EXPECT_EQ(ini.GetValue("title", "Nowhere", "dflt"), "dflt");
  EXPECT_EQ(ini.GetValue("nothing", "Main", "dflt"), "dflt");
  EXPECT_EQ(ini.GetSections(), (std::vector<std::string>{"Main", "Other"}));
  // The completely empty lines after "bare line" add no key, unlike a line of spaces.
  EXPECT_EQ(ini.GetKeys("main"), (std::vector<std::string>{"title", "a", "bare line"}));
  EXPECT_TRUE(ini.GetKeys("Nowhere").empty());
}

TEST(IniReaderTest, NewlineEscapeInValueMakesTwoLines) {
  // The doubled backslash puts a literal backslash and n in the text; only that pair is converted,
  // so backslash-t stays two characters.
  const IniReader ini("title=Line one\\nLine two\nother=tab\\tstays");
  EXPECT_EQ(ini.GetValue("title"), "Line one\nLine two");
  EXPECT_EQ(ini.GetValue("other"), "tab\\tstays");
}

TEST(IniReaderTest, RepeatedHeaderEmptiesSectionAndKeepsFirstSpelling) {
  const IniReader ini(
      "[Shop]\nold = 1\nkeep = 2\n"
      "[Other]\nx = y\n"
      "[SHOP]\nnew = 3\n");
  EXPECT_EQ(ini.GetValue("old", "Shop", "gone"), "gone");
  EXPECT_EQ(ini.GetValue("new", "shop"), "3");
  // The reopened section loses its old entries but keeps its first place in the list.
  EXPECT_EQ(ini.GetSections(), (std::vector<std::string>{"Shop", "Other"}));
  EXPECT_EQ(ini.GetKeys("Shop"), (std::vector<std::string>{"new"}));
}

TEST(IniReaderTest, LaterEntryReplacesEarlierKeyInAnyCase) {
  const IniReader ini("Key = first\nkey = second\n");
  EXPECT_EQ(ini.GetValue("KEY"), "second");
  EXPECT_EQ(ini.GetKeys(""), (std::vector<std::string>{"Key"}));
}

TEST(IniReaderTest, EmptyHeaderReplacesUnnamedSection) {
  // An empty header reopens the unnamed section and so drops "before".
  const IniReader ini("before = 1\n[]\nafter = 2\n");
  EXPECT_EQ(ini.GetValue("before", "", "gone"), "gone");
  EXPECT_EQ(ini.GetValue("after"), "2");
  EXPECT_TRUE(ini.GetSections().empty());
}

TEST(IniReaderTest, BlankLineStoresEmptyKeyAndOddLinesAreKeys) {
  const IniReader ini("   \nkey\n[not a header\n= value only\n");
  EXPECT_EQ(ini.GetKeys(""), (std::vector<std::string>{"", "key", "[not a header"}));
  // "= value only" stores the empty key again, replacing the blank line's entry.
  EXPECT_EQ(ini.GetValue(""), "value only");
}

TEST(IniReaderTest, CyrillicNamesCompareWithoutCaseAndBomIsIgnored) {
  const IniReader ini("\xEF\xBB\xBF[Меню]\nКнопка = Старт\n");
  EXPECT_EQ(ini.GetSections(), (std::vector<std::string>{"Меню"}));
  EXPECT_EQ(ini.GetValue("КНОПКА", "меню"), "Старт");
}

TEST(IniReaderTest, EmptyTextHasOnlyUnnamedSection) {
  const IniReader ini("");
  EXPECT_TRUE(ini.GetSections().empty());
  EXPECT_TRUE(ini.GetKeys("").empty());
  // The unnamed section exists even for empty text and counts here, though GetSections leaves it
  // out.
  EXPECT_EQ(ini.ini().Size(), 1u);
}

}  // namespace
}  // namespace core
