#pragma once

#include <string>

#include "server_client/trelk_object.h"

namespace server_client {

// JSON text of a message body for the log: the values of "ckey", "auth",
// "authInt", "password" and "token" become "***" at any depth.
std::string MaskedJSONString(const TrelkObject& body);
std::string MaskedJSONString(const TrelkValue& body);

}  // namespace server_client
