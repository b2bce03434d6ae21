#pragma once

#include <string>

namespace platform::ui {

// A number for the text dump: C locale, at most two decimals, no trailing zeros.
std::string FormatNumber(float v);
// A text in double quotes with quotes, backslashes and line breaks escaped.
std::string Quote(const std::string& text);

}  // namespace platform::ui
