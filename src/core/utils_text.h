#pragma once

#include <string>
#include <string_view>

// UTF-8 helpers shared by the strings reader and the transliteration: code point
// decoding, a small case mapping (Latin, Greek, Cyrillic) and Unicode-aware trimming.
namespace core::text {

// Decodes the code point at `pos` and advances `pos` past it. A malformed
// sequence yields U+FFFD and advances by one byte, so a walk always ends.
char32_t DecodeUtf8(std::string_view s, std::size_t& pos);
void AppendUtf8(std::string& out, char32_t cp);

char32_t ToLower(char32_t cp);
char32_t ToUpper(char32_t cp);

// Lower-cased copy, used as the key of case-insensitive lookups.
std::string FoldCase(std::string_view s);

bool IsWhiteSpace(char32_t cp);
std::string_view Trim(std::string_view s);

}  // namespace core::text
