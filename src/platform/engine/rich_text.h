#pragma once

#include <string>
#include <string_view>

namespace platform::engine {

// The system's log lines carry rich-text tags (<color=cyan>, <b>, <i>,
// <size=14>). For a terminal they become ANSI styles; anywhere else they are
// removed. Anything that is not one of these tags (say "<lambda>") stays.
std::string RenderRichText(std::string_view text, bool terminal);

}  // namespace platform::engine
