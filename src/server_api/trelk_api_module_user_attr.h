#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server_api/trelk_api_base.h"
#include "server_api/user_attribute.h"
#include "server_api/user_attribute_set_multi.h"
#include "server_api/user_attributes.h"
#include "server_client/trelk_value.h"

namespace server_api {

// The user-attribute service: read, write, add to and subtract from the
// player's server attributes. Owns the player's attribute model, refreshed in
// place by every "attr.getAll" reply it asked for. Every request returns
// false (and never calls back) when no request can be made; otherwise its
// callback, when given, gets the reply once with the error code first.
// Arguments left at their default (empty text, 0) are not sent.
class TrelkApiModuleUserAttr : public TrelkApiBase {
 public:
  using Value = server_client::TrelkValue;
  using AttributeList = std::vector<UserAttribute>;

  using GetCallback = std::function<void(const std::string& errorCode, const std::string& key,
                                         const std::string& login, const std::string& provider, std::int32_t userID,
                                         const Value& val)>;
  using SetCallback = server_api::UserAttributes::SetCallback;
  using IncCallback = std::function<void(const std::string& errorCode, const std::string& key, std::int32_t val)>;
  using DecCallback = IncCallback;
  using GetMultiCallback = std::function<void(const std::string& errorCode, const AttributeList& data,
                                              const std::string& key, const std::string& login,
                                              const std::string& provider, const std::string& tag,
                                              std::int32_t userID, const std::string& userName)>;
  using SetMultiCallback =
      std::function<void(const std::string& errorCode, const AttributeList& data, const std::string& key)>;
  using GetAllCallback =
      std::function<void(const std::string& errorCode, const std::shared_ptr<server_api::UserAttributes>& attributes)>;
  using GetPrivateCallback = std::function<void(const std::string& errorCode, const AttributeList& data)>;
  using GetPublicCallback = GetPrivateCallback;

  TrelkApiModuleUserAttr();

  // The player's attributes; the same object across refreshes.
  const std::shared_ptr<server_api::UserAttributes>& UserAttributes() const { return mUserAttributes; }
  void SetUserAttributes(std::shared_ptr<server_api::UserAttributes> attributes);

  bool Get(const std::string& key, const std::string& login = {}, const std::string& provider = {},
           std::int32_t userID = 0, GetCallback callback = {});
  bool Set(const std::string& key, Value val, SetCallback callback = {});
  bool Inc(const std::string& key, std::int32_t val, IncCallback callback = {});
  bool Dec(const std::string& key, std::int32_t val, DecCallback callback = {});
  bool GetMulti(const std::vector<std::string>& keys, const std::string& login = {},
                const std::string& provider = {}, const std::string& tag = {}, std::int32_t userID = 0,
                const std::string& userName = {}, GetMultiCallback callback = {});
  bool SetMulti(const std::vector<UserAttributeSetMulti>& data, SetMultiCallback callback = {});
  // The reply's list is applied to UserAttributes() whatever its error code.
  bool GetAll(GetAllCallback callback = {});
  bool GetPrivate(GetPrivateCallback callback = {});
  bool GetPublic(const std::string& login = {}, const std::string& provider = {}, std::int32_t userID = 0,
                 const std::string& userName = {}, GetPublicCallback callback = {});

 private:
  bool IncOrDec(const request_types::RequestType& type, const std::string& key, std::int32_t val,
                IncCallback callback);

  std::shared_ptr<server_api::UserAttributes> mUserAttributes;
};

}  // namespace server_api
