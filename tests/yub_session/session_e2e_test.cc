// The session, system-message and online-session families through the C
// interface, against the development messaging server with a logged-in
// account.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devserver/dev_server.h"
#include "devserver/dev_session_list_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/session/session_manager.h"
#include "yub_lib/sysmsg/sysmsg_manager.h"
#include "yub_sdk/yub_sdk.h"
#include "yub_service/yub_service_core_manager.h"

namespace session_e2e {
namespace {

using testing_support::DevServer;
using testing_support::DevSessionListService;
using testing_support::WireBag;

constexpr char kFixture[] = R"({"app_key": "devappkey",
  "accounts": [{"account": "alice", "token": "alice-token"}],
  "sessions": {"alice": [
    {"type": 0, "id": "bob", "update_time": 100, "ext": "e1",
     "last_msg": {"0": "0", "1": "alice", "2": "bob", "7": "100", "8": "0", "9": "hi", "11": "c1"}},
    {"type": 1, "id": "t1", "update_time": 200, "ext": ""},
    {"type": 5, "id": "s9", "update_time": 300, "ext": "big", "last_msg": "not json"}]}})";

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

// What the host's callbacks got, in arrival order; callbacks run on library threads.
class Inbox {
 public:
  struct Entry {
    std::string kind;
    int64_t code = 0;
    int64_t extra = 0;
    Json::Value json;
    const char* ext = nullptr;
  };
  void Add(Entry entry) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  // Waits (bounded) for the n-th entry of a kind and returns it.
  Entry Wait(const std::string& kind, size_t n = 1) {
    std::unique_lock<std::mutex> hold(lock_);
    Entry found;
    changed_.wait_for(hold, std::chrono::seconds(20), [&] {
      size_t seen = 0;
      for (const Entry& entry : entries_)
        if (entry.kind == kind && ++seen == n) {
          found = entry;
          return true;
        }
      return false;
    });
    return found;
  }
  size_t Count(const std::string& kind) {
    std::lock_guard<std::mutex> hold(lock_);
    size_t n = 0;
    for (const Entry& entry : entries_)
      n += entry.kind == kind ? 1 : 0;
    return n;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
};

Inbox* InboxOf(const void* user_data) { return static_cast<Inbox*>(const_cast<void*>(user_data)); }

void OnText(int code, const char* text, const void* ud) { InboxOf(ud)->Add({"text", code, 0, Parse(text)}); }
void OnCode(int code, const void* ud) { InboxOf(ud)->Add({"code", code, 0, Json::Value()}); }
void OnChanged(const char* text, const void* ud) { InboxOf(ud)->Add({"changed", 0, 0, Parse(text)}); }
void OnSessionChange(int code, const char* text, int total, const char* ext, const void* ud) {
  InboxOf(ud)->Add({"change", code, total, Parse(text), ext});
}
void OnHostChange(int code, const char* text, int total, const char* ext, const void* ud) {
  InboxOf(ud)->Add({"host change", code, total, Parse(text), ext});
}
void OnList(int total, const char* text, const char*, const void* ud) { InboxOf(ud)->Add({"list", total, 0, Parse(text)}); }
void OnInserted(int code, const char*, const char*, const void* ud) { InboxOf(ud)->Add({"inserted", code, 0, Json::Value()}); }
void OnSysmsgQuery(int count, const char* text, const char*, const void* ud) {
  InboxOf(ud)->Add({"sysmsg page", count, 0, Parse(text)});
}
void OnSysmsgOpt(int code, int unread, const char*, const void* ud) { InboxOf(ud)->Add({"sysmsg opt", code, unread, Json::Value()}); }
void OnSysmsgOptEx(int code, int64_t id, int unread, const char*, const void* ud) {
  InboxOf(ud)->Add({"sysmsg opt ex", code, unread, Json::Value(Json::Int64(id))});
}

// A host that asks for its recent sessions from inside the login callback,
// the moment the login succeeds, as a client filling its badge does.
void QueryOnLogin(const char* text, const void* ud) {
  const Json::Value report = Parse(text ? text : "");
  if (report["login_step"].asInt() == 3 && report["err_code"].asInt() == 200)
    yub_session_query_all_recent_session_async("", OnList, ud);
}

class LoggedIn : public testing_support::YubInitFixture {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.LoadAccounts(kFixture, &error)) << error;
    ASSERT_TRUE(server_.Start());
    yub::Timing().network_alive = [] { return true; };
    ASSERT_TRUE(Init(server_.HostSettingsJson().c_str()));
  }
  void Login() {
    ASSERT_TRUE(host_.LoginAndWait("alice"));
  }

  DevServer server_;
  testing_support::LoginHost host_;
  Inbox inbox_;
};

class OnlineSessionE2E : public LoggedIn {};
class CSession : public LoggedIn {};
class CSysmsg : public LoggedIn {};

TEST_F(OnlineSessionE2E, BeforeLoginEveryCallAnswers) {
  yub_session_online_service_query_session_list(0, 0, true, 10, OnText, &inbox_);
  yub_session_online_service_update_session(0, "bob", "x", OnCode, &inbox_);
  EXPECT_EQ(20001, inbox_.Wait("text").code);
  EXPECT_EQ(20001, inbox_.Wait("code").code);
}

TEST_F(OnlineSessionE2E, ListQueryUpdateDeleteAndChangeNotices) {
  ASSERT_NO_FATAL_FAILURE(Login());
  yub_session_online_service_reg_session_changed(OnChanged, &inbox_);

  yub_session_online_service_query_session_list(0, 0, true, 2, OnText, &inbox_);
  Inbox::Entry page = inbox_.Wait("text");
  ASSERT_EQ(200, page.code);
  EXPECT_EQ(200, page.json["query_list_res_code"].asInt());
  EXPECT_TRUE(page.json["query_list_has_more"].asBool());
  ASSERT_EQ(2u, page.json["query_list_sessions"].size());
  const Json::Value& first = page.json["query_list_sessions"][0];
  EXPECT_EQ(5, first["info_session_type"].asInt());
  EXPECT_EQ("s9", first["info_session_id"].asString());
  EXPECT_EQ(300u, first["info_update_time"].asUInt64());
  EXPECT_EQ("big", first["info_ext"].asString());
  // A last message that is not JSON still converts (as an empty message).
  EXPECT_EQ("", Parse(first["info_last_msg"].asString())["msg_body"].asString());
  EXPECT_EQ("t1", page.json["query_list_sessions"][1]["info_session_id"].asString());
  const auto requests = server_.requests(DevSessionListService::kSid, DevSessionListService::kGetList);
  ASSERT_EQ(1u, requests.size());
  testing_support::WireReader reader(requests[0].body);
  WireBag tags = testing_support::ReadBag(reader);
  EXPECT_EQ("0", tags[1]);
  EXPECT_EQ("0", tags[2]);
  EXPECT_EQ("1", tags[3]);
  EXPECT_EQ("2", tags[4]);

  yub_session_online_service_query_session(0, "bob", OnText, &inbox_);
  Inbox::Entry one = inbox_.Wait("text", 2);
  EXPECT_EQ(200, one.code);
  EXPECT_EQ("e1", one.json["info_ext"].asString());
  const Json::Value last = Parse(one.json["info_last_msg"].asString());
  EXPECT_EQ("hi", last["msg_body"].asString());
  EXPECT_EQ("c1", last["client_msg_id"].asString());

  yub_session_online_service_update_session(0, "bob", "e2", OnCode, &inbox_);
  EXPECT_EQ(200, inbox_.Wait("code").code);
  yub_session_online_service_query_session(0, "bob", OnText, &inbox_);
  EXPECT_EQ("e2", inbox_.Wait("text", 3).json["info_ext"].asString());

  // A change pushed by the server reaches the registered callback, unconverted.
  WireBag changed{{1, "team|t1"}, {2, "555"}, {3, "pushed"}, {4, "{\"9\":\"raw\"}"}};
  ASSERT_EQ(1, server_.PushToAccount("alice", testing_support::DevPushFrame(DevSessionListService::kSid,
                                                                            DevSessionListService::kChangedPush,
                                                                            testing_support::WriteBag(changed))));
  Inbox::Entry notice = inbox_.Wait("changed");
  EXPECT_EQ(1, notice.json["info_session_type"].asInt());
  EXPECT_EQ("t1", notice.json["info_session_id"].asString());
  EXPECT_EQ("{\"9\":\"raw\"}", notice.json["info_last_msg"].asString());

  yub_session_online_service_delete_session(
      R"([{"delete_session_type": 0, "delete_session_id": "bob"}, {"delete_session_type": 5, "delete_session_id": "s9"}])",
      OnCode, &inbox_);
  EXPECT_EQ(200, inbox_.Wait("code", 2).code);
  const auto deletes = server_.requests(DevSessionListService::kSid, DevSessionListService::kDelete);
  ASSERT_EQ(1u, deletes.size());
  testing_support::WireReader delete_reader(deletes[0].body);
  EXPECT_EQ(2u, delete_reader.Varint());
  EXPECT_EQ("p2p|bob", testing_support::ReadBag(delete_reader)[1]);
  EXPECT_EQ("super_team|s9", testing_support::ReadBag(delete_reader)[1]);
  yub_session_online_service_query_session(0, "bob", OnText, &inbox_);
  EXPECT_EQ(404, inbox_.Wait("text", 4).code);
  // Not an array: nothing is sent, and the host hears 414.
  yub_session_online_service_delete_session("{\"delete_session_id\":\"t1\"}", OnCode, &inbox_);
  EXPECT_EQ(414, inbox_.Wait("code", 3).code);
  EXPECT_EQ(1u, server_.requests(DevSessionListService::kSid, DevSessionListService::kDelete).size());
  yub_session_online_service_reg_session_changed(nullptr, nullptr);
}

TEST_F(OnlineSessionE2E, ServerRefusalsReachTheHost) {
  ASSERT_NO_FATAL_FAILURE(Login());
  server_.Refuse(DevSessionListService::kSid, DevSessionListService::kGetList, 500);
  yub_session_online_service_query_session_list(0, 0, false, 5, OnText, &inbox_);
  Inbox::Entry page = inbox_.Wait("text");
  EXPECT_EQ(500, page.code);
  EXPECT_EQ(500, page.json["query_list_res_code"].asInt());
  EXPECT_FALSE(page.json.isMember("query_list_sessions"));
}

TEST_F(CSession, MessagesMakeSessionsTheHostEdits) {
  ASSERT_NO_FATAL_FAILURE(Login());
  static const char kRegisteredExt[] = "{\"mine\":1}";
  yub_session_reg_change_cb(kRegisteredExt, OnHostChange, &inbox_);
  // Two stored messages from bob, counted as unread (badge 1).
  for (const char* id : {"m1", "m2"}) {
    Json::Value msg;
    msg["client_msg_id"] = id;
    msg["to_type"] = 0;
    msg["to_accid"] = "alice";
    msg["from_id"] = "bob";
    msg["time"] = std::string(id) == "m1" ? 1000 : 2000;
    msg["msg_type"] = 0;
    msg["msg_body"] = std::string("text ") + id;
    msg["push_need_badge"] = 1;
    msg["log_status"] = 1;
    yub_msglog_insert_msglog_async("bob", Json::FastWriter().write(msg).c_str(), true, "", OnInserted, &inbox_);
  }
  Inbox::Entry second = inbox_.Wait("host change", 2);
  EXPECT_EQ(kRegisteredExt, second.ext);  // the very pointer given at registration
  EXPECT_EQ(2, second.json["unread_count"].asInt());
  EXPECT_EQ(2, second.extra);

  yub_session_query_all_recent_session_async("", OnList, &inbox_);
  Inbox::Entry list = inbox_.Wait("list");
  EXPECT_EQ(2, list.code);
  ASSERT_EQ(1u, list.json["content"].size());
  EXPECT_EQ("bob", list.json["content"][0]["id"].asString());
  EXPECT_EQ("m2", list.json["content"][0]["msg_client_id"].asString());

  yub_session_set_top(0, "bob", true, "", OnSessionChange, &inbox_);
  EXPECT_TRUE(inbox_.Wait("change").json["top"].asBool());
  const std::string exact(4096, 'x');
  yub_session_set_extend_data(0, "bob", exact.c_str(), "", OnSessionChange, &inbox_);
  EXPECT_EQ(exact, inbox_.Wait("change", 2).json["extend_data"].asString());
  yub_session_set_extend_data(0, "bob", (exact + "y").c_str(), "", OnSessionChange, &inbox_);
  EXPECT_EQ(414, inbox_.Wait("change", 3).code);

  yub_session_query_sessiondata_by_id_async(0, "bob", "", OnText, &inbox_);
  Inbox::Entry one = inbox_.Wait("text");
  EXPECT_EQ(200, one.code);
  EXPECT_EQ(exact, one.json["extend_data"].asString());
  yub_session_query_sessiondata_by_id_async(0, "nobody", "", OnText, &inbox_);
  EXPECT_EQ(0, inbox_.Wait("text", 2).code);

  yub_session_set_unread_count_zero_async(0, "bob", "", OnSessionChange, &inbox_);
  Inbox::Entry reset = inbox_.Wait("change", 4);
  EXPECT_EQ(200, reset.code);
  EXPECT_EQ(0, reset.json["unread_count"].asInt());
  EXPECT_EQ(0, reset.extra);

  yub_session_query_last_few_session_async(5, "", OnList, &inbox_);
  EXPECT_EQ(1, inbox_.Wait("list", 2).json["count"].asInt());
  yub_session_delete_recent_session_async(0, "bob", "", OnSessionChange, &inbox_);
  Inbox::Entry removed = inbox_.Wait("change", 5);
  EXPECT_EQ(1, removed.json["command"].asInt());
  yub_session_reset_all_unread_count_async("", OnSessionChange, &inbox_);
  EXPECT_EQ(200, inbox_.Wait("change", 6).code);
  yub_session_delete_all_recent_session_async("", OnSessionChange, &inbox_);
  EXPECT_EQ(2, inbox_.Wait("change", 7).json["command"].asInt());
  yub_session_reg_change_cb(nullptr, nullptr, nullptr);
}

TEST_F(CSession, QueryFromTheLoginCallbackAnswers) {
  yub_client_login("devappkey", "alice", "alice-token", "", QueryOnLogin, &inbox_);
  Inbox::Entry list = inbox_.Wait("list");
  ASSERT_EQ("list", list.kind) << "the session query made in the login callback never answered";
  EXPECT_EQ(0, list.code);
  EXPECT_EQ(0, list.json["unread_counts"].asInt());
  // And again once the login callback has returned.
  yub_session_query_all_recent_session_async("", OnList, &inbox_);
  EXPECT_EQ("list", inbox_.Wait("list", 2).kind);
}

// A host that waits in its list callback for another thread reading the
// session cache: the library holds no session lock while the host runs.
void OnListAfterCacheReader(int total, const char* text, const char* ext, const void* ud) {
  std::thread reader([] {
    int64_t last_read = 0;
    (void)yub::SessionManager::GetInstance()->GetLastReadMsgTimestamp("0", "bob", last_read);
  });
  reader.join();
  OnList(total, text, ext, ud);
}

TEST_F(CSession, ListCallbackHoldsNoSessionLock) {
  ASSERT_NO_FATAL_FAILURE(Login());
  yub_session_query_all_recent_session_async("", OnListAfterCacheReader, &inbox_);
  EXPECT_EQ("list", inbox_.Wait("list").kind) << "the host's list callback ran under the session cache lock";
}

TEST_F(CSysmsg, StoredSystemMessagesThroughTheFamily) {
  ASSERT_NO_FATAL_FAILURE(Login());
  std::list<base::core::Property> received;
  for (int64_t id : {11, 12, 13}) {
    base::core::Property msg;
    msg.put_uint64(0, static_cast<uint64_t>(id * 10));
    msg.put_int32(1, id == 13 ? 100 : 5);  // 100 is not stored
    msg.put_string(2, "alice");
    msg.put_string(3, "bob");
    msg.put_string(4, "friend request");
    msg.put_uint64(6, static_cast<uint64_t>(id));
    received.push_back(msg);
  }
  yub::SysMsgManager::GetInstance()->WriteMsgsDBAsync(received);

  yub_sysmsg_query_unread_count("", OnSysmsgOpt, &inbox_);
  Inbox::Entry unread = inbox_.Wait("sysmsg opt");
  EXPECT_EQ(200, unread.code);
  EXPECT_EQ(2, unread.extra);
  yub_sysmsg_query_msg_async(10, 0, "", OnSysmsgQuery, &inbox_);
  Inbox::Entry page = inbox_.Wait("sysmsg page");
  EXPECT_EQ(2, page.code);
  EXPECT_EQ(12, page.json["content"][0]["msg_id"].asInt64());
  EXPECT_EQ("friend request", page.json["content"][0]["msg"].asString());

  yub_sysmsg_set_status_async(11, 3, "", OnSysmsgOptEx, &inbox_);
  Inbox::Entry set = inbox_.Wait("sysmsg opt ex");
  EXPECT_EQ(200, set.code);
  EXPECT_EQ(11, set.json.asInt64());
  EXPECT_EQ(1, set.extra);
  yub_sysmsg_delete_async(12, "", OnSysmsgOptEx, &inbox_);
  EXPECT_EQ(0, inbox_.Wait("sysmsg opt ex", 2).extra);
  yub_sysmsg_query_msg_async(10, 0, "", OnSysmsgQuery, &inbox_);
  EXPECT_EQ(1, inbox_.Wait("sysmsg page", 2).code);  // the deleted one is left out
  yub_sysmsg_set_logs_status_by_type_async(5, 0, "", OnSysmsgOpt, &inbox_);
  EXPECT_EQ(2, inbox_.Wait("sysmsg opt", 2).extra);
  yub_sysmsg_read_all_async("", OnSysmsgOpt, &inbox_);
  EXPECT_EQ(0, inbox_.Wait("sysmsg opt", 3).extra);
  yub_sysmsg_delete_logs_by_type_async(5, "", OnSysmsgOpt, &inbox_);
  EXPECT_EQ(200, inbox_.Wait("sysmsg opt", 4).code);
  yub_sysmsg_delete_all_async("", OnSysmsgOpt, &inbox_);
  EXPECT_EQ(200, inbox_.Wait("sysmsg opt", 5).code);
  yub_sysmsg_query_msg_async(10, 0, "", OnSysmsgQuery, &inbox_);
  EXPECT_EQ(0, inbox_.Wait("sysmsg page", 3).code);
}

}  // namespace
}  // namespace session_e2e
