#pragma once

#include "platform/engine/component.h"

namespace race {

// One end of a block: its lane count and its number within the block. Its
// rotation is the key that the next block's entry must match.
class BlockConnectorController final : public platform::engine::Component {
 public:
  BlockConnectorController() = default;
  BlockConnectorController(int rows, int index) : _rows(rows), _index(index) {}

  int Rows() const { return _rows; }
  int Index() const { return _index; }

 private:
  int _rows = 0;
  int _index = 0;
};

}  // namespace race
