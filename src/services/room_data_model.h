/*
 * Plain data holders without behaviour: a user list, a season record filled whole by its
 * constructor, and three empty classes.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "interfaces/services/room_user_data.h"

namespace services {

// Room, season and module models that the running game does not create.
struct RoomDataModel {
  std::vector<RoomUserData> users;
};

struct SeasonModel {
  // The lists are taken by value and moved in, so temporaries are not copied. All nine values are
  // required.
  SeasonModel(int state, int level, int points, int id, int number, int timeLeft, bool vip, std::vector<int> rewards,
              std::vector<int> rewardsVip)
      : state(state), level(level), points(points), id(id), number(number), timeLeft(timeLeft), vip(vip),
        rewards(std::move(rewards)), rewardsVip(std::move(rewardsVip)) {}
  int state, level, points, id, number, timeLeft;
  bool vip;
  std::vector<int> rewards;
  std::vector<int> rewardsVip;
};

class RaceModule {};
class RoomModule {};
class PlayerModule {};

}  // namespace services
