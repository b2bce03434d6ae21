#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/texture.h"
#include "server_client/simple_image_loader.h"
#include "server_client/trelk_object.h"

namespace server_client {

// A user of a social network: id, network code, names, photo addresses and
// flags, with its map and JSON forms. Two profiles are equal when their id
// and network code are; the combined id (code followed by id) names it.
class SocialUserProfile {
 public:
  using PhotoCallback = std::function<void(const platform::engine::TexturePtr&)>;

  // The network code is kept as given (not normalised).
  SocialUserProfile(std::string id, std::string network_type);
  virtual ~SocialUserProfile() = default;
  SocialUserProfile(const SocialUserProfile&) = delete;
  SocialUserProfile& operator=(const SocialUserProfile&) = delete;

  std::string FirstName;
  std::string LastName;
  std::string PhotoSmallURL;
  std::string PhotoMediumURL;
  std::string Link;
  std::int32_t Gender = 0;
  bool Online = false;
  bool Invitable = false;
  platform::engine::TexturePtr LoadedPhotoMedium;

  const std::string& Id() const { return mID; }
  // Also rebuilds the combined id.
  void SetId(std::string id);
  const std::string& NetworkType() const { return mSocialNetworkType; }
  // Normalises the code (SocialNetworkType::GetCorrectValue), then rebuilds
  // the combined id.
  void SetNetworkType(std::string_view network_type);
  const std::string& CombinedUserID() const { return mCombinedID; }
  void UpdateCombinedID();

  bool Equals(std::string_view id, std::string_view network_type) const;
  virtual bool Equals(const SocialUserProfile* other) const;
  virtual std::size_t GetHashCode() const;
  // The short form (names and photos) or the full one (with link, gender
  // and flags), keys in a fixed order.
  virtual TrelkObject ToObject(bool full) const;
  virtual std::string ToJSONString(bool full) const;
  std::string ToString() const { return mCombinedID; }

  // Same id, code, names, photos, link, gender and flags; no photo, no loader.
  std::shared_ptr<SocialUserProfile> Clone() const;

  static std::shared_ptr<SocialUserProfile> FromJSON(std::string_view json);
  static std::shared_ptr<SocialUserProfile> FromObject(const SocialUserProfile* raw_data);
  static std::shared_ptr<SocialUserProfile> FromObject(const TrelkObjectPtr& raw_data);
  static std::shared_ptr<SocialUserProfile> FromObject(const TrelkValue& raw_data);

  // Calls back at once with the loaded photo and returns an empty handle;
  // otherwise downloads the medium photo (cached) and calls back when it
  // arrives. A download for another address is cancelled first.
  SimpleImageLoader::LoaderRef LoadPhotoMedium(PhotoCallback callback);

  friend bool operator==(const SocialUserProfile& a, const SocialUserProfile& b) { return a.Equals(&b); }

 protected:
  static void Fill(SocialUserProfile& profile, const TrelkObject& map);

  std::string mID;
  std::string mSocialNetworkType;
  std::string mCombinedID;
  SimpleImageLoader::LoaderRef mMediumPhotoLoader;

 private:
  // Lets a photo download that outlives the profile find out.
  std::shared_ptr<int> mLifetime = std::make_shared<int>(0);
};

using SocialUserProfilePtr = std::shared_ptr<SocialUserProfile>;

}  // namespace server_client

template <>
struct std::hash<server_client::SocialUserProfile> {
  std::size_t operator()(const server_client::SocialUserProfile& p) const noexcept { return p.GetHashCode(); }
};
