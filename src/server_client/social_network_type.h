#pragma once

#include <string>
#include <string_view>

namespace server_client {

// Codes of the social networks a profile can belong to.
class SocialNetworkType {
 public:
  static constexpr const char* VK = "VK";
  static constexpr const char* MM = "MM";
  static constexpr const char* OD = "OD";
  static constexpr const char* FB = "FB";
  static constexpr const char* UNKNOWN = "__";

  // The code upper-cased when it is a known one, else "__".
  static std::string GetCorrectValue(std::string_view id);
};

}  // namespace server_client
