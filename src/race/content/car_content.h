#pragma once

#include <array>
#include <string_view>

namespace race::content {

// The race car models; each template is "NorvanPrefabs/CarVariants/" + name.
inline constexpr std::array<std::string_view, 8> kCarNames = {"Car Hatch", "Car Coupe", "Car Sedan", "Car Rally",
                                                              "Car Muscle", "Car GT", "Car Super", "Car Proto"};
inline constexpr std::string_view kCarFolder = "NorvanPrefabs/CarVariants/";

// Registers the eight car templates with the current engine's resources.
void RegisterCarContent();

}  // namespace race::content
