#pragma once

// The player attributes ("attr.*"): the client writes only its synced keys,
// with values of their kinds; other players show only their public keys.

#include <cstdint>
#include <string>

#include "account_store.h"
#include "request.h"

namespace game_server {

class AttributeHandlers {
 public:
  explicit AttributeHandlers(AccountStore& store);
  void Register(Dispatch& dispatch);

 private:
  std::string AttrGetAll(Request& r);
  std::string AttrGet(Request& r);
  std::string AttrGetMulti(Request& r);
  std::string AttrSet(Request& r);
  std::string AttrIncDec(Request& r);
  std::string AttrSetMulti(Request& r);
  std::string AttrGetPrivate(Request& r);
  std::string AttrGetPublic(Request& r);

  // A "set"/"inc"/"dec" of one client-writable key; the stored value in
  // `stored`.
  std::string WriteAttribute(std::int64_t account, const server_client::TrelkValue* key,
                             const server_client::TrelkValue* val, const std::string& action,
                             server_client::TrelkValue& stored);
  // The account a request names by id, social login or name; the sender's
  // own when it names none.
  std::int64_t OtherAccount(const server_client::TrelkObject& in, std::int64_t self, std::string& code);

  AccountStore& store_;
};

}  // namespace game_server
