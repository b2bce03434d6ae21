#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace server_api {

// Plain shapes of logic-tree results. Nothing in the game fills or reads
// them; they only mirror what the server may send.
struct LogicRewardModel {
  std::string type;
  std::int32_t amount = 0;
  std::string errorCode;
  std::int32_t id = 0;
};

struct LogicResultModel {
  std::string type;
  std::int32_t hardMoney = 0;
  std::int32_t id = 0;
  std::int32_t softMoney = 0;
  std::string name;
  std::int32_t value = 0;
  std::vector<LogicRewardModel> rewards;
};

struct LogicModel {
  std::int32_t treeID = 0;
  std::string name;
  std::vector<LogicResultModel> results;
  std::int32_t id = 0;
  bool isSuccess = false;
};

struct LogicNoteModel {
  std::int32_t type = 0;
  std::vector<std::string> images;
  std::string discount;
  std::string desc;
};

struct LogicCustomModel {
  std::string type;
  std::string stringID;
  std::string nameID;
  std::int32_t id = 0;
};

}  // namespace server_api
