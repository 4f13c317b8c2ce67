#ifndef TESTS_YUB_CHATROOM_ROOM_PEER_H_
#define TESTS_YUB_CHATROOM_ROOM_PEER_H_

// yub_chatroom_peer (room_peer_main.cc) in a child process: another member
// of a room, entered anonymously at a development server's chatroom link.

#include <memory>
#include <string>
#include <vector>

#include "login_peer.h"

namespace testing_support {

class RoomPeer {
 public:
  // `folder` is its data folder; `rsa_module` the server's key; `env`
  // ("NAME=value" texts) replaces those variables of this process's
  // environment for the peer.
  RoomPeer(const std::string& folder, const std::string& address, const std::string& rsa_module, int64_t room_id,
           const std::string& nick, const std::vector<std::string>& env = {});

  // Waits (bounded) until it has entered the room (again: `times` entries).
  bool WaitEntered(size_t times = 1);
  void Send(const std::string& client_msg_id, const std::string& text) {
    process_.Send("send " + client_msg_id + " " + text);
  }
  void Command(const std::string& line) { process_.Send(line); }
  login_test::LoginPeer& process() { return process_; }

 private:
  login_test::LoginPeer process_;
};

}  // namespace testing_support

#endif  // TESTS_YUB_CHATROOM_ROOM_PEER_H_
