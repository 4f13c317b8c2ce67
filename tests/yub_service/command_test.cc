#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/synchronization/waitable_event.h"
#include "core/core/result_code.h"
#include "core/core/service.h"
#include "core/core/core_callback_param.h"
#include "devserver/link/loopback_wire.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/packet.h"
#include "support/scoped_core_zero.h"
#include "tests/yub_user/store_thread.h"
#include "yub_service/request/command.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using yub::service::Command;
using yub::service::CommandAnswer;
using yub::service::kCoreTimeout;
using yub::service::PartialReply;
using yub::service::Unposted;

constexpr uint8_t kProbeSid = 99;  // no real service has it

struct ProbeRequest : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override { pack.push_uint32(value); }
  void unmarshal(const nbase::Unpack&) override {}
  uint32_t value = 0;
};

struct ProbeReply {
  void unmarshal(const nbase::Unpack& body) {
    text = body.pop_varstr();
    number = body.pop_uint32();
  }
  std::string text;
  uint32_t number = 0;
};

// What the row's handler was given.
struct Heard {
  int calls = 0;
  int32_t code = 0;
  uint32_t value = 0;
  std::string text;
  uint32_t number = 0;
  bool on_core_thread = false;
  bool has_body = false;  // a partial reply's
};

class ProbeService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  static const Command<ProbeService, ProbeRequest, ProbeReply> kEcho;
  // Refused at once, on the caller's thread, when it cannot be posted.
  static const Command<ProbeService, ProbeRequest, ProbeReply> kEchoOrRefused;
  // Its reply body is extra: the answer stands without it.
  static const Command<ProbeService, ProbeRequest, PartialReply<ProbeReply>> kPartial;
  // Not answered; a copy outlives short link troubles.
  static const Command<ProbeService, ProbeRequest> kResent;
  static const Command<ProbeService, ProbeRequest> kForgotten;

  explicit ProbeService(Heard* heard) : IService(kProbeSid), heard_(heard) {}
  void Release() override { delete this; }
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override {
    return yub::service::DeliverAnswer(frame, body, callback);
  }

  void OnEcho(CommandAnswer<ProbeRequest, ProbeReply>& answer) {
    ++heard_->calls;
    heard_->code = answer.code;
    heard_->value = answer.request.value;
    heard_->text = answer.reply.text;
    heard_->number = answer.reply.number;
    heard_->on_core_thread =
        nbase::ThreadManager::QueryThreadId(nbase::ThreadManager::CurrentThread()) == yub::service::kThreadCore;
    if (answer.reply_callback)
      answer.reply_callback(nullptr);
  }

  void OnPartial(CommandAnswer<ProbeRequest, PartialReply<ProbeReply>>& answer) {
    ++heard_->calls;
    heard_->code = answer.code;
    heard_->has_body = answer.reply.body.has_value();
    if (answer.reply.body)
      heard_->text = answer.reply.body->text;
  }

 private:
  Heard* heard_;
};

const Command<ProbeService, ProbeRequest, ProbeReply> ProbeService::kEcho{kProbeSid, 3, &ProbeService::OnEcho};
const Command<ProbeService, ProbeRequest, ProbeReply> ProbeService::kEchoOrRefused{
    kProbeSid, 3, &ProbeService::OnEcho, kCoreTimeout, Unposted::kRefused};
const Command<ProbeService, ProbeRequest, PartialReply<ProbeReply>> ProbeService::kPartial{kProbeSid, 5,
                                                                                          &ProbeService::OnPartial};
const Command<ProbeService, ProbeRequest> ProbeService::kResent{kProbeSid, 6, nullptr, kCoreTimeout,
                                                                Unposted::kDropped, 2};
const Command<ProbeService, ProbeRequest> ProbeService::kForgotten{kProbeSid, 7};

std::shared_ptr<const ProbeRequest> Asked(uint32_t value) {
  auto request = std::make_shared<ProbeRequest>();
  request->value = value;
  return request;
}

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = new ProbeService(&heard_);
    ASSERT_TRUE(core_.core()->RegisterService(service_));
  }

  testing_support::ScopedCoreZero core_{"alice"};
  yub_user_test::StoreThread core_thread_{yub::service::kThreadCore, "core"};
  Heard heard_;
  ProbeService* service_ = nullptr;  // owned by the core
};

std::string EchoBody(const std::string& text, uint32_t number) {
  std::string body;
  testing_support::PutVarStr(&body, text);
  for (int shift = 0; shift < 32; shift += 8)
    body.push_back(static_cast<char>((number >> shift) & 0xff));
  return body;
}

TEST_F(CommandTest, AnAnswerReachesTheRowsHandlerAndAnUnreadableBodyEndsAsATimeOut) {
  const std::string whole = EchoBody("hello", 258);
  struct Case {
    const char* name;
    uint16_t res;
    std::string body;
    int32_t code;
    std::string text;
    uint32_t number;
  } cases[] = {
      {"read", 200, whole, 200, "hello", 258},
      {"truncated number", 200, whole.substr(0, whole.size() - 1), 408, "", 0},
      {"truncated text", 200, whole.substr(0, 3), 408, "", 0},
      {"length past the end", 200, std::string("\xff\xff\xff\x0f", 4), 408, "", 0},
      {"empty", 200, std::string(), 408, "", 0},
      {"refused: body left unread", 404, std::string("\xff", 1), 404, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard_ = Heard();
    int replies = 0;
    base::core::LinkFrame frame(kProbeSid, 3);
    frame.res = c.res;
    nbase::Unpack body(c.body.data(), c.body.size());
    bool delivered = false;
    core_thread_.Run([&] {
      EXPECT_NO_THROW(delivered = service_->OnWaitablePacket(
                          frame, body,
                          yub::service::AnswerCallback(service_, ProbeService::kEcho, Asked(7),
                                                       [&replies](base::core::IAsynCallbackParam*) { ++replies; })));
    });
    EXPECT_TRUE(delivered);
    EXPECT_EQ(heard_.calls, 1);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(heard_.code, c.code);
    EXPECT_EQ(heard_.value, 7u);
    EXPECT_EQ(heard_.text, c.text);
    EXPECT_EQ(heard_.number, c.number);
  }
}

TEST_F(CommandTest, AWaitableOfSomethingElseIsNotAnAnswer) {
  base::core::LinkFrame frame(kProbeSid, 3);
  nbase::Unpack empty(nullptr, 0);
  EXPECT_FALSE(service_->OnWaitablePacket(frame, empty, base::core::CoreCallback(nullptr, nbase::any(7))));
  EXPECT_FALSE(service_->OnWaitablePacket(frame, empty, base::core::CoreCallback()));
  EXPECT_EQ(heard_.calls, 0);
}

// The core has no link: the request is refused at once, and the refusal is
// the one answer, heard on the core thread with the request as it was asked.
TEST_F(CommandTest, ANamedOperationPostsToTheCoreThreadAndHearsItsRefusal) {
  base::WaitableEvent done(false, false);
  ProbeRequest request;
  request.value = 9;
  yub::service::SendCommand(FROM_HERE, service_, ProbeService::kEcho, request,
                            [&done](base::core::IAsynCallbackParam*) { done.Signal(); });
  done.Wait();
  core_thread_.Flush();
  EXPECT_EQ(heard_.calls, 1);
  EXPECT_TRUE(heard_.on_core_thread);
  EXPECT_NE(heard_.code, base::core::ResultOk);
  EXPECT_EQ(heard_.value, 9u);
}

// A reply body the row marks partial: one that cannot be read leaves the
// server's code standing, without the body.
TEST_F(CommandTest, APartialReplyKeepsTheCodeWhenItsBodyCannotBeRead) {
  const std::string whole = EchoBody("hello", 258);
  struct Case {
    const char* name;
    uint16_t res;
    std::string body;
    bool has_body;
  } cases[] = {
      {"read", 200, whole, true},
      {"truncated", 200, whole.substr(0, 3), false},
      {"empty", 200, std::string(), false},
      {"refused", 404, whole, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard_ = Heard();
    base::core::LinkFrame frame(kProbeSid, 5);
    frame.res = c.res;
    nbase::Unpack body(c.body.data(), c.body.size());
    core_thread_.Run([&] {
      EXPECT_TRUE(service_->OnWaitablePacket(frame, body,
                                             yub::service::AnswerCallback(service_, ProbeService::kPartial, Asked(1))));
    });
    EXPECT_EQ(heard_.calls, 1);
    EXPECT_EQ(heard_.code, c.res);
    EXPECT_EQ(heard_.has_body, c.has_body);
    EXPECT_EQ(heard_.text, c.has_body ? "hello" : "");
  }
}

// The core refuses the send (not logged in, no link): the handler hears the
// refusal once, from the core thread, after the send has returned, as it
// would hear the server; without a core at all, the same.
TEST_F(CommandTest, ARefusalIsHeardAfterTheSendReturns) {
  struct Case {
    const char* name;
    bool with_core;
  } cases[] = {{"refused by the core", true}, {"no core", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard_ = Heard();
    int heard_before_return = -1;
    base::core::LinkFrame sent;
    core_thread_.Run([&] {
      sent = base::core::SendCommandNow(c.with_core ? yub::service::IYubCore_Get() : nullptr, service_,
                                        ProbeService::kEcho, ProbeRequest());
      heard_before_return = heard_.calls;
    });
    core_thread_.Flush();
    EXPECT_EQ(heard_before_return, 0);
    EXPECT_EQ(heard_.calls, 1);
    EXPECT_EQ(heard_.code, base::core::ResultNotLoggedIn);
    EXPECT_TRUE(heard_.on_core_thread);
    EXPECT_EQ(sent.ser != 0, c.with_core);
  }
}

// A row with resend tries leaves a copy under the serial it was sent with,
// even when the core refused it for want of a login; another row does not.
// The queue of a started core reports what it holds when the account goes.
TEST(CommandOnStartedCore, AResentRowLeavesACopyInTheResendQueue) {
  testing_support::ScopedCoreZero core_zero("alice");
  base::core::IYubCore* core = core_zero.core();
  core->Init(true);
  Heard heard;
  auto* service = new ProbeService(&heard);
  ASSERT_TRUE(core->RegisterService(service));
  std::vector<uint16_t> reported;
  core->RegisterResendTimeoutCallback([&reported](base::core::IAsynCallbackParam* param) {
    auto* expired = static_cast<base::core::ResendTimeoutCoreCallbackParam*>(param);
    reported.insert(reported.end(), expired->serials.begin(), expired->serials.end());
  });
  base::core::LinkFrame resent, forgotten;
  base::WaitableEvent done(false, false);
  ASSERT_TRUE(yub::service::PostCoreTask(FROM_HERE, [&] {
    resent = yub::service::SendCommandNow(service, ProbeService::kResent, ProbeRequest());
    forgotten = yub::service::SendCommandNow(service, ProbeService::kForgotten, ProbeRequest());
    done.Signal();
  }));
  done.Wait();
  ASSERT_NE(resent.ser, 0);
  ASSERT_NE(forgotten.ser, 0);
  EXPECT_EQ(resent.res, base::core::ResultNotLoggedIn);

  core->Logout(false);

  EXPECT_EQ(reported, std::vector<uint16_t>{resent.ser});
}

// A service that waits inside the frame it is handed (a refusal), so that a
// logout on another thread takes it down meanwhile.
class HeldService : public base::core::IService {
 public:
  struct Events {
    base::WaitableEvent handling{false, false};
    base::WaitableEvent logged_out{false, false};
    std::atomic<bool> released{false};
    std::atomic<int> handled{0};
    std::atomic<bool> released_while_handling{false};
  };
  explicit HeldService(Events* events) : IService(kProbeSid), events_(events) {}
  ~HeldService() override { events_->released = true; }
  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame&, const nbase::Unpack&) override {
    events_->handling.Signal();
    events_->logged_out.Wait();
    events_->released_while_handling = events_->released.load();
    events_->handled.fetch_add(1);
    return base::core::kOnPacketHandled;
  }

 private:
  Events* const events_;
};

// The core hands a service a frame on its thread while a logout on another
// thread takes that service down: the service is released once the frame
// was handled, never under it.
TEST(CommandOnStartedCore, AServiceTakenDownWhileItHandlesARefusalIsReleasedAfterIt) {
  testing_support::ScopedCoreZero core_zero("alice");
  base::core::IYubCore* core = core_zero.core();
  core->Init(true);
  HeldService::Events events;
  ASSERT_TRUE(core->RegisterService(new HeldService(&events)));
  // Not logged in: refused, and the refusal is handed over on the core thread.
  base::core::LinkFrame frame(kProbeSid, 7);
  ProbeRequest body;
  (void)core->SendPacket(frame, body);
  events.handling.Wait();

  core->Logout(false);
  EXPECT_EQ(core->GetService(kProbeSid), nullptr);
  EXPECT_FALSE(events.released.load());

  events.logged_out.Signal();
  base::WaitableEvent flushed(false, false);
  ASSERT_TRUE(core->PostTask(FROM_HERE, [&flushed] { flushed.Signal(); }));
  flushed.Wait();
  EXPECT_EQ(events.handled.load(), 1);
  EXPECT_FALSE(events.released_while_handling.load());
  EXPECT_TRUE(events.released.load());
}

// Without a core a waitable request could never be answered: the handler
// hears 20001 once, on the core thread.
TEST(CommandWithoutCore, AWaitableRequestIsRefusedThroughItsHandler) {
  yub_user_test::StoreThread core_thread{yub::service::kThreadCore, "core"};
  Heard heard;
  ProbeService service(&heard);
  ProbeRequest request;
  request.value = 4;
  core_thread.Run([&] { yub::service::SendCommandNow(&service, ProbeService::kEcho, request); });
  core_thread.Flush();
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.code, base::core::ResultNotLoggedIn);
  EXPECT_EQ(heard.value, 4u);
  EXPECT_TRUE(heard.on_core_thread);
}

// No core thread takes the post: a row that allows it is refused at once on
// the caller's thread; any other is dropped (its handler never runs off the
// core thread).
TEST(CommandWithoutCoreThread, AnUnpostedRequestIsRefusedOnlyWhereTheRowSaysSo) {
  testing_support::ScopedCoreZero core("alice");
  Heard heard;
  auto* service = new ProbeService(&heard);
  ASSERT_TRUE(core.core()->RegisterService(service));
  struct Case {
    const char* name;
    const Command<ProbeService, ProbeRequest, ProbeReply>& row;
    int calls;
  } cases[] = {{"refused", ProbeService::kEchoOrRefused, 1}, {"dropped", ProbeService::kEcho, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard = Heard();
    int replies = 0;
    ProbeRequest request;
    request.value = 5;
    yub::service::SendCommand(FROM_HERE, service, c.row, request,
                              [&replies](base::core::IAsynCallbackParam*) { ++replies; });
    EXPECT_EQ(heard.calls, c.calls);
    EXPECT_EQ(replies, c.calls);
    if (c.calls) {
      EXPECT_EQ(heard.code, base::core::ResultNotLoggedIn);
      EXPECT_EQ(heard.value, 5u);
      EXPECT_FALSE(heard.on_core_thread);
    }
  }
}

// A logout takes the service down while a request to it is on its way (its
// post not yet run, or the core's refusal of it not yet delivered): the row's
// handler still hears it once, on the core thread, with the logout's code or
// the refusal's.
TEST(CommandAcrossALogout, ARequestOnItsWayIsAnsweredOnceWhenALogoutTakesItsServiceDown) {
  testing_support::ScopedCoreZero core_zero("alice");
  yub_user_test::StoreThread core_thread{yub::service::kThreadCore, "core"};
  base::core::IYubCore* core = core_zero.core();
  const struct {
    const char* name;
    bool posted;  // else sent on the core thread and refused there
  } cases[] = {{"posted before the logout ran", true}, {"refused just before the logout", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Heard heard;
    auto* service = new ProbeService(&heard);
    ASSERT_TRUE(core->RegisterService(service));
    ProbeRequest request;
    request.value = 7;
    int replies = 0;
    const yub::service::ReplyCallback reply = [&replies](base::core::IAsynCallbackParam*) { ++replies; };
    // The logout waits on the core thread until the request is on its way.
    base::WaitableEvent asked(false, false);
    ASSERT_TRUE(nbase::ThreadManager::PostTask(yub::service::kThreadCore, [&] {
      asked.Wait();
      if (!c.posted)
        (void)yub::service::SendCommandNow(service, ProbeService::kEcho, request, reply);
      core->Logout(false);
    }));
    if (c.posted)
      yub::service::SendCommand(FROM_HERE, service, ProbeService::kEcho, request, reply);
    asked.Signal();
    core_thread.Flush();
    core_thread.Flush();
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(heard.code, base::core::ResultNotLoggedIn);
    EXPECT_EQ(heard.value, 7u);
    EXPECT_TRUE(heard.on_core_thread);
    EXPECT_EQ(core->GetService(kProbeSid), nullptr);
  }
}

}  // namespace
