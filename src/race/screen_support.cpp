/*
 * Reads the user id from the communicator's auth part, but only once that singleton exists.
 */
#include "race/screen_support.h"

#include "server_client/trelk_auth_communicator.h"
#include "server_client/trelk_communicator.h"

namespace race {

int SignedInUserId() {
  if (!server_client::TrelkCommunicator::InstanceInitialized()) return 0;
  return server_client::TrelkCommunicator::Instance()->Auth().UserID();
}

}  // namespace race
