#pragma once

#include <string>

#include "server_client/trelk_object.h"

namespace server_client {

// JSON text of message values, with no white space added. Texts escape the
// backslash, the double quote and control characters; the key "params" is
// written as "param"; records (ITrelkObjectConvertable) are written as null.
class JSONWriter {
 public:
  static void Write(const TrelkValue& value, std::string& out);
  static void Write(const TrelkObject& map, std::string& out);
  // Same text with the values of credential keys ("ckey", "auth", "authInt",
  // "password", "token") replaced by "***" at any depth.
  static void WriteMasked(const TrelkValue& value, std::string& out);
  static void WriteMasked(const TrelkObject& map, std::string& out);
  static void WriteString(std::string_view text, std::string& out);
};

}  // namespace server_client
