/*
 * Folds case byte by byte and compares whole strings, so "vk" gives "VK" but "vk " with a space
 * gives "__".
 */
#include "server_client/social_network_type.h"

#include <cctype>

namespace server_client {

std::string SocialNetworkType::GetCorrectValue(std::string_view id) {
  std::string upper(id);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == VK || upper == MM || upper == OD || upper == FB) return upper;
  return UNKNOWN;
}

}  // namespace server_client
