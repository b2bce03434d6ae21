/*
 * Holds one user's identity and details, converts them to and from maps and JSON, and fetches the
 * medium photo. The combined id is derived state: each path that changes the id or the code ends
 * in UpdateCombinedID. Parsing runs from FromJSON through FromObject into Fill, while writing runs
 * from ToJSONString through the virtual ToObject. The photo download may finish after the profile
 * is gone, so its callback checks mLifetime first.
 */
#include "server_client/social_user_profile.h"

#include <functional>
#include <utility>

#include "server_client/facebook_user_profile.h"
#include "server_client/social_network_type.h"

namespace server_client {

// A code given as "vk" stays "vk" here and does not equal the "VK" that SetNetworkType or Fill
// would store.
SocialUserProfile::SocialUserProfile(std::string id, std::string network_type)
    : mID(std::move(id)), mSocialNetworkType(std::move(network_type)) {
  UpdateCombinedID();
}

void SocialUserProfile::SetId(std::string id) {
  mID = std::move(id);
  UpdateCombinedID();
}

void SocialUserProfile::SetNetworkType(std::string_view network_type) {
  mSocialNetworkType = SocialNetworkType::GetCorrectValue(network_type);
  UpdateCombinedID();
}

// Joined without a separator: code "VK" and id "12" give "VK12".
void SocialUserProfile::UpdateCombinedID() { mCombinedID = mSocialNetworkType + mID; }

bool SocialUserProfile::Equals(std::string_view id, std::string_view network_type) const {
  return mID == id && mSocialNetworkType == network_type;
}

bool SocialUserProfile::Equals(const SocialUserProfile* other) const {
  return other != nullptr && Equals(other->mID, other->mSocialNetworkType);
}

// Equal profiles have equal combined ids, so this hash agrees with Equals. The reverse does not
// hold: "VK" with "1" and "V" with "K1" both hash "VK1", and Equals tells them apart.
std::size_t SocialUserProfile::GetHashCode() const { return std::hash<std::string>{}(mCombinedID); }

TrelkObject SocialUserProfile::ToObject(bool full) const {
  TrelkObject map;
  map.Set("id", mID);
  map.Set("networktype", mSocialNetworkType);
  map.Set("first_name", FirstName);
  map.Set("last_name", LastName);
  map.Set("photo_small", PhotoSmallURL);
  map.Set("photo_medium", PhotoMediumURL);
  if (full) {
    map.Set("link", Link);
    map.Set("gender", Gender);
    map.Set("online", Online);
    map.Set("invitable", Invitable);
  }
  return map;
}

std::string SocialUserProfile::ToJSONString(bool full) const { return ToObject(full).ToJSONString(); }

std::shared_ptr<SocialUserProfile> SocialUserProfile::Clone() const {
  auto copy = std::make_shared<SocialUserProfile>(mID, mSocialNetworkType);
  copy->FirstName = FirstName;
  copy->LastName = LastName;
  copy->PhotoSmallURL = PhotoSmallURL;
  copy->PhotoMediumURL = PhotoMediumURL;
  copy->Link = Link;
  copy->Gender = Gender;
  copy->Online = Online;
  copy->Invitable = Invitable;
  return copy;
}

std::shared_ptr<SocialUserProfile> SocialUserProfile::FromJSON(std::string_view json) {
  return FromObject(TrelkObject::FromJSONString(json));
}

// Null yields a blank profile with code "__" and an empty id, so the result is not null and its
// combined id is "__".
std::shared_ptr<SocialUserProfile> SocialUserProfile::FromObject(const SocialUserProfile* raw_data) {
  if (!raw_data) return std::make_shared<SocialUserProfile>("", SocialNetworkType::UNKNOWN);
  return raw_data->Clone();
}

std::shared_ptr<SocialUserProfile> SocialUserProfile::FromObject(const TrelkObjectPtr& raw_data) {
  auto profile = std::make_shared<SocialUserProfile>("", SocialNetworkType::UNKNOWN);
  if (raw_data) Fill(*profile, *raw_data);
  return profile;
}

std::shared_ptr<SocialUserProfile> SocialUserProfile::FromObject(const TrelkValue& raw_data) {
  return FromObject(raw_data.AsObject());
}

// Overlays the map on the profile: an absent id, code or text key leaves that field as it was.
// Members are written directly rather than through the setters, so the combined id is rebuilt
// once, at the end.
void SocialUserProfile::Fill(SocialUserProfile& profile, const TrelkObject& map) {
  if (map.ContainsKey("id")) {
    profile.mID = map.SafeGetString("id");
  } else if (map.ContainsKey("networkid")) {
    profile.mID = map.SafeGetString("networkid");
  }
  // The first key present wins, even when its value is unknown: "network_type" = "xx" beside "nt"
  // = "VK" gives "__". The list includes "networktype", the key ToObject writes, so a written map
  // reads back.
  for (const char* key : {"network_type", "networktype", "nt", "netid"}) {
    if (map.ContainsKey(key)) {
      profile.mSocialNetworkType = SocialNetworkType::GetCorrectValue(map.SafeGetString(key));
      break;
    }
  }
  auto text = [&map](const char* key, std::string& field) {
    if (map.ContainsKey(key)) field = map.SafeGetString(key);
  };
  text("first_name", profile.FirstName);
  text("last_name", profile.LastName);
  text("photo_small", profile.PhotoSmallURL);
  text("photo_medium", profile.PhotoMediumURL);
  text("link", profile.Link);
  map.TryGetValue("gender", profile.Gender);
  map.TryGetValue("online", profile.Online);
  map.TryGetValue("invitable", profile.Invitable);
  profile.UpdateCombinedID();
}

SimpleImageLoader::LoaderRef SocialUserProfile::LoadPhotoMedium(PhotoCallback callback) {
  if (LoadedPhotoMedium) {
    if (callback) callback(LoadedPhotoMedium);
    return {};
  }
  // A running loader for the same address is left alone, since the new request below joins its
  // download. One for another address must lose its callback, or its late picture would be stored
  // as this profile's photo.
  if (SimpleImageLoader* running = mMediumPhotoLoader.Get(); running && running->Url() != PhotoMediumURL)
    running->Cancel();
  // Captured by value so the callback can test it without touching the profile, whose members are
  // gone once this has expired.
  std::weak_ptr<int> alive = mLifetime;
  // When the cache answers, the callback runs inside Load, before this assignment, and the handle
  // stored is then empty.
  mMediumPhotoLoader = SimpleImageLoader::Load(
      PhotoMediumURL,
      [this, alive, callback = std::move(callback)](const platform::engine::TexturePtr& texture) {
        if (alive.expired()) return;
        // Stored before the callback runs, so a nested LoadPhotoMedium call is answered from this
        // field.
        LoadedPhotoMedium = texture;
        if (callback) callback(texture);
        mMediumPhotoLoader.Reset();
      },
      true);
  return mMediumPhotoLoader;
}

// The short form leaves out the two photo addresses that the base class writes. ToJSONString
// follows suit because it calls this override.
TrelkObject FacebookUserProfile::ToObject(bool full) const {
  if (full) return SocialUserProfile::ToObject(true);
  TrelkObject map;
  map.Set("id", mID);
  map.Set("networktype", mSocialNetworkType);
  map.Set("first_name", FirstName);
  map.Set("last_name", LastName);
  return map;
}

}  // namespace server_client
