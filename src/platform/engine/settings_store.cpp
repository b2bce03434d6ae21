/*
 * Keeps typed settings in a map and moves them to and from a text file: a header line, then one
 * line per key with a type letter, the escaped key and the value, split by tabs. The constructor
 * reads the file through Load, setters change only memory and mark it dirty, and Save writes the
 * whole map anew. Load flags a file it could not fully read, and Save replaces such a file only
 * after KeepAside has succeeded.
 */
#include "platform/engine/settings_store.h"

#include "platform/engine/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace platform::engine {
namespace {

// Load compares the whole first line with this, so changing it makes existing files count as the
// wrong format and their values are not loaded.
constexpr std::string_view kHeader = "blockdrift-settings 1";

// Tabs split fields and line breaks split entries, so neither may appear raw in a key or string.
// The backslash is doubled so that Unescape can tell it from a mark: a, tab, b becomes the four
// characters a\tb.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Reverses Escape. A backslash at the very end or before an unknown letter gives false, with out
// left partly filled, so callers must drop it then.
bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) { Load(); }

SettingsStore& SettingsStore::Current() {
  if (Engine* engine = Engine::Current()) return engine->Settings();
  // No engine: an in-memory store that cannot save.
  static SettingsStore detached{std::filesystem::path()};
  return detached;
}

void SettingsStore::Load() {
  values_.clear();
  keepAside_ = false;
  moveAside_ = false;
  if (file_.empty()) return;
  std::error_code ec;
  // symlink_status does not follow links, so a link to nothing still counts as present and goes on
  // to the read instead of passing for a missing file.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file_, ec))) return;
  std::optional<std::string> text = ReadFileText(file_, kMaxFileBytes);
  if (!text) {
    Log::Error("Settings file could not be read (not a regular file, unreadable, or over " +
               std::to_string(kMaxFileBytes) + " bytes); it is moved aside before the next save: " +
               file_.string());
    keepAside_ = true;
    moveAside_ = true;
    return;
  }
  // Every save ends the file with a line break: without one it was cut
  // short, and its broken last line goes while the lines before it stay.
  const bool cut = !text->empty() && text->back() != '\n';
  // The cut line can't be judged by its looks: 120 cut to 12 would still read as a number. With no
  // line break at all everything goes, and the header test below then fails.
  if (cut) {
    const std::size_t lastBreak = text->rfind('\n');
    text->erase(lastBreak == std::string::npos ? 0 : lastBreak + 1);
  }
  std::istringstream in(*text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    Log::Error("Settings file is not in the expected format; it is kept aside before the next save: " +
               file_.string());
    keepAside_ = true;
    return;
  }
  if (cut) {
    Log::Error("Settings file does not end as it was written (cut short); its last line is skipped and the file "
               "kept aside before the next save: " +
               file_.string());
    keepAside_ = true;
  }
  // A line that cannot be read is skipped (and the file kept aside before
  // it is replaced); every other key stays.
  auto skip = [&](int lineNo, const char* what) {
    Log::Error("Settings file has " + std::string(what) + " on line " + std::to_string(lineNo) +
               ", skipped: " + file_.string());
    keepAside_ = true;
  };
  int lineNo = 1;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty()) continue;
    auto t1 = line.find('\t');
    // For "i", tab, "volume", tab, "80", t1 is 1 and t2 is 8, so the key is the 6 characters from
    // 2 and the value starts at 9. Without a first tab, t2 is npos too, and the test below stops
    // before taking any substring.
    auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    std::string key, value;
    if (t2 == std::string::npos || t1 != 1 || !Unescape(std::string_view(line).substr(t1 + 1, t2 - t1 - 1), key) ||
        !Unescape(std::string_view(line).substr(t2 + 1), value)) {
      skip(lineNo, "a malformed line");
      continue;
    }
    const char* b = value.data();
    const char* e = value.data() + value.size();
    if (line[0] == 'i') {
      int v = 0;
      auto r = std::from_chars(b, e, v);
      // from_chars stops at the first character it can't use, so 12x would pass as 12 without the
      // check that it reached the end. An empty or out-of-range number is caught by the error
      // code.
      if (r.ec != std::errc() || r.ptr != e) {
        skip(lineNo, "a malformed number");
        continue;
      }
      // If a key appears twice, the later line wins, even with another type.
      values_[key] = v;
    } else if (line[0] == 'f') {
      float v = 0;
      auto r = std::from_chars(b, e, v);
      if (r.ec != std::errc() || r.ptr != e) {
        skip(lineNo, "a malformed number");
        continue;
      }
      values_[key] = v;
    } else if (line[0] == 's') {
      values_[key] = value;
    } else {
      skip(lineNo, "an unknown value type");
    }
  }
}

// The file as it was read goes beside it under a name no earlier copy has:
// copied when it could be read, moved when it could not (copying a FIFO or
// an unreadable file would fail, or hang, at every save).
bool SettingsStore::KeepAside() {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file_, ec))) {
    keepAside_ = moveAside_ = false;  // gone meanwhile: nothing left to keep
    return true;
  }
  const std::filesystem::path aside = FreeAsideName(file_);
  // The directory test covers one that took the file's place after Load, which copy_file would not
  // copy.
  if (moveAside_ || std::filesystem::is_directory(file_, ec)) std::filesystem::rename(file_, aside, ec);
  else std::filesystem::copy_file(file_, aside, ec);
  if (ec) {
    Log::Error("Settings file could not be kept aside (" + ec.message() + "); not saved over: " + file_.string());
    // The flags stay set, so each later Save tries again and writes nothing until the old file is
    // kept.
    return false;
  }
  Log::Error("Settings file kept as " + aside.string());
  keepAside_ = false;
  moveAside_ = false;
  return true;
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  // No conversion between types: a key stored by SetFloat gives the default here, even if its
  // value is whole. GetFloat and GetString work the same way.
  if (auto* v = std::get_if<int>(&it->second)) return *v;
  return defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  if (auto* v = std::get_if<float>(&it->second)) return *v;
  return defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(defaultValue);
  if (auto* v = std::get_if<std::string>(&it->second)) return *v;
  return std::string(defaultValue);
}

bool SettingsStore::Set(std::string_view key, Value value) {
  // Tested before the map is touched, so a refused write leaves the old value and the dirty flag
  // as they were.
  if (fault_ && fault_(key)) {
    Log::Error("Settings value could not be stored: " + std::string(key));
    return false;
  }
  auto it = values_.find(key);
  if (it == values_.end()) values_.emplace(std::string(key), std::move(value));
  else it->second = std::move(value);
  // Set even when the new value equals the old one.
  dirty_ = true;
  return true;
}

bool SettingsStore::SetInt(std::string_view key, int value) { return Set(key, value); }
bool SettingsStore::SetFloat(std::string_view key, float value) { return Set(key, value); }
bool SettingsStore::SetString(std::string_view key, std::string_view value) {
  // The string must be built by hand, as a string_view does not turn into a Value by itself.
  return Set(key, std::string(value));
}

bool SettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void SettingsStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  // Deleting a missing key is no change, so it does not mark the store dirty.
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void SettingsStore::DeleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

bool SettingsStore::Save() {
  if (file_.empty()) {
    Log::Error("Settings could not be saved: the store has no file");
    return false;
  }
  // Comes before KeepAside, so a simulated failure leaves the files on disk untouched.
  if (fault_ && fault_("")) {
    Log::Error("Settings could not be saved: " + file_.string());
    return false;
  }
  if (keepAside_ && !KeepAside()) return false;
  std::string error;
  // Mode 0600 lets only the owner read and write the file.
  if (!WriteFileAtomically(file_, Serialize(), 0600, &error)) {
    Log::Error("Settings could not be saved to " + file_.string() + ": " + error);
    return false;
  }
  // Cleared only after the write succeeded; every failed path above leaves the changes marked as
  // unsaved.
  dirty_ = false;
  return true;
}

std::optional<std::filesystem::path> SettingsStore::KeepCopy() const {
  if (file_.empty()) {
    Log::Error("Settings could not be copied: the store has no file");
    return std::nullopt;
  }
  const std::filesystem::path copy = FreeAsideName(file_, ".kept");
  // Needed when fault_ causes the failure: the write is then not called and would leave no reason
  // to log.
  std::string error = "the write failed";
  if ((fault_ && fault_("")) || !WriteFileAtomically(copy, Serialize(), 0600, &error)) {
    Log::Error("Settings could not be copied to " + copy.string() + ": " + error);
    return std::nullopt;
  }
  return copy;
}

std::string SettingsStore::Serialize() const {
  std::string data(kHeader);
  data += '\n';
  char buf[64];
  // The map is sorted by key, so the same settings give the same text whatever order they were set
  // in.
  for (const auto& [key, value] : values_) {
    std::string text;
    char type = 's';
    if (auto* i = std::get_if<int>(&value)) {
      type = 'i';
      // The buffer is ample, as an int needs at most 11 characters, so the result's error code is
      // not looked at. No terminator is written, hence the end pointer.
      auto r = std::to_chars(buf, buf + sizeof buf, *i);
      text.assign(buf, r.ptr);
    } else if (auto* f = std::get_if<float>(&value)) {
      type = 'f';
      // Without a precision this gives the shortest text that reads back as the same float, such
      // as 0.1 for 0.1f.
      auto r = std::to_chars(buf, buf + sizeof buf, *f);
      text.assign(buf, r.ptr);
    } else {
      text = Escape(std::get<std::string>(value));
    }
    data += type;
    data += '\t';
    data += Escape(key);
    data += '\t';
    data += text;
    data += '\n';
  }
  return data;
}

}  // namespace platform::engine
