#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/core/core_callback_param.h"
#include "core/core/link_packer.h"
#include "core/core/link_service_interface.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_service/service/auth/auth_protocol.h"
#include "yub_service/service/auth/auth_service.h"
#include "yub_service/service/auth/login_tasks.h"
#include "yub_service/service/lbs/lbs_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

using Events = std::vector<std::string>;

// The first frames a link was asked to send, in wire form,
// whether the link takes what it is sent, and whether it reports a connect
// as connected before its ConnectLink returns.
struct FirstFrames {
  Events sent;
  bool link_takes_sends = true;
  bool connects_at_once = false;
};

std::string Wire(const base::core::LinkFrame& frame, const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  base::core::LinkPacker packer(buffer);
  frame.marshal(packer);
  body.marshal(packer);
  EXPECT_TRUE(packer.endpack());
  return std::string(packer.wire_data(), packer.wire_size());
}

// A link that only notes the connects it is asked for, in one list with the
// login reports, so the order of the two can be read, and the frames it is
// given.
class NotingLink : public base::core::ILinkService {
 public:
  NotingLink(unsigned short id, std::shared_ptr<Events> events, std::shared_ptr<FirstFrames> frames)
      : ILinkService(id), events_(std::move(events)), frames_(std::move(frames)) {}
  void Release() override { delete this; }
  void Invoke_Ping(std::function<void()>) override {}
  void Remote_Ping(base::core::YubTask*) override {}
  void SetBeginSpeedCalc() override {}
  bool ReConnect() override { return false; }
  bool ConnectLink(const std::string& host, unsigned short port, unsigned int) override {
    events_->push_back("connect " + host + ":" + std::to_string(port));
    if (frames_->connects_at_once) {
      auto core = IYubCore_Get();
      if (auto* auth = base::core::ServiceOf<IAuthLinkEvents>(core))
        auth->Invoke_LoginAfterConnected(true);
    }
    return true;
  }
  void SetClosing() override {}
  bool DisConnect() override { return true; }
  bool SendPacket(base::core::LinkFrame& frame, const nbase::Marshallable& body) override {
    frames_->sent.push_back(Wire(frame, body));
    events_->push_back("send");
    return frames_->link_takes_sends;
  }
  void RegisterCallback(base::core::ILinkSocketCallback*) override {}
  void UnRegisterCallback() override {}
  base::core::ILinkSocketCallback* GetCallback() override { return nullptr; }
  int GetNetworkDelay() const override { return 0; }
  void AttachASymmetricKeyVersionUpdate(const std::function<void(const nbase::Unpack&, int)>&) override {}
  bool Create(std::function<void(std::shared_ptr<base::core::IYubCore>, bool)>) override { return true; }

 private:
  std::shared_ptr<Events> events_;
  std::shared_ptr<FirstFrames> frames_;
};

// Address discovery that knows one link address and one stored default.
class FixedLbs : public ILbsService {
 public:
  FixedLbs(std::string host, uint16_t port) : ILbsService(base::core::SVID_YUB_LBS), host_(std::move(host)), port_(port) {}
  void Release() override { delete this; }
  bool GetDefaultHost(DefaultHostType, HostData& data) override {
    data.address = "10.0.0.1";
    data.port = 9;
    return true;
  }
  bool NeedUpdateLbs(std::string&) override { return false; }
  bool UpdateLbs(const std::string&) override { return false; }
  void GetLinkAddress(std::string& host, uint16_t& port) override {
    host = host_;
    port = port_;
  }
  void GetUlkAccessAddress(std::string&) override {}
  std::string GetLbsURL() override { return std::string(); }
  std::vector<std::string> GetTurns(bool) override { return {}; }
  void AddSwitchCount(int) override {}
  void InitHosts() override {}

 private:
  std::string host_;
  uint16_t port_;
};

// Runs each task the moment it is posted, and what that task posts right
// after it, in order: a core thread that takes every post before its poster
// goes on, the poster's worst case.
class EagerCoreThread {
 public:
  AuthService::CoreTaskPoster Poster() {
    return [this](const std::function<void()>& task) { Post(task); };
  }

 private:
  void Post(const std::function<void()>& task) {
    queue_.push_back(task);
    if (running_)
      return;
    running_ = true;
    while (!queue_.empty()) {
      const std::function<void()> next = std::move(queue_.front());
      queue_.pop_front();
      next();
    }
    running_ = false;
  }

  std::deque<std::function<void()>> queue_;
  bool running_ = false;
};

class LoginTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    auto events = events_;
    auto frames = frames_;
    base::core::SetLinkServiceFactory(
        [events, frames](std::weak_ptr<base::core::IYubCore>, unsigned short id) -> base::core::ILinkService* {
          return new NotingLink(id, events, frames);
        });
  }
  void TearDown() override { base::core::SetLinkServiceFactory(nullptr); }

  std::function<void(base::core::IAsynCallbackParam*)> Reporter() {
    auto events = events_;
    return [events](base::core::IAsynCallbackParam* param) {
      auto* result = static_cast<LoginResultParam*>(param);
      events->push_back("step " + std::to_string(result->step) + " code " + std::to_string(result->code));
    };
  }

  // Also notes the core's login status at each report.
  std::function<void(base::core::IAsynCallbackParam*)> StatusReporter() {
    auto events = events_;
    return [events](base::core::IAsynCallbackParam* param) {
      auto* result = static_cast<LoginResultParam*>(param);
      events->push_back("step " + std::to_string(result->step) + " code " + std::to_string(result->code) +
                        " status " + std::to_string(IYubCore_Get()->GetLoginStatus()));
    };
  }

  // Registers on core zero an address service answering `address`:7000 and a
  // new auth service beside it (the core owns both).
  static void RegisterAuth(testing_support::ScopedCoreZero& core_zero, const std::string& address,
                           AuthService** auth) {
    *auth = new AuthService();
    ASSERT_TRUE(core_zero.core()->RegisterService(new FixedLbs(address, 7000)));
    ASSERT_TRUE(core_zero.core()->RegisterService(*auth));
  }

  static base::core::AccountInfo Alice() {
    base::core::AccountInfo info;
    info.account = "alice";
    info.token = "alice-token";
    return info;
  }

  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  std::shared_ptr<FirstFrames> frames_ = std::make_shared<FirstFrames>();
  // The login's steps run on the core thread; core 0 is never started, so
  // this thread stands in for it.
  testing_support::NumberedThread core_thread_{kThreadCore, "core"};
};

TEST_F(LoginTasks, ConnectTaskHandsOverTheConnectThenAnnouncesStepZero) {
  struct Case {
    const char* name;
    std::string address;
    base::core::LoginStatus login_status;
    bool force;
    Events expected;
    std::string auth_server;  // what later login reports carry
  } cases[] = {
      {"listed address", "127.0.0.1", base::core::kLoginStatusNone, false,
       {"connect 127.0.0.1:7000", "step 0 code 200"}, "127.0.0.1:7000"},
      {"forced to the stored default", "127.0.0.1", base::core::kLoginStatusNone, true,
       {"connect 10.0.0.1:9", "step 0 code 200"}, "10.0.0.1:9"},
      {"kicked with reason 3 still connects", "127.0.0.1", base::core::kLoginStatusKickedReason3, false,
       {"connect 127.0.0.1:7000", "step 0 code 200"}, "127.0.0.1:7000"},
      {"kicked", "127.0.0.1", base::core::kLoginStatusKicked, false, {"step 1 code 415"}, ":0"},
      {"no address", "", base::core::kLoginStatusNone, false, {"step 1 code 415"}, ":0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_->clear();
    testing_support::ScopedCoreZero core_zero("alice");
    AuthService* auth = nullptr;
    ASSERT_NO_FATAL_FAILURE(RegisterAuth(core_zero, c.address, &auth));
    core_zero.core()->SetLoginStatus(c.login_status);

    core_thread_.Run([&] { ConnectLinkTask(Reporter(), c.force).RunGuarded(); });

    EXPECT_EQ(*events_, c.expected);
    EXPECT_NE(core_zero.core()->GetService(base::core::SVID_YUB_LINK), nullptr);
    std::string host;
    uint32_t port = 0;
    auth->GetAuthServerInfo(host, port);
    EXPECT_EQ(host + ":" + std::to_string(port), c.auth_server);
  }
}

// The login's caller is not the core thread: the core may run the connect,
// and the link report it connected, before the caller has posted anything
// else. The request sent still carries the session id of this login (a new
// one unless it is a relogin).
TEST_F(LoginTasks, ConnectReportedBeforeTheLoginCallHasReturned) {
  struct Case {
    const char* name;
    bool relogin;
    bool new_session;
  } cases[] = {
      {"login", false, true},
      {"relogin", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_->clear();
    *frames_ = FirstFrames();
    frames_->connects_at_once = true;
    testing_support::ScopedCoreZero core_zero("alice");
    AuthService* auth = nullptr;
    ASSERT_NO_FATAL_FAILURE(RegisterAuth(core_zero, "127.0.0.1", &auth));
    auth->SetAuthCallback(Reporter());
    EagerCoreThread core_thread;
    auth->SetCoreTaskPosterForTesting(core_thread.Poster());
    const std::string previous_session = "previous-login-session";
    core_zero.core()->SetSessionID(previous_session);
    base::core::AccountInfo info = Alice();

    core_thread_.Run([&] { auth->Invoke_Login(0, info, c.relogin, false); });

    const std::string session = core_zero.core()->GetSessionID();
    EXPECT_EQ(session != previous_session, c.new_session);
    EXPECT_EQ(*events_, (Events{"connect 127.0.0.1:7000", "step 0 code 200", "send", "step 2 code 200"}));
    ASSERT_EQ(frames_->sent.size(), 1u);
    EXPECT_NE(frames_->sent[0].find(session), std::string::npos);
    EXPECT_EQ(frames_->sent[0].find(previous_session) == std::string::npos, c.new_session);
  }
}

// The login request leaves before step 2 is announced, so the host's
// callback runs while it travels; a refusal the core gives at once comes
// after the send, so it is reported after step 2, and the status drops only
// then.
TEST_F(LoginTasks, RequestLeavesBeforeStepTwoAndAnImmediateRefusalFollowsIt) {
  struct Case {
    const char* name;
    bool link_takes_it;
    Events expected;
  } cases[] = {
      {"sent", true, {"send", "step 2 code 200 status 1"}},
      {"refused at once", false, {"send", "step 2 code 200 status 1", "step 3 code 415 status 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *frames_ = FirstFrames();
    frames_->link_takes_sends = c.link_takes_it;
    testing_support::ScopedCoreZero core_zero("alice");
    AuthService* auth = nullptr;
    ASSERT_NO_FATAL_FAILURE(RegisterAuth(core_zero, "127.0.0.1", &auth));
    auth->SetAuthCallback(StatusReporter());
    base::core::AccountInfo info = Alice();
    auth->Invoke_Login(0, info, false, false);
    core_thread_.Run([&] { ConnectLinkTask(StatusReporter(), false).RunGuarded(); });
    events_->clear();

    core_thread_.Run([&] { LoginTask(info, StatusReporter()).RunGuarded(); });
    core_thread_.Flush();

    EXPECT_EQ(*events_, c.expected);
  }
}

// The login's answer comes through the core's dispatch like any other: a
// body that cannot be read ends the login as a time-out would (the host hears
// step 3 and the status drops) instead of unwinding the dispatch with the
// host left waiting.
TEST_F(LoginTasks, AnAnswerOfTheLoginEndsItEvenWhenItsBodyIsBroken) {
  struct Case {
    const char* name;
    uint16_t res;
    std::string body;
    Events expected;
  } cases[] = {
      {"refused", 417, std::string(), {"step 3 code 417 status 0"}},
      {"broken body", 200, std::string("\x05\x01", 2), {"step 3 code 408 status 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *frames_ = FirstFrames();
    testing_support::ScopedCoreZero core_zero("alice");
    AuthService* auth = nullptr;
    ASSERT_NO_FATAL_FAILURE(RegisterAuth(core_zero, "127.0.0.1", &auth));
    auth->SetAuthCallback(StatusReporter());
    base::core::AccountInfo info = Alice();
    auth->Invoke_Login(0, info, false, false);
    core_thread_.Run([&] {
      ConnectLinkTask(StatusReporter(), false).RunGuarded();
      LoginTask(info, StatusReporter()).RunGuarded();
    });
    ASSERT_EQ(frames_->sent.size(), 1u);
    events_->clear();

    base::core::LinkFrame frame(base::core::SVID_YUB_AUTH, kAuthCidLogin);
    frame.ser = 1;  // the first serial of a fresh core
    frame.res = c.res;
    nbase::Unpack body(c.body.data(), c.body.size());
    bool handled = false;
    core_thread_.Run([&] { handled = core_zero.core()->HandleWaitablePacket(frame, body); });

    EXPECT_TRUE(handled);
    EXPECT_EQ(*events_, c.expected);
  }
}

}  // namespace
}  // namespace service
}  // namespace yub
