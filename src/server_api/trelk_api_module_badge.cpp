/*
 * Sends the Badge "Get" request and turns the "list" of its reply into UserBadge records for the
 * callback.
 */
#include "server_api/trelk_api_module_badge.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
namespace rt = request_types;

bool TrelkApiModuleBadge::Get(GetCallback callback) {
  // Static storage lets the lambda use kReq without capturing it, even after Get has returned.
  static constexpr const rt::RequestType& kReq = rt::Request("Badge", "Get");
  return Send(kReq, {}, [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
    std::vector<UserBadge> list = record::ReadList<UserBadge>(ReplyData(std::string(kReq.type), code, reply), "list");
    if (callback) callback(code, list);
  });
}

}  // namespace server_api
