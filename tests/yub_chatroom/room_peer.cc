/*
 * Starts the peer with its command-line arguments in the order its main reads them, and learns of
 * room entries by counting the "entered " lines it has printed.
 */
#include "room_peer.h"

#include "support/helper_process.h"
#include "support/poll_until.h"

namespace testing_support {

RoomPeer::RoomPeer(const std::string& folder, const std::string& address, const std::string& rsa_module,
                   int64_t room_id, const std::string& nick, const std::vector<std::string>& env)
    : process_({YUB_CHATROOM_PEER, folder, address, rsa_module, std::to_string(room_id), nick}, env) {}

bool RoomPeer::WaitEntered(size_t times) {
  return PollUntil([&] { return process_.CountLines("entered ") >= times; }, kHelperProcessLimit);
}

}  // namespace testing_support
