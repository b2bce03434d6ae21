/*
 * Answers clan requests without keeping any clan state: one handler serves the six types, branches
 * on r.type, fills r.out and returns the status text.
 */
#include "clan_handlers.h"

#include <nlohmann/json.hpp>

#include "request_fields.h"

namespace game_server {

using server_client::TrelkList;

void ClanHandlers::Register(Dispatch& d) {
  for (const char* type : {"clan.login", "clan.say", "clan.last", "clan.get", "clan.info", "clan.search"})
    d.Add(type, this, &ClanHandlers::Clan);
}

std::string ClanHandlers::Clan(Request& r) {
  Fields f{r.in};
  if (r.type == "clan.say") {
    const std::string* line = f.Text("line");
    if (f.bad) return kBadRequest;
    // Counts bytes, not characters: 512 pass, 513 give "wrongValue". The f.bad check comes first
    // because line is dereferenced here.
    return line->size() > 512 ? "wrongValue" : "ok";
  }
  if (r.type == "clan.last") r.out.Set("list", std::make_shared<TrelkList>());
  // No clans here: empty lists, never a text the client cannot read as one.
  if (r.type == "clan.get") {
    r.out.Set("data", Map(TrelkObject{{"name", ""}}));
    r.out.Set("info", std::make_shared<TrelkList>());
  }
  if (r.type == "clan.info") {
    const auto id = f.Int("id");
    if (f.bad) return kBadRequest;
    // Sent as JSON text, not as an object: id 7 becomes {"id":7}.
    r.out.Set("info", nlohmann::json({{"id", *id}}).dump());
    r.out.Set("userInfos", std::make_shared<TrelkList>());
  }
  if (r.type == "clan.search") r.out.Set("results", std::make_shared<TrelkList>());
  return "ok";
}

}  // namespace game_server
