#pragma once

namespace server_client {

class TrelkObject;

// A record that travels inside a message body. The MessagePack writer writes it
// as the map it converts to.
class ITrelkObjectConvertable {
 public:
  virtual ~ITrelkObjectConvertable() = default;
  virtual TrelkObject ConvertToTrelkObject() const = 0;
};

}  // namespace server_client
