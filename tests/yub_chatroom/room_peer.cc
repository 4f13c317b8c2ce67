#include "room_peer.h"

#include <chrono>
#include <thread>

namespace testing_support {

RoomPeer::RoomPeer(const std::string& folder, const std::string& address, const std::string& rsa_module,
                   int64_t room_id, const std::string& nick)
    : process_({YUB_CHATROOM_PEER, folder, address, rsa_module, std::to_string(room_id), nick}) {}

bool RoomPeer::WaitEntered(size_t times) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (process_.CountLines("entered ") < times) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace testing_support
