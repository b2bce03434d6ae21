#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 helpers for the codecs. Invalid input never stops a walk: each maximal
// ill-formed subsequence becomes one U+FFFD.
namespace server_client::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `pos` and advances `pos` past it.
char32_t Decode(std::string_view s, std::size_t& pos);
void Append(std::string& out, char32_t cp);

// True when every byte sequence of `s` is well-formed UTF-8.
bool IsValid(const unsigned char* data, std::size_t size);
// `s` with ill-formed sequences replaced; a copy when already valid.
std::string Sanitize(const unsigned char* data, std::size_t size);

// Number of UTF-16 code units the first `bytes` bytes of `s` make.
std::size_t Utf16Length(std::string_view s, std::size_t bytes);

}  // namespace server_client::utf8
