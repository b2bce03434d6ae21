#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ui::popups {

// A span of seconds as "hh:mm:ss": the hours of the day (whole days are
// dropped), minutes and seconds, two digits each, no sign.
std::string FormatHms(std::int64_t seconds);

// Replaces "{0}", "{1}", ... in a localised text by the arguments. A
// placeholder without an argument stays as written; extra arguments are
// ignored; the text is never read as a printf format.
std::string FormatIndexed(std::string_view text, const std::vector<std::string>& args);

}  // namespace ui::popups
