/*
 * Returns folder paths fixed at compile time by macros that the build defines.
 */
#include "support/project_files.h"

namespace test_support {

std::filesystem::path SourceFolder() { return BD_SOURCE_DIR; }
std::filesystem::path PackageFolder() { return BD_PACKAGE_DIR; }
std::filesystem::path TablesServerFolder() { return BD_TABLES_SERVER_DIR; }

}  // namespace test_support
