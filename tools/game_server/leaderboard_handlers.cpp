/*
 * Ranks accounts by experience on three boards whose time is cut into back-to-back runs of fixed
 * length. A run's number is computed from the clock, so a new run starts without any reset step:
 * AddScore simply begins writing under the next number. The two request handlers read a run back
 * from the store, current or previous, and take a player's place from the position in the list the
 * store returns.
 */
#include "leaderboard_handlers.h"

#include <algorithm>
#include <iterator>

#include <nlohmann/json.hpp>

#include "request_fields.h"

namespace game_server {

using server_client::TrelkList;
using server_client::TrelkObjectPtr;

namespace {

// The two arrays are matched by index, so a new board needs an entry at the same position in both.
const char* const kBoards[] = {"exp_7days", "exp_30days", "exp_90days"};
constexpr std::int64_t kBoardDays[] = {7, 30, 90};

}  // namespace

// The account must exist, because its name is read straight from the found record. An avatarURL
// that is not text is written as an empty string.
std::string PlayerInfoText(AccountStore& store, std::int64_t a) {
  TrelkValue url = store.Attribute(a, "avatarURL");
  nlohmann::json info = {{"name", store.FindById(a)->name},
                         {"id", a},
                         {"avatarURL", url.AsString() ? *url.AsString() : std::string()},
                         {"avatarID", store.IntAttribute(a, "avatarID")},
                         {"level", store.IntAttribute(a, "level")}};
  return info.dump();
}

LeaderboardHandlers::LeaderboardHandlers(const ServerSettings& settings, AccountStore& store)
    : settings_(settings), store_(store) {}

void LeaderboardHandlers::Register(Dispatch& d) {
  d.Add("leaderboard.get", this, &LeaderboardHandlers::LeaderboardGet);
  d.Add("leaderboard.place", this, &LeaderboardHandlers::LeaderboardPlace);
}

void LeaderboardHandlers::AddScore(std::int64_t account, std::int64_t exp, std::int64_t now) {
  for (const char* board : kBoards) {
    const std::int64_t run = BoardRun(board, now, nullptr, nullptr);
    // The run is worked out per board because the lengths differ. A race that gave no experience
    // adds no score, so it alone does not put a player on a board.
    if (exp > 0) store_.AddScore(board, run, account, exp, now);
  }
}

// Divides time into runs counted from 0. With 86400-second days, the 7-day board has a length of
// 604800, so now = 1000000 falls in run 1, from 604800 up to but not including 1209600. A name not
// in kBoards would get 7 days, which is why the request handlers check the name first.
std::int64_t LeaderboardHandlers::BoardRun(const std::string& board, std::int64_t now, std::int64_t* start,
                                 std::int64_t* end) const {
  std::int64_t days = 7;
  for (std::size_t i = 0; i < std::size(kBoards); ++i)
    if (board == kBoards[i]) days = kBoardDays[i];
  // The floor of 1 keeps the divisions below valid when the configured day length is zero or
  // negative.
  const std::int64_t length = std::max<std::int64_t>(1, days * settings_.leaderboardDaySeconds);
  // Negative times round down rather than towards zero, so now = -1 belongs to run -1 and not to
  // run 0.
  const std::int64_t run = now >= 0 ? now / length : -((-now + length - 1) / length);
  if (start) *start = run * length;
  if (end) *end = (run + 1) * length;
  return run;
}

std::string LeaderboardHandlers::LeaderboardGet(Request& r) {
  Fields f{r.in};
  const std::string* board = f.Text("boardID");
  const auto minPlace = f.Int("minPlace", false);
  const auto limit = f.Int("limit", false);
  const auto getSelf = f.Bool("getSelf", false);
  const auto getPrev = f.Bool("getPrev", false);
  f.Int("entityID", false);
  if (f.bad) return kBadRequest;
  r.out.Set("boardID", *board);
  if (std::find(std::begin(kBoards), std::end(kBoards), *board) == std::end(kBoards)) return "wrongBoard";
  if (minPlace.value_or(1) < 1 || limit.value_or(100) < 0) return "wrongValue";
  std::int64_t start = 0, end = 0;
  std::int64_t run = BoardRun(*board, r.now, &start, &end);
  if (getPrev.value_or(false)) {
    // The whole window moves back by one length. Its end is then no later than now, so timeLeft
    // comes out as 0.
    const std::int64_t length = end - start;
    --run;
    start -= length;
    end -= length;
  }
  const auto scores = store_.Scores(*board, run);
  auto record = [&](std::size_t i) {
    return Map(TrelkObject{{"id", static_cast<std::int32_t>(scores[i].account)},
                           {"place", static_cast<std::int32_t>(i + 1)},
                           {"score", static_cast<double>(scores[i].score)},
                           {"info", PlayerInfoText(store_, scores[i].account)},
                           {"customInfo", ""}});
  };
  auto list = std::make_shared<TrelkList>();
  // Places count from 1 and indexes from 0: minPlace 3 with limit 2 gives indexes 2 and 3, shown
  // as places 3 and 4. At most 100 rows are sent, and a minPlace beyond the last score gives an
  // empty list.
  const std::size_t from = static_cast<std::size_t>(minPlace.value_or(1) - 1);
  const std::size_t count = static_cast<std::size_t>(std::min(limit.value_or(100), 100));
  for (std::size_t i = from; i < scores.size() && i < from + count; ++i) list->push_back(record(i));
  r.out.Set("list", list);
  TrelkObjectPtr self = Map(TrelkObject{{"id", static_cast<std::int32_t>(r.state.account)},
                                        {"place", 0},
                                        {"score", 0.0},
                                        {"info", PlayerInfoText(store_, r.state.account)},
                                        {"customInfo", ""}});
  // Searches the full score list, not just the requested rows, so a player outside them still gets
  // the real place. Place 0 means no score in this run.
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i].account == r.state.account) self = record(i);
  if (getSelf.value_or(false)) r.out.Set("self", self);
  r.out.Set("timeLeft", static_cast<double>(std::max<std::int64_t>(0, end - r.now)));
  r.out.Set("period", static_cast<std::int32_t>(run + 1));
  r.out.Set("startTS", static_cast<std::int32_t>(start));
  r.out.Set("endTS", static_cast<std::int32_t>(end));
  return "ok";
}

std::string LeaderboardHandlers::LeaderboardPlace(Request& r) {
  Fields f{r.in};
  const std::string* board = f.Text("boardID");
  const auto getPrev = f.Bool("getPrev", false);
  f.Int("entityID", false);
  if (f.bad) return kBadRequest;
  r.out.Set("boardID", *board);
  if (std::find(std::begin(kBoards), std::end(kBoards), *board) == std::end(kBoards)) return "wrongBoard";
  const std::int64_t run = BoardRun(*board, r.now, nullptr, nullptr) - (getPrev.value_or(false) ? 1 : 0);
  const auto scores = store_.Scores(*board, run);
  // These defaults stand for a player without a score in the run; the loop overwrites them when it
  // finds one.
  r.out.Set("place", 0);
  r.out.Set("score", 0.0);
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i].account == r.state.account) {
      r.out.Set("place", static_cast<std::int32_t>(i + 1));
      r.out.Set("score", static_cast<double>(scores[i].score));
    }
  return "ok";
}

}  // namespace game_server
