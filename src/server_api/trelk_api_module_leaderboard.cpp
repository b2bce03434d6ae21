/*
 * Sends the two Leaderboard requests and unpacks their replies. Get reads a page of records, the
 * "self" record and the period fields, and hands them over in one callback; Place passes on just
 * the code and a board id. There are no pushes here, so the module keeps no state between calls.
 */
#include "server_api/trelk_api_module_leaderboard.h"

#include "server_api/trelk_record_reader.h"

namespace server_api {

using server_client::TrelkObject;
using server_client::TrelkObjectPtr;
namespace rt = request_types;

bool TrelkApiModuleLeaderboard::Get(const std::string& boardID, std::int32_t minPlace, std::int32_t limit,
                                    bool getSelf, bool getPrev, std::int32_t entityID, GetCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Leaderboard", "Get");
  // The values go without names, so their order tells them apart. Get("daily", 1, 50) passes
  // "daily", 1, 50, false, false, 0, which puts 1 in minPlace and 50 in limit.
  return Send(kReq, {boardID, minPlace, limit, getSelf, getPrev, entityID},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                const TrelkObject& d = ReplyData(std::string(kReq.type), code, reply);
                // Read ahead of the callback test, so the rows are unpacked on every reply; the
                // other fields wait until a callback is known.
                std::vector<LeaderboardRecord> list = record::ReadList<LeaderboardRecord>(d, "list");
                if (!callback) return;
                // Taken from the reply and not from the argument, which the lambda doesn't
                // capture.
                std::string board = record::ReadString(d, "boardID");
                LeaderboardRecord self = record::ReadRecord<LeaderboardRecord>(d, "self");
                float timeLeft = record::ReadFloat(d, "timeLeft");
                std::int32_t period = record::ReadInt(d, "period");
                std::int32_t startTS = record::ReadInt(d, "startTS");
                std::int32_t endTS = record::ReadInt(d, "endTS");
                callback(code, board, list, self, timeLeft, period, startTS, endTS);
              });
}

bool TrelkApiModuleLeaderboard::Place(const std::string& boardID, std::int32_t entityID, bool getPrev,
                                      PlaceCallback callback) {
  static constexpr const rt::RequestType& kReq = rt::Request("Leaderboard", "Place");
  return Send(kReq, {boardID, entityID, getPrev},
              [callback = std::move(callback)](const std::string& code, const TrelkObjectPtr& reply) {
                if (callback) callback(code, record::ReadString(ReplyData(std::string(kReq.type), code, reply), "boardID"));
              });
}

}  // namespace server_api
