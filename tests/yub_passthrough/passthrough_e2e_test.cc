// The pass-through proxy through the development server: a host written in C
// sends HTTP requests over the link to a local HTTP endpoint behind the
// server and hears the server's pushed HTTP messages; the same host asks for
// a chatroom's enter data.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/core/chatroom_enter_data.h"
#include "devserver/dev_chatroom_service.h"
#include "devserver/dev_srvproxy_service.h"
#include "support/http_server/http_server.h"
#include "proxy_c_host.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"

using testing_support::PollUntil;

namespace {

using testing_support::DevSrvProxyService;
using testing_support::HttpReply;
using testing_support::HttpRequestInfo;

// The answer to the request just sent.
ProxyCAnswer Send(const char* host, const char* path, int method, const char* header, const char* body) {
  const int before = proxy_c_answer_count();
  proxy_c_send(host, path, method, header, body);
  if (!PollUntil([&] { return proxy_c_answer_count() >= before + 1; })) {
    ADD_FAILURE() << "no answer";
    return ProxyCAnswer{-1, "", "", ""};
  }
  return proxy_c_answer(proxy_c_answer_count() - 1);
}

class PassThroughE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    ASSERT_TRUE(endpoint_.Start());
    endpoint_.SetHandler([](const HttpRequestInfo& request) {
      HttpReply reply = HttpReply::Text(201, "echo:" + request.method + ":" + request.body);
      reply.headers.emplace_back("X-Answer", "yes");
      return reply;
    });
    server_.service<DevSrvProxyService>()->SetEndpoint(endpoint_.port());
  }
  void TearDown() override {
    proxy_c_listen(0);
    YubDevServerFixture::TearDown();
  }
  bool LoginAlice() {
    if (!InitWithServer())
      return false;
    host_ = std::make_unique<testing_support::LoginHost>();
    return host_->LoginAndWait("alice");
  }
  int Push(const testing_support::LoopbackFrame& frame) { return server_.PushToAccount("alice", frame); }
  size_t ServerSaw() { return server_.requests(DevSrvProxyService::kSid, DevSrvProxyService::kSendHttpRequest).size(); }

  testing_support::HttpServer endpoint_;
  std::unique_ptr<testing_support::LoginHost> host_;
};

TEST_F(PassThroughE2E, RequestsReachTheEndpointAndTheirAnswersComeBack) {
  ASSERT_TRUE(LoginAlice());
  struct Case {
    int method;
    const char* path;
    const char* header;
    const char* body;
    const char* http_method;
    const char* answer;
  };
  const Case cases[] = {
      {0, "/items?page=2", "X-One: 1\r\nX-Two: two", "", "GET", "echo:GET:"},
      {1, "/items", "Content-Type: application/json\nX-One: 3", "{\"n\":1}", "POST", "echo:POST:{\"n\":1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.http_method);
    const size_t before = endpoint_.request_count();
    const ProxyCAnswer answer = Send("svc.internal", c.path, c.method, c.header, c.body);
    EXPECT_EQ(answer.code, 200);
    EXPECT_STREQ(answer.body, c.answer);
    EXPECT_NE(std::string(answer.header).find("X-Answer: yes\r\n"), std::string::npos) << answer.header;
    EXPECT_STREQ(answer.ext, "");
    ASSERT_EQ(endpoint_.request_count(), before + 1);
    const HttpRequestInfo seen = endpoint_.requests().back();
    EXPECT_EQ(seen.method, c.http_method);
    EXPECT_EQ(seen.target, c.path);
    EXPECT_EQ(seen.Header("Host"), "svc.internal");
    EXPECT_EQ(seen.Header("X-One"), c.method == 0 ? "1" : "3");
    EXPECT_EQ(seen.body, c.body);
  }
  EXPECT_EQ(endpoint_.requests().front().Header("X-Two"), "two");
}

TEST_F(PassThroughE2E, BadRequestsAreRefused) {
  ASSERT_TRUE(LoginAlice());
  struct Case {
    const char* name;
    const char* host;
    int method;
    const char* header;
    int code;
    bool reaches_server;
  };
  const Case cases[] = {
      {"no host", "", 0, "", 414, false},
      {"null host", nullptr, 0, "", 414, false},
      {"unknown method", "svc.internal", -1, "", 414, true},
      {"header splitting the request", "svc.internal", 0, "X-A: 1\rInjected: 2", 414, true},
      {"host splitting the request", "svc\r\nX-Evil: 1", 0, "", 414, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = ServerSaw();
    EXPECT_EQ(Send(c.host, "/x", c.method, c.header, "").code, c.code);
    EXPECT_EQ(ServerSaw(), before + (c.reaches_server ? 1 : 0));
  }
  EXPECT_EQ(endpoint_.request_count(), 0u);
  // The method travels as its decimal text, whatever it is.
  const std::string sent = server_.requests(DevSrvProxyService::kSid, 1).front().body;
  testing_support::WireReader body(sent);
  EXPECT_EQ(testing_support::BagTag(testing_support::ReadBag(body), 3), "-1");

  // No endpoint behind the server.
  server_.service<DevSrvProxyService>()->SetEndpoint(0);
  EXPECT_EQ(Send("svc.internal", "/x", 0, "", "").code, 502);
}

TEST_F(PassThroughE2E, UnreadableAnswerIsDroppedAndTheNextOneComes) {
  ASSERT_TRUE(LoginAlice());
  // A count of five entries and nothing after it: read as no answer at all.
  server_.AnswerRaw(DevSrvProxyService::kSid, DevSrvProxyService::kSendHttpRequest, std::string("\x05\x01", 2), 1);
  EXPECT_EQ(Send("svc.internal", "/x", 0, "", "").code, 408);
  // A reply without body text gives an empty one.
  server_.AnswerRaw(DevSrvProxyService::kSid, DevSrvProxyService::kSendHttpRequest,
                    testing_support::WriteBag({{4, "A: b\r\n"}}), 1);
  const ProxyCAnswer bare = Send("svc.internal", "/x", 0, "", "");
  EXPECT_EQ(bare.code, 200);
  EXPECT_STREQ(bare.header, "A: b\r\n");
  EXPECT_STREQ(bare.body, "");
  EXPECT_STREQ(Send("svc.internal", "/x", 1, "", "ok").body, "echo:POST:ok");
}

TEST_F(PassThroughE2E, PushedMessagesReachTheHost) {
  ASSERT_TRUE(LoginAlice());
  proxy_c_listen(1);
  const int before = proxy_c_message_count();
  ASSERT_EQ(Push(DevSrvProxyService::HttpMessage("carol", "{\"k\":1}", 18446744073709551615ull)), 1);
  // Unreadable: dropped, and the next one still comes.
  Push(testing_support::DevPushFrame(DevSrvProxyService::kSid, DevSrvProxyService::kReceivedHttpMsg,
                                     std::string("\x03\x01", 2)));
  // Only the sender: an empty body and the number 0.
  Push(testing_support::DevPushFrame(DevSrvProxyService::kSid, DevSrvProxyService::kReceivedHttpMsg,
                                     testing_support::WriteBag({{1, "dave"}})));
  // Another command of the service reaches nobody.
  Push(testing_support::DevPushFrame(DevSrvProxyService::kSid, 3, testing_support::WriteBag({{1, "erin"}})));
  ASSERT_TRUE(PollUntil([&] { return proxy_c_message_count() >= before + 2; }));
  ProxyCMessage first = proxy_c_message(before);
  EXPECT_STREQ(first.sender, "carol");
  EXPECT_STREQ(first.body, "{\"k\":1}");
  EXPECT_EQ(first.number, 18446744073709551615ull);
  ProxyCMessage second = proxy_c_message(before + 1);
  EXPECT_STREQ(second.sender, "dave");
  EXPECT_STREQ(second.body, "");
  EXPECT_EQ(second.number, 0u);

  // Switched off: a push is lost. A request answered behind it on the same
  // link shows it has been handled.
  proxy_c_listen(0);
  Push(DevSrvProxyService::HttpMessage("frank", "lost", 1));
  EXPECT_EQ(Send("svc.internal", "/x", 0, "", "").code, 200);
  proxy_c_listen(1);
  Push(DevSrvProxyService::HttpMessage("grace", "kept", 2));
  ASSERT_TRUE(PollUntil([&] { return proxy_c_message_count() >= before + 3; }));
  EXPECT_STREQ(proxy_c_message(before + 2).sender, "grace");
  EXPECT_EQ(proxy_c_message_count(), before + 3);
}

// The three functions from a host written in C.
class PluginC : public PassThroughE2E {};

TEST_F(PluginC, ProxyFunctionsOutsideALogin) {
  ASSERT_TRUE(InitWithServer());
  proxy_c_listen(1);
  EXPECT_EQ(Send("svc.internal", "/x", 0, "", "").code, 20001);
  host_ = std::make_unique<testing_support::LoginHost>();
  ASSERT_TRUE(host_->LoginAndWait("alice"));
  EXPECT_EQ(Send("svc.internal", "/x", 0, "", "").code, 200);
  host_->Logout(1);
  ASSERT_TRUE(host_->WaitForCount("logout", 1));
  EXPECT_EQ(Send("svc.internal", "/x", 0, "", "").code, 20001);
  EXPECT_EQ(ServerSaw(), 1u);
}

TEST_F(PluginC, ChatroomEnterDataBeforeAndDuringALogin) {
  // Once cleaned up the library is not there: the call returns at once and
  // nothing answers it. Before a login: answered before the call returns.
  ASSERT_TRUE(InitWithServer());
  Cleanup();
  int seen = plugin_c_answer_count();
  plugin_c_request_enter(42);
  ASSERT_EQ(plugin_c_answer_count(), seen);
  ASSERT_TRUE(InitWithServer());
  plugin_c_request_enter(42);
  ASSERT_EQ(plugin_c_answer_count(), seen + 1);
  EXPECT_EQ(plugin_c_answer(seen).code, 20000);
  EXPECT_STREQ(plugin_c_answer(seen).enter_data, "");

  server_.service<testing_support::DevChatRoomService>()->SetDefaultAddresses({"127.0.0.1:4100"});
  host_ = std::make_unique<testing_support::LoginHost>();
  ASSERT_TRUE(host_->LoginAndWait("alice"));
  seen = plugin_c_answer_count();
  plugin_c_request_enter(42);
  ASSERT_TRUE(PollUntil([&] { return plugin_c_answer_count() >= seen + 1; }));
  const PluginCAnswer answer = plugin_c_answer(seen);
  EXPECT_EQ(answer.code, 200);
  EXPECT_STREQ(answer.ext, "");
  Json::Value data;
  ASSERT_EQ(base::core::ReadEnterData(answer.enter_data, &data), base::core::EnterDataRead::kOk);
  EXPECT_EQ(data[base::core::enter_data::kAccount].asString(), "alice");
  EXPECT_EQ(data[base::core::enter_data::kRoomId].asUInt64(), 42u);
}

}  // namespace
