#ifndef TESTS_YUB_SIGNAL_SIGNAL_E2E_FIXTURE_H_
#define TESTS_YUB_SIGNAL_SIGNAL_E2E_FIXTURE_H_

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devserver/dev_signal_service.h"
#include "login_peer.h"
#include "support/yub/yub_dev_server_fixture.h"

namespace signal_test {

// One thing this process's host heard through the signalling family.
struct Heard {
  std::string kind;  // "answer", "online", "sync", "offline", "channels", "members"
  std::string operation;  // of an answer
  int code = 0;           // an answer's result code, a notice's event type, a list's count
  bool has_result = false;
  int members = -1;
  std::string channel_id;
  std::string from;
  std::string request_id;
  std::string custom;
};

// Callbacks arrive on the library's core thread.
class Recorder {
 public:
  void Add(Heard heard);
  std::vector<Heard> of(const std::string& kind);
  // Waits (bounded) for something that `match` accepts; it is copied to `out`.
  bool WaitFor(const std::function<bool(const Heard&)>& match, Heard* out = nullptr);
  bool WaitForAnswer(const std::string& operation, Heard* out = nullptr);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Heard> heard_;
};

// The development server with alice and bob; this process logs alice in
// through the C interface and hears everything through the signalling
// callbacks; bob is a peer process.
class SignalE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override;
  bool LoginAlice();
  std::unique_ptr<login_test::LoginPeer> StartPeer(const std::string& account);
  testing_support::DevSignalService* signal() { return server_.service<testing_support::DevSignalService>(); }

  // user_data of an operation: the recorder and the operation's name.
  struct AnswerTo {
    Recorder* recorder;
    const char* operation;
  };
  const void* To(const char* operation);
  static void OnAnswer(int code, void* result, const void* user_data);

  Recorder seen_;
  std::vector<std::unique_ptr<AnswerTo>> answer_tags_;
  std::unique_ptr<testing_support::LoginHost> host_;
  int peers_ = 0;
};

}  // namespace signal_test

#endif  // TESTS_YUB_SIGNAL_SIGNAL_E2E_FIXTURE_H_
