/*
 * Keeps credentials in memory and in one owner-only text file: a header line, then a hex key, a
 * tab and a hex value on each line. Load takes the file whole or sets it aside and starts empty.
 * Set and Delete change a copy, write it and adopt it only when the write succeeded, so a failed
 * write leaves memory as it was. Current supplies the store that belongs to the running engine and
 * its data folder.
 */
#include "platform/sdk/protected_credential_store.h"

#include "platform/engine/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_local.h"
#include "platform/engine/log.h"

namespace platform::sdk {
namespace {

using platform::engine::Log;

// Load compares the first line with this exactly; a file with another header is set aside.
constexpr std::string_view kHeader = "blockdrift-credentials 1";

// Keys and values are written as hex, so any byte survives and a line never
// breaks inside a value.
std::string ToHex(std::string_view s) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() * 2);
  // Unsigned, because a negative char would index outside kDigits. Byte 0xE9 gives 14 and 9,
  // written "e9".
  for (unsigned char c : s) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
  }
  return out;
}

// Lower case only, as ToHex writes it; other characters give -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Turns "4a" into 4 << 4 | 10 = 74, the letter J. Empty input is valid and gives an empty string;
// after a failure `out` may hold a part.
bool FromHex(std::string_view s, std::string& out) {
  if (s.size() % 2 != 0) return false;
  out.clear();
  out.reserve(s.size() / 2);
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

}  // namespace

ProtectedCredentialStore::ProtectedCredentialStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

ProtectedCredentialStore& ProtectedCredentialStore::Current() {
  // One per engine: a new engine reads the file afresh, as a new process would.
  struct Slot {
    std::unique_ptr<ProtectedCredentialStore> store;
  };
  static engine::EngineLocal<Slot> slot;
  std::filesystem::path file;
  // Without an engine or a data folder the path stays empty: the store starts with no values and
  // refuses to write.
  if (engine::Engine::Current()) {
    const auto& folder = engine::Application::PersistentDataPath();
    if (!folder.empty()) file = folder / FILE_NAME;
  }
  std::unique_ptr<ProtectedCredentialStore>& current = slot->store;
  // A changed path replaces the store, so a reference from an earlier call must not be kept across
  // such a change.
  if (!current || current->File() != file) current = std::make_unique<ProtectedCredentialStore>(file);
  return *current;
}

void ProtectedCredentialStore::Load() {
  values_.clear();
  blocked_ = false;
  if (file_.empty()) return;
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  // Someone widened the file's permissions: narrow them back before reading.
  struct stat info {};
  // Tests the group and other bits: 0644 & 0077 is 044 and gets narrowed, 0600 & 0077 is 0 and
  // passes.
  if (::stat(file_.c_str(), &info) == 0 && (info.st_mode & 0077) != 0) {
    Log::Warning("Credential file was readable by others; restricted to its owner: " + file_.string());
    ::chmod(file_.c_str(), 0600);
  }
  std::optional<std::string> text = engine::ReadFileText(file_, kMaxFileBytes);
  if (!text) {
    KeepAside("could not be read (not a regular file, unreadable, or over " + std::to_string(kMaxFileBytes) +
              " bytes)");
    return;
  }
  std::istringstream in(*text);
  // Filled apart from values_, so a bad line halfway through leaves the store empty, not half
  // loaded.
  Values read;
  std::string line;
  bool ok = static_cast<bool>(std::getline(in, line)) && line == kHeader;
  while (ok && std::getline(in, line)) {
    if (line.empty()) continue;
    auto tab = line.find('\t');
    std::string key, value;
    // A line without a tab fails, and so does one with a second tab, since a tab is no hex digit.
    // If a key repeats, its last line wins.
    ok = tab != std::string::npos && FromHex(std::string_view(line).substr(0, tab), key) &&
         FromHex(std::string_view(line).substr(tab + 1), value);
    if (ok) read[key] = std::move(value);
  }
  // An empty file already fails at the header, so text->back() below has a character to read.
  if (!ok) {
    KeepAside("is not in the expected format");
    return;
  }
  // Every write ends the file with a line break: a file without one was cut
  // short, and a cut password would pass for a whole one.
  if (text->back() != '\n') {
    // getline accepts a last line without its break, and "7061" cut from "70617373" still decodes,
    // as "pa" instead of "pass".
    KeepAside("does not end as it was written (cut short)");
    return;
  }
  values_ = std::move(read);
}

// An unreadable file may still hold the only copy of a password: it goes
// aside under a name no earlier copy has, and when it cannot be moved,
// nothing is written over it.
void ProtectedCredentialStore::KeepAside(const std::string& why) {
  std::error_code ec;
  const std::filesystem::path aside = platform::engine::FreeAsideName(file_);
  // Once moved, file_ is free and the next successful write creates it anew.
  std::filesystem::rename(file_, aside, ec);
  if (ec) {
    // Makes Write refuse, so Set and Delete cannot replace the file that stayed behind.
    blocked_ = true;
    Log::Error("Credential file " + why + " and could not be moved aside (" + ec.message() +
               "); it is kept as it is and nothing is stored: " + file_.string());
    return;
  }
  Log::Error("Credential file " + why + ", moved to " + aside.string() + " and starting empty");
}

std::optional<std::string> ProtectedCredentialStore::Get(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool ProtectedCredentialStore::Set(std::string_view key, std::string_view value) {
  auto it = values_.find(key);
  // An unchanged value succeeds without touching the disk.
  if (it != values_.end() && it->second == value) return true;
  Values next = values_;
  next[std::string(key)] = std::string(value);
  if (!Write(next)) {
    Log::Error("Credential could not be stored: " + std::string(key));
    return false;
  }
  values_ = std::move(next);
  return true;
}

bool ProtectedCredentialStore::Delete(std::string_view key) {
  auto it = values_.find(key);
  // Deleting a key that is not there counts as success and writes nothing.
  if (it == values_.end()) return true;
  Values next = values_;
  next.erase(std::string(key));
  if (!Write(next)) {
    Log::Error("Credential could not be deleted: " + std::string(key));
    return false;
  }
  values_ = std::move(next);
  return true;
}

bool ProtectedCredentialStore::Write(const Values& values) const {
  if (file_.empty()) {
    Log::Error("Credentials could not be written: the store has no file");
    return false;
  }
  if (blocked_) {
    Log::Error("Credentials could not be written: the unreadable file is kept at " + file_.string());
    return false;
  }
  // fault_ returning true makes the write fail before the disk is touched.
  if (fault_ && fault_()) {
    Log::Error("Credentials could not be written to " + file_.string());
    return false;
  }
  std::string error;
  if (!platform::engine::WriteFileAtomically(file_, Serialize(values), 0600, &error)) {
    Log::Error("Credentials could not be written to " + file_.string() + ": " + error);
    return false;
  }
  return true;
}

// Copies the values held in memory, not the file's bytes, to a name not yet taken. blocked_ does
// not matter here, as file_ itself is not written.
std::optional<std::filesystem::path> ProtectedCredentialStore::KeepCopy() const {
  if (file_.empty()) {
    Log::Error("Credentials could not be copied: the store has no file");
    return std::nullopt;
  }
  const std::filesystem::path copy = platform::engine::FreeAsideName(file_, ".kept");
  // Preset for the fault_ case, where WriteFileAtomically does not run and cannot fill in a
  // reason.
  std::string error = "the write failed";
  if ((fault_ && fault_()) || !platform::engine::WriteFileAtomically(copy, Serialize(values_), 0600, &error)) {
    Log::Error("Credentials could not be copied to " + copy.string() + ": " + error);
    return std::nullopt;
  }
  return copy;
}

// Key "a" with value "b" becomes "61", a tab, "62" and a line break. Even with no values the text
// ends in a line break, which Load requires.
std::string ProtectedCredentialStore::Serialize(const Values& values) {
  std::string data(kHeader);
  data += '\n';
  for (const auto& [key, value] : values) {
    data += ToHex(key);
    data += '\t';
    data += ToHex(value);
    data += '\n';
  }
  return data;
}

}  // namespace platform::sdk
