#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace platform::sdk {

// Where a remote-configuration value came from.
enum class RemoteConfigValueSource { Static, Default, Remote };

// One value of the remote configuration. Values are kept as text and read in
// the type the caller asks for; a text that does not read as that type gives
// the type's zero value (false, 0, 0.0).
class RemoteConfigValue {
 public:
  RemoteConfigValue() = default;
  RemoteConfigValue(std::string text, RemoteConfigValueSource source)
      : text_(std::move(text)), source_(source) {}

  // "true", "1", "yes", "on" (any case) read as true.
  bool BooleanValue() const;
  // Integer text; a number with a fraction is cut towards zero.
  std::int64_t LongValue() const;
  double DoubleValue() const;
  const std::string& StringValue() const { return text_; }
  RemoteConfigValueSource Source() const { return source_; }

 private:
  std::string text_;
  RemoteConfigValueSource source_ = RemoteConfigValueSource::Static;
};

}  // namespace platform::sdk
