#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Number text of the invariant culture, independent of the process locale.
namespace server_client::invariant {

// General format: 7 significant digits for float, 15 for double, exponent form
// "1.5E+20" for very large and very small magnitudes; "NaN", "Infinity",
// "-Infinity" for the special values.
std::string FormatGeneral(float value);
std::string FormatGeneral(double value);
void AppendGeneral(std::string& out, float value);
void AppendGeneral(std::string& out, double value);

// Decimal integer with an optional sign and surrounding white space.
bool ParseInteger(std::string_view text, std::int64_t& out);

// Decimal number with an optional sign, "," group separators in the integer
// part, "." as decimal point and an optional exponent; surrounding white space
// allowed. Fails when the value overflows the target type.
bool ParseFloat(std::string_view text, float& out);
bool ParseFloat(std::string_view text, double& out);

// `text` is already well-formed: [-]digits[.digits][e[+-]digits]. Underflow
// gives zero; overflow returns false.
bool ParseCleanDecimal(std::string_view text, float& out);
bool ParseCleanDecimal(std::string_view text, double& out);

}  // namespace server_client::invariant
