#ifndef TESTS_LINK_LINK_HARNESS_H_
#define TESTS_LINK_LINK_HARNESS_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/handshakeprotocol/handshake_manager.h"
#include "core/core/link_socket.h"
#include "core/core/service.h"
#include "core/core/yub_core.h"
#include "devserver/link/loopback_server.h"

namespace link_test {

// What a service saw.
struct Seen {
  bool waitable = false;
  uint8_t sid = 0;
  uint8_t cid = 0;
  uint16_t ser = 0;
  uint16_t res = 0;
  std::string body;  // empty when bodies are not kept
  size_t body_size = 0;
};

class RecordingLinkService : public base::core::IService {
 public:
  explicit RecordingLinkService(unsigned short id) : IService(id) {}
  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;
  std::vector<Seen> seen();
  // Off: only each body's size is recorded, as a host that reads its answer
  // in place would (benchmarks of large bodies).
  void KeepBodies(bool keep) { keep_bodies_ = keep; }
  // `guard` only ends a hang; large transfers under a sanitizer need more.
  bool WaitFor(const std::function<bool(const std::vector<Seen>&)>& predicate,
               std::chrono::seconds guard = std::chrono::seconds(30));

 private:
  void Record(Seen seen);
  std::atomic<bool> keep_bodies_{true};
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Seen> seen_;
};

// Link events the core reported to the SDK side, in order: "connected",
// "connect failed", "disconnected", "ping N/M".
class LinkEvents {
 public:
  void Add(const std::string& event);
  std::vector<std::string> all();
  int Count(const std::string& event);
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& predicate);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

struct HarnessConfig {
  int asymmetric_index = 1;  // 1 RSA, 2 SM2
  int symmetric_index = 1;   // 1 RC4, 2 AES-128, 4 SM4
  int hand_shake_type = 0;   // 0 new form, 1 old form
  base::core::LinkSocketTiming timing;
  // Runs on the new core before its Init (suites linked with the core's
  // internals set its clock and intervals here).
  std::function<void(const std::shared_ptr<base::core::IYubCore>&)> before_init;
  std::string app_key = "e2e-app-key";  // the core's application token
  // The login request ConnectAndLogin and SendLogin send (auth service): a
  // short stand-in the loopback server echoes, unless a test needs a real one.
  uint8_t login_cid = 3;
  std::string login_body = "login:e2e";
};

// One core (id 0) with an auth service (2) and a test service (7) whose link
// goes to a loopback server.
class LinkHarness {
 public:
  static constexpr uint8_t kAuthSid = 2;
  static constexpr uint8_t kTestSid = 7;

  LinkHarness(testing_support::LoopbackServer* server, const HarnessConfig& config);
  ~LinkHarness();

  // Runs `task` on the core thread and waits for it.
  bool OnCore(std::function<void()> task);
  bool Connect(const std::string& host, uint16_t port, unsigned timeout_s = 10);
  // Connects to the server and logs in: the login rides in the handshake.
  bool ConnectAndLogin();
  // Sends the configured login request as a waitable request.
  void SendLogin();
  uint16_t SendWaitable(uint8_t sid, uint8_t cid, const std::string& body, int timeout_s = 30);
  uint16_t SendResendable(uint8_t sid, uint8_t cid, const std::string& body);
  uint16_t Send(uint8_t sid, uint8_t cid, const std::string& body);
  int NetworkDelay();

  std::shared_ptr<base::core::IYubCore> core() { return core_; }
  RecordingLinkService* auth() { return auth_; }
  RecordingLinkService* test_service() { return test_; }
  LinkEvents& events() { return events_; }
  // Calls of the should-switch-link-host callback: "forced" or "not forced".
  LinkEvents& host_switches() { return host_switches_; }
  testing_support::LoopbackServer* server() { return server_; }

 private:
  testing_support::LoopbackServer* server_;
  const uint8_t login_cid_;
  const std::string login_body_;
  std::shared_ptr<base::core::IYubCore> core_;
  RecordingLinkService* auth_ = nullptr;
  RecordingLinkService* test_ = nullptr;
  LinkEvents events_;
  LinkEvents host_switches_;
};

}  // namespace link_test

#endif  // TESTS_LINK_LINK_HARNESS_H_
