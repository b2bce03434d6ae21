/*
 * Serves reads and writes of player attributes against the account store, with the key table
 * deciding what is allowed. Reads that may concern another player first resolve the account from
 * the request, then hold back that player's non-public keys. Single and batched writes go through
 * one routine that checks key, permission and value before it touches the store. Handlers return
 * "ok" or an error code as text and put their answer in the request's output.
 */
#include "attribute_handlers.h"

#include "attribute_keys.h"
#include "request_fields.h"
#include "server_client/message_pack_serializer.h"

namespace game_server {

using server_client::TrelkList;
using server_client::TrelkListPtr;
using server_client::TrelkObjectPtr;

namespace {

TrelkObjectPtr AttrEntry(std::string_view key, TrelkValue val) {
  return std::make_shared<TrelkObject>(TrelkObject{{"key", std::string(key)}, {"val", std::move(val)}});
}

// A stored attribute as the client reads it: ints as numbers even when unset.
TrelkValue Shown(AccountStore& store, std::int64_t account, const AttrKey& key) {
  TrelkValue v = store.Attribute(account, std::string(key.key));
  if (!v.IsNull()) return v;
  // Free keys take the numeric default below, so an unset "tutorial" reads as 0 and an unset
  // "facebook" as an empty string.
  if (key.kind == AttrKind::Text) return std::string();
  return 0;
}

}  // namespace

AttributeHandlers::AttributeHandlers(AccountStore& store) : store_(store) {}

void AttributeHandlers::Register(Dispatch& d) {
  d.Add("attr.getAll", this, &AttributeHandlers::AttrGetAll);
  d.Add("attr.get", this, &AttributeHandlers::AttrGet);
  d.Add("attr.getMulti", this, &AttributeHandlers::AttrGetMulti);
  d.Add("attr.set", this, &AttributeHandlers::AttrSet);
  d.Add("attr.inc", this, &AttributeHandlers::AttrIncDec);
  d.Add("attr.dec", this, &AttributeHandlers::AttrIncDec);
  d.Add("attr.setMulti", this, &AttributeHandlers::AttrSetMulti);
  d.Add("attr.getPrivate", this, &AttributeHandlers::AttrGetPrivate);
  d.Add("attr.getPublic", this, &AttributeHandlers::AttrGetPublic);
}

std::string AttributeHandlers::AttrGetAll(Request& r) {
  auto list = std::make_shared<TrelkList>();
  for (const auto& key : AttributeKeys()) list->push_back(AttrEntry(key.key, Shown(store_, r.state.account, key)));
  r.out.Set("data", list);
  return "ok";
}

std::string AttributeHandlers::AttrGetPrivate(Request& r) { return AttrGetAll(r); }

// Picks the account by the first identity given, in the order userID, login with provider,
// userName. A userID of 0 counts as not given, and a login without its provider is passed over.
// Once one kind is chosen there is no falling back: an unknown userID gives "noSuchUser" even if a
// valid userName came with it. `code` is written only on failure, so callers must set it to "ok"
// first and test it before using the returned id.
std::int64_t AttributeHandlers::OtherAccount(const TrelkObject& in, std::int64_t self, std::string& code) {
  Fields f{in};
  const auto userID = f.Int("userID", false);
  const std::string* login = f.Text("login", false);
  const std::string* provider = f.Text("provider", false);
  const std::string* userName = f.Text("userName", false);
  if (f.bad) {
    code = kBadRequest;
    return 0;
  }
  std::optional<std::int64_t> account;
  if (userID && *userID != 0) {
    if (store_.FindById(*userID)) account = *userID;
  } else if (login && provider && !login->empty()) {
    account = store_.BoundAccount(*provider, *login);
  } else if (userName && !userName->empty()) {
    if (auto named = store_.FindByName(*userName)) account = named->id;
  } else {
    return self;
  }
  if (!account) code = "noSuchUser";
  return account.value_or(0);
}

std::string AttributeHandlers::AttrGet(Request& r) {
  Fields f{r.in};
  const std::string* key = f.Text("key");
  if (f.bad) return kBadRequest;
  std::string code = "ok";
  const std::int64_t account = OtherAccount(r.in, r.state.account, code);
  if (code != "ok") return code;
  const AttrKey* def = FindAttributeKey(*key);
  if (!def) return "unknownKey";
  // Senders who name themselves get the same account as when they name nobody, so their own
  // private keys stay readable.
  if (account != r.state.account && !def->isPublic) return "notAllowed";
  r.out.Set("key", *key);
  r.out.Set("login", r.in.SafeGetValue<std::string>("login", ""));
  r.out.Set("provider", r.in.SafeGetValue<std::string>("provider", ""));
  r.out.Set("userID", static_cast<std::int32_t>(account));
  r.out.Set("val", Shown(store_, account, *def));
  return "ok";
}

std::string AttributeHandlers::AttrGetMulti(Request& r) {
  TrelkListPtr keys = r.in["keys"].AsList();
  if (!keys) return kBadRequest;
  std::string code = "ok";
  const std::int64_t account = OtherAccount(r.in, r.state.account, code);
  if (code != "ok") return code;
  auto list = std::make_shared<TrelkList>();
  // One refused key fails the whole request, and the output is filled only after the loop, so no
  // partial list is set.
  for (const TrelkValue& k : *keys) {
    const std::string* key = k.AsString();
    if (!key) return kBadRequest;
    const AttrKey* def = FindAttributeKey(*key);
    if (!def) return "unknownKey";
    if (account != r.state.account && !def->isPublic) return "notAllowed";
    list->push_back(AttrEntry(*key, Shown(store_, account, *def)));
  }
  r.out.Set("data", list);
  for (const char* echo : {"key", "login", "provider", "tag", "userName"})
    r.out.Set(echo, r.in.SafeGetValue<std::string>(echo, ""));
  r.out.Set("userID", static_cast<std::int32_t>(account));
  return "ok";
}

std::string AttributeHandlers::AttrGetPublic(Request& r) {
  std::string code = "ok";
  const std::int64_t account = OtherAccount(r.in, r.state.account, code);
  if (code != "ok") return code;
  auto list = std::make_shared<TrelkList>();
  // The name is not in the key table, so it is added by hand ahead of the public keys.
  list->push_back(AttrEntry("name", store_.FindById(account)->name));
  for (const auto& key : AttributeKeys())
    if (key.isPublic) list->push_back(AttrEntry(key.key, Shown(store_, account, key)));
  r.out.Set("data", list);
  return "ok";
}

// Checks run from key to permission to value, and the store is written once, at the end, so a
// refused call changes nothing. `stored` receives what was written, which for inc and dec is the
// new total, not the amount sent.
std::string AttributeHandlers::WriteAttribute(std::int64_t account, const TrelkValue* keyValue, const TrelkValue* val,
                                      const std::string& action, TrelkValue& stored) {
  if (!keyValue || !keyValue->AsString() || !val) return kBadRequest;
  const std::string& key = *keyValue->AsString();
  const AttrKey* def = FindAttributeKey(key);
  if (!def) return "unknownKey";
  if (!def->clientWritable) return "readOnly";
  if (action == "set") {
    switch (def->kind) {
      case AttrKind::Int: {
        auto i = AsInteger(*val);
        if (!i || !InInt32(*i)) return "wrongValue";
        stored = static_cast<std::int32_t>(*i);
        break;
      }
      case AttrKind::Text:
        if (!val->AsString() || val->AsString()->size() > kMaxAttrText) return "wrongValue";
        stored = *val;
        break;
      case AttrKind::Free: {
        std::vector<std::uint8_t> bytes;
        // Serialized only to measure it, since the limit applies to the encoded size; the bytes
        // are dropped and the value itself is stored.
        server_client::MessagePackSerializer::SerializeValue(*val, bytes);
        if (bytes.size() > kMaxAttrFreeBytes) return "wrongValue";
        stored = *val;
        break;
      }
    }
  } else if (action == "inc" || action == "dec") {
    auto i = AsInteger(*val);
    if (def->kind != AttrKind::Int || !i || !InInt32(*i)) return "wrongValue";
    // The amount and the total are both held to 32 bits. With 2147483647 stored, an inc of 1 is
    // refused; with 10 stored, a dec of -3 gives 13.
    const std::int64_t next = store_.IntAttribute(account, key) + (action == "inc" ? *i : -*i);
    if (!InInt32(next)) return "wrongValue";
    stored = static_cast<std::int32_t>(next);
  } else {
    return kBadRequest;
  }
  store_.SetAttribute(account, key, stored);
  return "ok";
}

std::string AttributeHandlers::AttrSet(Request& r) {
  TrelkValue stored;
  std::string code = WriteAttribute(r.state.account, r.in.Find("key"), r.in.Find("val"), "set", stored);
  if (code != "ok") return code;
  r.out.Set("key", r.in["key"]);
  r.out.Set("val", stored);
  return code;
}

std::string AttributeHandlers::AttrIncDec(Request& r) {
  TrelkValue stored;
  const std::string action = r.type == "attr.inc" ? "inc" : "dec";
  std::string code = WriteAttribute(r.state.account, r.in.Find("key"), r.in.Find("val"), action, stored);
  if (code != "ok") return code;
  r.out.Set("key", r.in["key"]);
  r.out.Set("val", stored);
  return code;
}

std::string AttributeHandlers::AttrSetMulti(Request& r) {
  TrelkListPtr items = r.in["data"].AsList();
  if (!items) return kBadRequest;
  auto list = std::make_shared<TrelkList>();
  for (const TrelkValue& item : *items) {
    TrelkObjectPtr m = item.AsObject();
    if (!m) return kBadRequest;
    const std::string* action = (*m)["action"].AsString();
    TrelkValue stored;
    // A missing or non-text action counts as "set"; other text is passed on and refused there
    // unless it is set, inc or dec.
    std::string code = WriteAttribute(r.state.account, m->Find("key"), m->Find("val"), action ? *action : "set", stored);
    // The request's transaction rolls back the earlier writes.
    if (code != "ok") throw RequestRefused(code);
    // WriteAttribute returned "ok", which it does only for a text key, so this dereference holds.
    list->push_back(AttrEntry(*(*m)["key"].AsString(), stored));
  }
  r.out.Set("data", list);
  r.out.Set("key", "");
  return "ok";
}

}  // namespace game_server
