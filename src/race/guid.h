#pragma once

#include <string>

namespace race {

// A random UUID (version 4) in its 36-character lowercase hyphenated form.
std::string NewGuid();
// Whether the text has that form.
bool IsGuidText(std::string_view text);

}  // namespace race
