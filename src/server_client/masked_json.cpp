/*
 * Renders a message body, whole map or single value, as log text by having JSONWriter append to a
 * fresh string.
 */
#include "server_client/masked_json.h"

#include "server_client/json_writer.h"

namespace server_client {

std::string MaskedJSONString(const TrelkObject& body) {
  std::string out;
  JSONWriter::WriteMasked(body, out);
  return out;
}

std::string MaskedJSONString(const TrelkValue& body) {
  std::string out;
  JSONWriter::WriteMasked(body, out);
  return out;
}

}  // namespace server_client
