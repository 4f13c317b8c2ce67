#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "base/synchronization/waitable_event.h"
#include "core/core/result_code.h"
#include "core/core/service.h"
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
};

class ProbeService : public base::core::IService, public nbase::SupportWeakCallback {
 public:
  static const Command<ProbeService, ProbeRequest, ProbeReply> kEcho;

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

 private:
  Heard* heard_;
};

const Command<ProbeService, ProbeRequest, ProbeReply> ProbeService::kEcho{kProbeSid, 3, &ProbeService::OnEcho};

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

}  // namespace
