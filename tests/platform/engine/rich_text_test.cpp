/*
 * Renders marked-up text in both modes, with tags removed and with tags turned into terminal
 * escape codes, and compares each result with a table row.
 */
#include "platform/engine/rich_text.h"

#include <gtest/gtest.h>

namespace platform::engine {
namespace {

struct Case {
  const char* text;
  const char* plain;
  const char* terminal;
};

TEST(RichTextTest, TagsBecomeTerminalStylesOrGo) {
  // Closing a nested colour restores the outer one: after green, red's code 91 is sent again, and
  // the last close sends 39. The final reset appears just when a style code was written, so the
  // size row has none.
  const Case cases[] = {
      {"no tags", "no tags", "no tags"},
      {"<color=cyan>[Login]: </color>ok", "[Login]: ok", "\x1b[96m[Login]: \x1b[39mok\x1b[0m"},
      {"<b>bold</b> <i>it</i>", "bold it", "\x1b[1mbold\x1b[22m \x1b[3mit\x1b[23m\x1b[0m"},
      {"<color=#ff8000>x</color>", "x", "\x1b[38;2;255;128;0mx\x1b[39m\x1b[0m"},
      {"<color=red>a<color=green>b</color>c</color>", "abc",
       "\x1b[91ma\x1b[92mb\x1b[91mc\x1b[39m\x1b[0m"},
      {"<size=14>big</size>", "big", "big"},
      {"void <lambda>() a<b 1 > 0", "void <lambda>() a<b 1 > 0", "void <lambda>() a<b 1 > 0"},
      {"unclosed <color=cyan", "unclosed <color=cyan", "unclosed <color=cyan"},
      {"<color=nonsense>x</color>", "x", "\x1b[39mx\x1b[39m\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RenderRichText(c.text, false), c.plain);
    EXPECT_EQ(RenderRichText(c.text, true), c.terminal);
  }
}

}  // namespace
}  // namespace platform::engine
