#pragma once

#include "server_client/social_user_profile.h"

namespace server_client {

// The player's profile on the social network the game uses. Its short map
// form carries no photo addresses.
class FacebookUserProfile final : public SocialUserProfile {
 public:
  using SocialUserProfile::SocialUserProfile;
  TrelkObject ToObject(bool full) const override;
};

}  // namespace server_client
