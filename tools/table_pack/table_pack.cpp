// Builds the shipped copies of the design tables from their JSON sources.
//
//   table_pack <source dir> <package dir> <server dir>
//
// <source dir> holds version.txt and one <Name>.json per table. Writes
//   <package dir>/trelk_tables_version.txt and <version>_<name>.jsongz (lower case),
//   <server dir>/version.txt and <Name>.json.gz, the layout a table server offers.
// Every source must parse as {"list": [...]}, so a broken table fails the build
// instead of the first login.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kTables[] = {"Experience", "Tracks", "TracksDesc", "Cars", "Chests",
                               "CarsGrades", "Materials", "MaterialGradeDirector",
                               "SmartBlueprintDirector", "Parts", "CurrencyConvert", "Items",
                               "Logic"};

bool ReadFile(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool WriteFile(const fs::path& path, const void* data, std::size_t size) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

// A gzip stream with no name and time 0, so the same source gives the same bytes.
bool Gzip(const std::string& in, std::vector<unsigned char>& out) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return rc == Z_STREAM_END;
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

// The version names files, so it stays a plain token.
bool IsVersionToken(const std::string& v) {
  if (v.empty() || v.size() > 64) return false;
  return std::all_of(v.begin(), v.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_';
  }) && v.find("..") == std::string::npos;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: table_pack <source dir> <package dir> <server dir>\n";
    return 2;
  }
  const fs::path src = argv[1], package = argv[2], server = argv[3];
  std::string versionText;
  if (!ReadFile(src / "version.txt", versionText)) {
    std::cerr << "table_pack: cannot read " << (src / "version.txt") << "\n";
    return 1;
  }
  const std::string version = Trim(versionText);
  if (!IsVersionToken(version)) {
    std::cerr << "table_pack: version \"" << version << "\" is not a plain token\n";
    return 1;
  }
  std::error_code ec;
  fs::create_directories(package, ec);
  fs::create_directories(server, ec);

  int failures = 0;
  for (const char* name : kTables) {
    std::string text;
    const fs::path in = src / (std::string(name) + ".json");
    if (!ReadFile(in, text)) {
      std::cerr << "table_pack: missing " << in << "\n";
      ++failures;
      continue;
    }
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("list") || !doc["list"].is_array()) {
      std::cerr << "table_pack: " << in << " is not {\"list\": [...]}\n";
      ++failures;
      continue;
    }
    std::vector<unsigned char> gz;
    if (!Gzip(text, gz)) {
      std::cerr << "table_pack: compression failed for " << name << "\n";
      ++failures;
      continue;
    }
    const fs::path builtIn = package / Lower(version + "_" + name + ".jsongz");
    const fs::path served = server / (std::string(name) + ".json.gz");
    if (!WriteFile(builtIn, gz.data(), gz.size()) || !WriteFile(served, gz.data(), gz.size())) {
      std::cerr << "table_pack: cannot write " << name << "\n";
      ++failures;
    }
  }
  if (failures) return 1;
  if (!WriteFile(package / "trelk_tables_version.txt", version.data(), version.size()) ||
      !WriteFile(server / "version.txt", version.data(), version.size())) {
    std::cerr << "table_pack: cannot write the version files\n";
    return 1;
  }
  return 0;
}
