#ifndef TESTS_YUB_CHATROOM_ROOM_SERVER_SCRIPT_H_
#define TESTS_YUB_CHATROOM_ROOM_SERVER_SCRIPT_H_

// A room link server for the chatroom library's suites: a loopback link
// server whose script answers the chatroom service's room login (2) with the
// room's information and the caller's member record, and its exit (4), and
// keeps what each login carried. Scripting calls may come from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/property.h"
#include "devserver/link/loopback_server.h"

namespace testing_support {

struct RoomLogin {
  int connection = 0;
  base::core::Property enter;
  base::core::Property client;
};

class RoomServerScript {
 public:
  RoomServerScript();

  // Starts the server (at `wanted`, 0: a port the system picks); points the
  // process's handshake at its RSA key.
  uint16_t Start(uint16_t wanted = 0);
  // Points it there again (a library clean-up ends the configuration with
  // the other process-wide objects).
  void ConfigureClient();
  LoopbackServer& server() { return server_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  // Login answers: 200 with the room's bag (tags 1 and 3 filled) and a member
  // record unless a code is set (answered without a body), or withheld.
  void SetLoginResult(uint16_t code);
  void WithholdLogins(bool withhold);
  // The body of the next login answer, as is (hostile frames).
  void SetNextLoginBody(const std::string& body);

  std::vector<RoomLogin> logins() const;
  int exits() const;
  bool WaitForLogins(size_t count);

  // A kick-out push on `connection`: reason and extension.
  bool Kick(int connection, uint32_t reason, const std::string& ext);

  // Every other command of the chatroom service (the room operations) is
  // kept and answered by `answer` (none set: 404).
  using OperationAnswer = std::function<LoopbackAction(const LoopbackFrame& request)>;
  void SetOperationAnswer(OperationAnswer answer);
  std::vector<LoopbackFrame> operations() const;
  bool WaitForOperations(size_t count);

 private:
  LoopbackAction Answer(const LoopbackFrame& request);
  LoopbackAction AnswerOperation(const LoopbackFrame& request);

  LoopbackServer server_;
  uint16_t port_ = 0;
  mutable std::mutex lock_;
  uint16_t login_code_ = 200;
  bool withhold_ = false;
  std::string next_body_;
  bool has_next_body_ = false;
  std::vector<RoomLogin> logins_;
  int exits_ = 0;
  OperationAnswer operation_answer_;
  std::vector<LoopbackFrame> operations_;
};

}  // namespace testing_support

#endif  // TESTS_YUB_CHATROOM_ROOM_SERVER_SCRIPT_H_
