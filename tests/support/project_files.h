#pragma once

// Folders of the source tree and of the build, as CMake names them when it
// builds the tests: the build folder may be anywhere, in the tree or not.

#include <filesystem>
#include <string>

namespace test_support {

// The source tree's root.
std::filesystem::path SourceFolder();
// The build's shipped-data folder (configuration, texts, built-in tables).
std::filesystem::path PackageFolder();
// The design tables of the build as a table server offers them.
std::filesystem::path TablesServerFolder();

// A file of the source tree, by its path from the root.
inline std::filesystem::path ProjectFile(const std::string& relative) { return SourceFolder() / relative; }

}  // namespace test_support
