// The IM library and the chatroom library in one host process against the
// development server: a logged-in host gets a room's enter data from the IM
// library and enters the room on the server's chatroom link through the
// chatroom library; rooms are entered anonymously, many at once, lose their
// link and come back, are kicked out and left, and cleaned up while open,
// with the IM link untouched throughout. Both libraries' proxy setting keeps
// the address a proxy's host resolves to, and their links go through a proxy
// that listens on ::1 only, also where localhost resolves to ::1 first. Each
// library answers a request it refuses at once where its own header says,
// never through the other's answering thread.
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/core/yub_core_registry.h"
#include "devserver/dev_chatroom_link.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "net/proxy/proxy_conf.h"
#include "room_host.h"
#include "support/hosts_namespace.h"
#include "support/poll_until.h"
#include "support/proxy_server.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_plugin.h"
#include "yub_sdk/yub_ulk.h"

using testing_support::PollUntil;

namespace {

using testing_support::RoomEvent;
using testing_support::RoomHost;

// The IM library's answer to a request for a room's enter data.
class EnterDataRequest {
 public:
  std::string Ask(int64_t room_id) {
    yub_plugin_chatroom_request_enter_async(room_id, "{}", &EnterDataRequest::OnAnswer, this);
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, std::chrono::seconds(10), [&] { return answered_; });
    answered_ = false;
    return code_ == 200 ? text_ : std::string();
  }

 private:
  static void OnAnswer(int code, const char* text, const char*, const void* user_data) {
    auto* self = static_cast<EnterDataRequest*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(self->lock_);
    self->code_ = code;
    self->text_ = text ? text : "";
    self->answered_ = true;
    self->changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool answered_ = false;
  int code_ = 0;
  std::string text_;
};

class ChatroomE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    yub_chatroom::SetReconnectTiming({50, 20});
    StartServer(Network::kUp);
    ASSERT_TRUE(InitWithServer());
    yub_chatroom_init(nullptr);
    room_host_ = std::make_unique<RoomHost>();
  }
  void TearDown() override {
    yub_chatroom_cleanup();
    room_host_.reset();
    yub_chatroom::SetReconnectTiming({});
    YubDevServerFixture::TearDown();
  }

  bool LoginAlice() {
    login_ = std::make_unique<testing_support::LoginHost>();
    return login_->LoginAndWait("alice");
  }
  bool EnterAsAlice(int64_t room_id, const std::string& info = "{}") {
    const std::string data = request_.Ask(room_id);
    return !data.empty() && yub_chatroom_enter(room_id, data.c_str(), info.c_str());
  }
  bool Entered(int64_t room_id) { return room_host_->WaitForEnter(room_id, kYUBChatRoomEnterStepRoomAuthOver, 200); }
  std::string Anonymity() {
    Json::Value addresses(Json::arrayValue);
    addresses.append(server_.chatroom_link().address());
    Json::Value anonymity(Json::objectValue);
    anonymity["app_key"] = "devappkey";
    anonymity["address"] = base::extension::WriteCompactJson(addresses);
    return base::extension::WriteCompactJson(anonymity);
  }
  testing_support::DevRooms& rooms() { return server_.chatroom_link().rooms(); }
  Json::Value LastResult(int64_t room_id) {
    Json::Value value;
    for (const RoomEvent& e : room_host_->EventsOf(room_id)) {
      if (e.kind == RoomEvent::kEnter && e.step == kYUBChatRoomEnterStepRoomAuthOver && e.code == 200) {
        EXPECT_TRUE(base::extension::ParseJson(e.text, value));
      }
    }
    return value;
  }

  std::unique_ptr<testing_support::LoginHost> login_;
  std::unique_ptr<RoomHost> room_host_;
  EnterDataRequest request_;
};

TEST_F(ChatroomE2E, EnterWithIMLogin) {
  ASSERT_TRUE(LoginAlice());
  ASSERT_TRUE(EnterAsAlice(7001, R"({"nick":"Alice","ext":"front row"})"));
  ASSERT_TRUE(Entered(7001));
  const Json::Value result = LastResult(7001);
  EXPECT_EQ(result["room_info"]["id"].asUInt64(), 7001u);
  EXPECT_EQ(result["room_info"]["online_count"].asInt(), 1);
  EXPECT_EQ(result["my_info"]["account_id"].asString(), "alice");
  EXPECT_EQ(result["my_info"]["nick"].asString(), "Alice");
  EXPECT_EQ(yub_chatroom_get_login_state(7001), kYUBChatRoomLoginStateLogined);
  EXPECT_TRUE(room_host_->WaitForLinkCondition(7001, kYUBChatRoomLinkConditionAlive));
  const std::vector<testing_support::DevRoomMember> members = rooms().Find(7001, "alice");
  ASSERT_EQ(members.size(), 1u);
  EXPECT_FALSE(members[0].guest);
  EXPECT_EQ(members[0].ext, "front row");
  // Two cores in the process: the IM library's and the room's.
  EXPECT_NE(base::core::IYubCore_Get(0), nullptr);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
}

TEST_F(ChatroomE2E, AnonymousEnter) {
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(7002, Anonymity().c_str(), R"({"nick":"Guest"})"));
  ASSERT_TRUE(Entered(7002));
  ASSERT_EQ(rooms().online(7002), 1u);
  const testing_support::DevRoomMember guest = rooms().MembersOf(7002)[0];
  EXPECT_TRUE(guest.guest);
  EXPECT_EQ(guest.account.rfind("a_", 0), 0u);
  EXPECT_EQ(guest.nick, "Guest");
  EXPECT_EQ(LastResult(7002)["my_info"]["account_id"].asString(), guest.account);
}

TEST_F(ChatroomE2E, ManyRooms) {
  ASSERT_TRUE(LoginAlice());
  for (int64_t room = 7100; room < 7110; ++room)
    ASSERT_TRUE(EnterAsAlice(room));
  std::set<int16_t> cores;
  for (int64_t room = 7100; room < 7110; ++room) {
    ASSERT_TRUE(Entered(room)) << room;
    EXPECT_EQ(rooms().online(room), 1u);
    cores.insert(yub_chatroom::service::IYubCore_GetCoreID(room));
  }
  EXPECT_EQ(cores.size(), 10u);
  EXPECT_GE(*cores.begin(), 1);
  EXPECT_LE(*cores.rbegin(), base::core::kCoreIdMax);
  // With every other room core id held, the next entry is refused and the IM
  // library's core 0 is left alone.
  std::vector<short> held;
  for (short id = 1; id <= base::core::kCoreIdMax; ++id) {
    if (cores.count(id))
      continue;
    base::core::IYubCore_Put(id, base::core::IYubCore_Create(id, "held", base::core::CoreExternCallbacks()));
    held.push_back(id);
  }
  EXPECT_FALSE(EnterAsAlice(7200));
  EXPECT_TRUE(room_host_->WaitForEnter(7200, kYUBChatRoomEnterStepInit, 20000));
  for (short id : held)
    base::core::IYubCore_Remove(id);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
}

TEST_F(ChatroomE2E, LinkDropReconnect) {
  ASSERT_TRUE(LoginAlice());
  const int im_connections = server_.link().connections();
  ASSERT_TRUE(EnterAsAlice(7003));
  ASSERT_TRUE(Entered(7003));
  server_.chatroom_link().link().DropAll();
  ASSERT_TRUE(room_host_->WaitForLinkCondition(7003, kYUBChatRoomLinkConditionDeadAndRetry));
  ASSERT_TRUE(room_host_->WaitFor([](const std::vector<RoomEvent>& events) {
    int entered = 0;
    for (const RoomEvent& e : events)
      entered += e.kind == RoomEvent::kEnter && e.room_id == 7003 && e.step == 5 && e.code == 200;
    return entered == 2;
  }));
  EXPECT_TRUE(PollUntil([&] { return rooms().online(7003) == 1; }));
  EXPECT_EQ(server_.link().connections(), im_connections);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
}

TEST_F(ChatroomE2E, KickAndExit) {
  ASSERT_TRUE(LoginAlice());
  ASSERT_TRUE(EnterAsAlice(7004));
  ASSERT_TRUE(EnterAsAlice(7005));
  ASSERT_TRUE(Entered(7004));
  ASSERT_TRUE(Entered(7005));
  EXPECT_EQ(server_.chatroom_link().Kick(7004, "alice", kYUBChatRoomExitReasonKickByManager, "{\"by\":\"teacher\"}"), 1);
  ASSERT_TRUE(room_host_->WaitForExit(7004));
  const RoomEvent kicked = room_host_->EventsOf(7004).back();
  EXPECT_EQ(kicked.value, kYUBChatRoomExitReasonKickByManager);
  EXPECT_EQ(kicked.text, "{\"by\":\"teacher\"}");
  EXPECT_TRUE(PollUntil([] { return yub_chatroom::service::IYubCore_Get(7004) == nullptr; }));

  yub_chatroom_exit(7005);
  ASSERT_TRUE(room_host_->WaitForExit(7005));
  const RoomEvent left = room_host_->EventsOf(7005).back();
  EXPECT_EQ(left.code, 200);
  EXPECT_EQ(left.value, kYUBChatRoomExitReasonExit);
  EXPECT_TRUE(PollUntil([&] { return rooms().online(7005) == 0; }));
  EXPECT_EQ(yub_chatroom_get_login_state(7005), kYUBChatRoomLoginStateUnLogined);
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
}

// Where a refused request's answer ran: on which thread, and whether its
// call had returned by then.
struct AnswerPlace {
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> returned{false};
  std::atomic<int> answers{0};
  std::atomic<int> inside_call{0};

  static void Record(const void* user_data) {
    auto* self = static_cast<AnswerPlace*>(const_cast<void*>(user_data));
    if (std::this_thread::get_id() == self->caller && !self->returned.load())
      self->inside_call.fetch_add(1);
    self->answers.fetch_add(1);
  }
};

// Both libraries' internals in one process, every name visible in the
// sanitizer build: each library answers a request it refuses at once where
// its own header says, the IM library after the call on a thread of its own,
// the chatroom library inside the call on the host's thread. Neither reaches
// the other's answering thread through a name they share.
TEST_F(ChatroomE2E, EachLibraryAnswersItsOwnRefusalsWhereItsHeaderSays) {
  AnswerPlace im;
  yub_msglog_query_msg_online_async(
      "bob", 0, 10, 0, 0, 0, false, false, nullptr,
      [](int, const char*, int, const char*, const char*, const void* user_data) { AnswerPlace::Record(user_data); },
      &im);
  im.returned.store(true);
  AnswerPlace room;
  yub_chatroom_get_msg_history_online_async(
      424242, R"({"time":0,"limit":10})", nullptr,
      [](int64_t, int, const char*, const char*, const void* user_data) { AnswerPlace::Record(user_data); }, &room);
  room.returned.store(true);
  ASSERT_TRUE(PollUntil([&] { return im.answers.load() == 1 && room.answers.load() == 1; }));
  EXPECT_EQ(im.inside_call.load(), 0);
  EXPECT_EQ(room.inside_call.load(), 1);
}

TEST_F(ChatroomE2E, CleanupWithRoomsOpen) {
  ASSERT_TRUE(LoginAlice());
  ASSERT_TRUE(EnterAsAlice(7006));
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(7007, Anonymity().c_str(), nullptr));
  ASSERT_TRUE(Entered(7006));
  ASSERT_TRUE(Entered(7007));
  yub_chatroom_cleanup();
  EXPECT_EQ(yub_chatroom_get_login_state(7006), kYUBChatRoomLoginStateUnLogined);
  EXPECT_TRUE(PollUntil([&] { return rooms().online(7006) == 0 && rooms().online(7007) == 0; }));
  // The IM library keeps its login, its core and the objects both share.
  EXPECT_EQ(yub_client_get_login_state(nullptr), kYUBLoginStateLogin);
  EXPECT_NE(base::core::IYubCore_Get(0), nullptr);
  yub_chatroom_init(nullptr);
  room_host_->Register();
  ASSERT_TRUE(EnterAsAlice(7006));
  EXPECT_TRUE(room_host_->WaitFor([](const std::vector<RoomEvent>& events) {
    int entered = 0;
    for (const RoomEvent& e : events)
      entered += e.kind == RoomEvent::kEnter && e.room_id == 7006 && e.step == 5 && e.code == 200;
    return entered == 2;
  }));
}

// ---------------------------------------------------------------------------
// The proxy setting of both libraries, where a proxy's host is an IPv6 name

// A hosts file as a Debian installation writes it: localhost is both
// 127.0.0.1 and ::1, and the resolver answers ::1 first.
constexpr char kDebianHosts[] =
    "127.0.0.1\tlocalhost\n"
    "::1\tlocalhost ip6-localhost ip6-loopback\n";

// The host that names ::1 here: localhost where this run has the hosts file
// above, else the address itself, which the resolver gives back in the same
// form as a name's.
const char* Ipv6LoopbackHost() { return testing_support::InHostsNamespace() ? "localhost" : "::1"; }

struct ProxySetter {
  const char* library;
  void (*set)(int type, const char* host, int port, const char* user, const char* password);
  int socks5;
  int none;
};

// The answer of one download of the IM library.
class Download {
 public:
  explicit Download(const std::string& url) {
    yub_ulk_download(url.c_str(), &Download::OnAnswer, this, nullptr, nullptr);
  }
  // Its code, or -1 when none came in time.
  int Wait() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, testing_support::kPollLimit, [&] { return answered_; }) ? code_ : -1;
  }

 private:
  static void OnAnswer(int code, const char*, const char*, const char*, const char*, const void* user_data) {
    auto* self = static_cast<Download*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(self->lock_);
    self->code_ = code;
    self->answered_ = true;
    self->changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool answered_ = false;
  int code_ = 0;
};

// No later case goes through a proxy, whatever ended this one.
struct ProxyClearedAtEnd {
  ~ProxyClearedAtEnd() { net::ProxyConf::GetInstance()->Clear(); }
};

const ProxySetter kProxySetters[] = {
    {"IM library", &yub_global_set_proxy, kYUBProxySocks5, kYUBProxyNone},
    {"chatroom library", &yub_chatroom_set_proxy, kYUBChatRoomProxySocks5, kYUBChatRoomProxyNone},
};

// The host each library keeps is the address its links and requests connect
// to: plain address text, an IPv6 address without brackets or a port.
TEST(ProxySetting, HostIsKeptAsTheAddressItResolvesTo) {
  const bool debian_hosts = testing_support::InHostsNamespace();
  struct Case {
    std::string host;
    std::set<std::string> kept;
  };
  std::vector<Case> cases = {
      {" 127.0.0.1 ", {"127.0.0.1"}},
      {"::1", {"::1"}},
      {" 0:0:0:0:0:0:0:1 ", {"::1"}},
      {"localhost", debian_hosts ? std::set<std::string>{"::1"} : std::set<std::string>{"127.0.0.1", "::1"}},
  };
  if (debian_hosts)
    cases.push_back({"ip6-localhost", {"::1"}});
  ProxyClearedAtEnd cleared;
  for (const ProxySetter& setter : kProxySetters) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(setter.library) + " with " + c.host);
      setter.set(setter.socks5, c.host.c_str(), 1080, "u", "p");
      const net::ProxyConfig kept = net::ProxyConf::GetInstance()->GetConfig();
      EXPECT_EQ(kept.type, net::kProxySocks5);
      EXPECT_TRUE(c.kept.count(kept.host)) << kept.host;
      EXPECT_EQ(kept.port, 1080);
      setter.set(setter.none, nullptr, 0, nullptr, nullptr);
      EXPECT_EQ(net::ProxyConf::GetInstance()->GetConfig().host, "");
    }
  }
}

// With a proxy named by a host that resolves to ::1, set through each
// library, the IM login, a download and a room entry go through a proxy that
// listens on ::1 only.
TEST_F(ChatroomE2E, BothLibrariesThroughAProxyOnIpv6Loopback) {
  ProxyClearedAtEnd cleared;
  testing_support::ProxyServer proxy(testing_support::ProxyServer::Kind::kSocks);
  const uint16_t port = proxy.Start(testing_support::ProxyServer::Loopback::kIpv6);
  ASSERT_NE(port, 0) << "no IPv6 loopback address";
  const auto tunnelled = [&](const std::string& address) {
    const std::vector<std::string> tunnels = proxy.tunnels();
    return std::count(tunnels.begin(), tunnels.end(), address) > 0;
  };

  yub_global_set_proxy(kYUBProxySocks5, Ipv6LoopbackHost(), port, nullptr, nullptr);
  EXPECT_EQ(net::ProxyConf::GetInstance()->GetConfig().host, "::1");
  ASSERT_TRUE(LoginAlice());
  EXPECT_TRUE(tunnelled(server_.link_address()));
  // An HTTP request: the discovery endpoint answers any download.
  const std::string url = server_.discovery_url();
  const std::string http_host = url.substr(7, url.find('/', 7) - 7);  // after "http://"
  EXPECT_EQ(Download(url).Wait(), 200);
  EXPECT_TRUE(tunnelled(http_host)) << http_host;

  yub_chatroom_set_proxy(kYUBChatRoomProxySocks5, Ipv6LoopbackHost(), port, "", "");
  EXPECT_EQ(net::ProxyConf::GetInstance()->GetConfig().host, "::1");
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(7007, Anonymity().c_str(), R"({"nick":"Guest"})"));
  ASSERT_TRUE(Entered(7007));
  EXPECT_TRUE(tunnelled(server_.chatroom_link().address()));
}

// The cases above again where localhost resolves to ::1 first, as on a
// Debian installation: in a mount namespace with that hosts file.
// Each case runs in a process of its own: after the IM library's clean-up at
// the end of the entry case, only a new initialisation would let a proxy be set.
TEST(ProxySetting, WhereLocalhostResolvesToIpv6First) {
  for (const char* name :
       {"ProxySetting.HostIsKeptAsTheAddressItResolvesTo", "ChatroomE2E.BothLibrariesThroughAProxyOnIpv6Loopback"}) {
    SCOPED_TRACE(name);
    std::string why;
    const int code = testing_support::RunCasesWithHosts(name, kDebianHosts, &why);
    if (code == -1 && !why.empty())
      GTEST_SKIP() << why;
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
