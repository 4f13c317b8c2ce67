// The receiving road through the C interface against the development
// messaging server: online pushes keyed through the notify service, the
// host's filters, and off-line batches delivered at sync, with and without
// write-completion acknowledgements.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/core/yub_core.h"
#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_sync_service.h"
#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/http_server/http_server.h"
#include "support/small_disk.h"
#include "support/yub/header_codes.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "extension/file_util/file_util.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/session/session_manager.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_ulk.h"
#include "yub_service/yub_service_core_manager.h"

namespace receive_test {
namespace {

using testing_support::LoginHost;
using testing_support::DevNotifyService;
using testing_support::DevServer;
using testing_support::DevSyncService;
using testing_support::DevTalkService;
using testing_support::WireBag;

constexpr char kFixture[] = R"({"app_key": "devappkey", "accounts": [
  {"account": "alice", "token": "alice-token"}, {"account": "bob", "token": "bob-token"},
  {"account": "carol", "token": "carol-token"}]})";

void RecordReceive(const char* json, const char*, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("receive", json);
}

// Off-line batches, with how many of their messages were stored when the
// host heard of them. Counting opens the history file beside the library, so
// it is asked for only where the batch comes after its write: a batch
// delivered at arrival is written on another thread at that very moment, and
// a reader there could make that commit meet a busy file.
struct BatchHost {
  LoginHost* host = nullptr;
  bool count_stored = false;  // set before the login, read on the delivering thread
  std::mutex lock;
  std::vector<int> stored_at_delivery;
};

int CountStored(const std::string& db_path, const Json::Value& batch) {
  sqlite3* db = nullptr;
  int count = 0;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM msglog WHERE uuid = ?", -1, &statement, nullptr) == SQLITE_OK) {
      for (const Json::Value& msg : batch) {
        const std::string id = msg["content"]["client_msg_id"].asString();
        sqlite3_bind_text(statement, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) == SQLITE_ROW)
          count += sqlite3_column_int(statement, 0);
        sqlite3_reset(statement);
      }
      sqlite3_finalize(statement);
    }
  }
  sqlite3_close(db);
  return count;
}

void RecordBatch(const char* json, const char*, const void* user_data) {
  auto* batches = static_cast<BatchHost*>(const_cast<void*>(user_data));
  Json::Value parsed;
  Json::Reader().parse(json ? json : "", parsed);
  if (batches->count_stored) {
    const int stored = CountStored(yub::service::IYubCore_Get()->GetUserDirectory() + "msg.db", parsed);
    std::lock_guard<std::mutex> hold(batches->lock);
    batches->stored_at_delivery.push_back(stored);
  }
  batches->host->Add("receive_msgs", json);
}

// A one-to-one message as the server pushes it.
WireBag Message(const std::string& id, const std::string& from, const std::string& to, uint64_t time,
                const std::string& body) {
  WireBag msg;
  msg[0] = "0";
  msg[1] = to;
  msg[2] = from;
  msg[4] = "64";
  msg[5] = from + "-device";
  msg[7] = std::to_string(time);
  msg[8] = "0";
  msg[9] = body;
  msg[11] = id;
  msg[109] = "1";
  return msg;
}

std::function<bool(const Json::Value&)> ReceivedId(const std::string& id) {
  return [id](const Json::Value& json) { return json["content"]["client_msg_id"].asString() == id; };
}

// The stored row of a message once every history write posted before has run.
yub::service::MsgLog StoredRow(const std::string& id) {
  auto found = std::make_shared<std::promise<yub::service::MsgLog>>();
  yub::MsglogManager::GetInstance()->InnerQueryLogByMsgIDAsync(
      id, [found](int32_t, const yub::service::MsgLog& row) { found->set_value(row); });
  return found->get_future().get();
}

// Checks, as each message of an off-line batch reaches a host without a
// batch callback (on the delivering thread, inside the batch), that its
// session does not count it before the history holds it: an all-session
// query between the two would compose that session from a history without
// the message and leave its count out of the total for good.
struct CountedBeforeStored {
  std::map<std::string, int32_t> delivered;  // by sender
  std::vector<std::string> faults;
};

void CheckCountedOnlyWhenStored(const char* json, const char*, const void* user_data) {
  auto* check = static_cast<CountedBeforeStored*>(const_cast<void*>(user_data));
  Json::Value parsed;
  Json::Reader().parse(json ? json : "", parsed);
  const std::string sender = parsed["content"]["from_id"].asString();
  const std::string id = parsed["content"]["client_msg_id"].asString();
  const int32_t nth = ++check->delivered[sender];
  // Every session task queued so far has run once this answers.
  std::promise<void> settled;
  yub::SessionManager::GetInstance()->QuerySessionDataById(sender, "0",
                                                           [&settled](int32_t, const std::string&) { settled.set_value(); });
  settled.get_future().wait();
  int32_t unread = 0;
  const bool counted = yub::SessionManager::GetInstance()->QuerySessionUnreadCounts("0", sender, unread) && unread >= nth;
  if (counted && StoredRow(id).msg_body.empty())
    check->faults.push_back(id);
}

class ReceiveE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown, kFixture);
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
    batches_.host = &host_;
  }

  // Starts the library with these global settings and logs `account` in.
  bool StartAs(const std::string& account, const std::string& global_config) {
    if (!InitWithServer(global_config))
      return false;
    yub_talk_reg_receive_cb(nullptr, RecordReceive, &host_);
    yub_talk_reg_receive_msgs_cb(nullptr, RecordBatch, &batches_);
    if (!host_.LoginAndWait(account))
      return false;
    // Pushes of a test come after the login's sync, which would deliver
    // again what is still unmarked at that moment.
    return server_.WaitFor([&] { return !server_.service<DevSyncService>()->syncs().empty(); });
  }

  // Pushes `msg` to `account` as the server does a message for an online
  // client: keyed through the notify service.
  void PushOnline(const std::string& account, uint64_t key, WireBag msg) {
    msg[12] = std::to_string(key);
    server_.service<DevNotifyService>()->PushKeyed(
        server_, account, key, testing_support::DevPushFrame(DevTalkService::kSid, DevTalkService::kReceiveMsgPush,
                                                             testing_support::WriteBag(msg)));
  }

  DevNotifyService* notify() { return server_.service<DevNotifyService>(); }

  LoginHost host_;
  BatchHost batches_;
};

constexpr char kPlain[] =
    R"({"caching_markread_enabled": false, "enable_markread_after_save_db_": false})";

// The library's own downloads of received attachments, as the global
// download callback reports them.
struct GlobalDownloads {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::pair<int, std::string>> ends;  // (code, path)

  static void On(int code, const char* path, const char*, const char*, const char*, const void* self) {
    auto* downloads = const_cast<GlobalDownloads*>(static_cast<const GlobalDownloads*>(self));
    std::lock_guard<std::mutex> hold(downloads->lock);
    downloads->ends.emplace_back(code, path ? path : "");
    downloads->changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [&] { return ends.size() >= count; });
  }
};

// A received image is downloaded, with its thumbnail, into the receiver's
// folder without the host asking: both end through the global download
// callback, the image the same bytes as the object.
TEST_F(ReceiveE2E, ImageAndThumbnailDownloadOnArrival) {
  ASSERT_TRUE(StartAs("bob", R"({"caching_markread_enabled": false, "preload_image_quality": 50})"));
  GlobalDownloads& downloads = NewSink<GlobalDownloads>();
  yub_ulk_reg_download_cb(GlobalDownloads::On, &downloads);
  // The object a sender uploaded.
  const std::string file = temp_.Append("sent.jpg");
  {
    std::string bytes(120000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 131 % 255);
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  std::string md5;
  nbase::CalculateFileMd5(file, md5);
  struct Uploaded {
    std::mutex lock;
    std::condition_variable changed;
    std::string url;
    static void On(int, const char* url, const char*, const void* self) {
      auto* up = const_cast<Uploaded*>(static_cast<const Uploaded*>(self));
      std::lock_guard<std::mutex> hold(up->lock);
      up->url = url ? url : "";
      up->changed.notify_all();
    }
  };
  Uploaded& uploaded = NewSink<Uploaded>();
  yub_ulk_upload(file.c_str(), Uploaded::On, &uploaded, nullptr, nullptr);
  {
    std::unique_lock<std::mutex> hold(uploaded.lock);
    ASSERT_TRUE(uploaded.changed.wait_for(hold, std::chrono::seconds(20), [&] { return !uploaded.url.empty(); }));
  }
  Json::Value attach(Json::objectValue);
  attach["url"] = uploaded.url;
  attach["md5"] = md5;
  attach["ext"] = "jpg";
  attach["size"] = 120000;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  WireBag msg = Message("img1", "alice", "bob", 1700000000555, "");
  msg[8] = "1";
  msg[10] = Json::writeString(writer, attach);
  PushOnline("bob", 7001, msg);
  ASSERT_TRUE(host_.WaitFor("receive", ReceivedId("img1")));
  ASSERT_TRUE(downloads.WaitFor(2));
  std::string image;
  std::string thumbnail;
  for (const auto& [code, path] : downloads.ends) {
    EXPECT_EQ(code, 200) << path;
    EXPECT_EQ(path.rfind(data_folder(), 0), 0u) << path;
    (path.find("thumb_") != std::string::npos ? thumbnail : image) = path;
  }
  EXPECT_EQ(image.substr(image.size() - md5.size()), md5);
  std::string received;
  nbase::CalculateFileMd5(image, received);
  EXPECT_EQ(received, md5);
  EXPECT_FALSE(thumbnail.empty());
  EXPECT_TRUE(std::filesystem::exists(thumbnail));
  yub_ulk_reg_download_cb(nullptr, nullptr);
}

// The library's own downloads of a received image and its thumbnail end
// through the global callback with a code that callback's header names: 408
// for every failure, a body past the size the message declares, a partial
// answer to a request that named no range and a full disk included; nothing
// is kept at the attachment's path nor beside it.
TEST_F(ReceiveE2E, FailedDownloadsOfReceivedAttachmentsEndAs408) {
  yub::Timing().download_retry_unit = base::TimeDelta::FromMilliseconds(20);
  ASSERT_TRUE(StartAs("bob", R"({"caching_markread_enabled": false, "preload_image_quality": 50})"));
  const testing_support::HeaderCodes codes =
      testing_support::HeaderCodes::For("yub_ulk.h", "YUB_SDK_EXPORT void yub_ulk_reg_download_cb");
  GlobalDownloads& downloads = NewSink<GlobalDownloads>();
  yub_ulk_reg_download_cb(GlobalDownloads::On, &downloads);
  constexpr int64_t kSize = 120000;
  const auto body = std::make_shared<const std::string>(kSize, 'i');
  testing_support::HttpServer web;
  web.SetRoute("/whole", testing_support::HttpReply::Bytes(body));
  testing_support::HttpReply partial = testing_support::HttpReply::Bytes(body);
  partial.status = 206;
  partial.headers.emplace_back("Content-Range", "bytes 1000-1999/90000");
  web.SetRoute("/partial", partial);
  ASSERT_TRUE(web.Start());
  struct Case {
    const char* what;
    const char* path;
    int64_t declared;
    bool full_disk;
  };
  const Case cases[] = {
      {"a body past its declared size", "/whole", 10, false},
      {"a partial answer", "/partial", kSize, false},
      {"a full disk", "/whole", kSize, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "failing-image-" + std::to_string(n);
    std::unique_ptr<testing_support::SmallDisk> disk;
    if (c.full_disk) {
      disk = std::make_unique<testing_support::SmallDisk>(
          yub::service::IYubCore_Get()->GetUserDirectory() + "image", 64);
      if (!disk->mounted()) {
        std::printf("[ SKIPPED  ] %s: cannot mount a small file system here\n", c.what);
        continue;
      }
    }
    Json::Value attach(Json::objectValue);
    attach["url"] = web.Url(c.path);
    attach["md5"] = std::string(30, 'd') + std::to_string(10 + n);
    attach["ext"] = "jpg";
    attach["size"] = static_cast<Json::Int64>(c.declared);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    WireBag msg = Message(id, "alice", "bob", 1700000001000 + n, "");
    msg[8] = "1";
    msg[10] = Json::writeString(writer, attach);
    size_t before = 0;
    {
      std::lock_guard<std::mutex> hold(downloads.lock);
      before = downloads.ends.size();
    }
    PushOnline("bob", 7101 + n, msg);
    ++n;
    ASSERT_TRUE(host_.WaitFor("receive", ReceivedId(id)));
    ASSERT_TRUE(downloads.WaitFor(before + 2));
    std::lock_guard<std::mutex> hold(downloads.lock);
    ASSERT_EQ(downloads.ends.size(), before + 2);
    for (size_t i = before; i < downloads.ends.size(); ++i) {
      const auto& [code, path] = downloads.ends[i];
      EXPECT_EQ(code, 408) << path;
      EXPECT_TRUE(codes.Names(code)) << code << "\n" << codes.comment();
      ASSERT_FALSE(path.empty());
      EXPECT_FALSE(std::filesystem::exists(path)) << path;
      EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << path;
    }
  }
  yub_ulk_reg_download_cb(nullptr, nullptr);
}

TEST_F(ReceiveE2E, OnlinePush) {
  // Keys are marked read in cached batches: one key, then the short wait.
  ASSERT_TRUE(StartAs("bob", R"({"caching_markread_enabled": true, "caching_markread_time": 20,
                                 "enable_markread_after_save_db_": false})"));
  PushOnline("bob", 5001, Message("m1", "alice", "bob", 1700000000123, "hello bob"));
  ASSERT_TRUE(host_.WaitFor("receive", ReceivedId("m1")));

  const Json::Value received = host_.of("receive").back().json;
  EXPECT_EQ(received["rescode"].asInt(), 200);
  EXPECT_EQ(received["feature"].asInt(), 0);
  const Json::Value& content = received["content"];
  EXPECT_EQ(content["from_id"].asString(), "alice");
  EXPECT_EQ(content["talk_id"].asString(), "alice");
  EXPECT_EQ(content["to_type"].asInt(), 0);
  EXPECT_EQ(content["msg_body"].asString(), "hello bob");
  EXPECT_EQ(content["time"].asUInt64(), 1700000000123u);
  EXPECT_EQ(content["server_msg_id"].asInt64(), 5001);
  EXPECT_EQ(content["log_status"].asInt(), 1);  // badge 1: unread

  ASSERT_TRUE(server_.WaitFor([&] { return notify()->MarkCount(5001) == 1; }));
  const DevNotifyService::Mark mark = notify()->marks().back();
  EXPECT_TRUE(mark.batch);
  EXPECT_EQ(mark.sid, 7);
  EXPECT_EQ(mark.cid, 2);
  EXPECT_EQ(notify()->pending("bob"), 0u);

  const yub::service::MsgLog row = StoredRow("m1");
  EXPECT_EQ(row.msg_status, 1);
  EXPECT_EQ(row.from_account, "alice");
  EXPECT_EQ(row.to_account, "bob");
  EXPECT_EQ(row.backup_ext1, "5001");
  EXPECT_EQ(row.msg_body, "hello bob");

  // Without the badge flag a message arrives read.
  WireBag quiet = Message("m2", "alice", "bob", 1700000000200, "quiet");
  quiet.erase(109);
  PushOnline("bob", 5002, quiet);
  ASSERT_TRUE(host_.WaitFor("receive", ReceivedId("m2")));
  EXPECT_EQ(host_.of("receive").back().json["content"]["log_status"].asInt(), 2);
  EXPECT_EQ(StoredRow("m2").msg_status, 2);
}

// A host filter that records what it is asked under its kind and drops
// messages whose body says so.
struct FilterHost {
  LoginHost* host;
  const char* kind;
};

bool DropMarked(const char* json, const char*, const void* user_data) {
  const auto* filter = static_cast<const FilterHost*>(user_data);
  filter->host->Add(filter->kind, json);
  return std::string(json).find("drop me") != std::string::npos;
}

TEST_F(ReceiveE2E, FilterDrops) {
  ASSERT_TRUE(StartAs("bob", kPlain));
  const FilterHost message_filter{&host_, "filter"};
  const FilterHost notification_filter{&host_, "notification_filter"};
  yub_talk_reg_message_filter_cb(nullptr, DropMarked, &message_filter);

  PushOnline("bob", 6001, Message("f1", "alice", "bob", 1700000001000, "drop me"));
  PushOnline("bob", 6002, Message("f2", "alice", "bob", 1700000002000, "keep me"));
  ASSERT_TRUE(host_.WaitFor("receive", ReceivedId("f2")));
  EXPECT_EQ(host_.of("receive").size(), 1u);
  ASSERT_EQ(host_.of("filter").size(), 2u);
  // The filter sees the message JSON itself, styled.
  EXPECT_EQ(host_.of("filter")[0].json["client_msg_id"].asString(), "f1");
  EXPECT_NE(host_.of("filter")[0].text.find('\n'), std::string::npos);
  EXPECT_TRUE(StoredRow("f1").uuid.empty());
  EXPECT_EQ(StoredRow("f2").msg_body, "keep me");
  // Dropped or not, the server's notice is settled.
  ASSERT_TRUE(server_.WaitFor([&] { return notify()->MarkCount(6001) == 1 && notify()->MarkCount(6002) == 1; }));

  // A team notification goes to the notification filter only; without that
  // filter it is offered to the message filter like any other message.
  yub_talk_reg_notification_filter_cb(nullptr, DropMarked, &notification_filter);
  WireBag team_note = Message("t1", "alice", "team7", 1700000003000, "drop me");
  team_note[0] = "1";
  team_note[8] = "5";
  team_note[10] = R"({"id":0})";
  PushOnline("bob", 6003, team_note);
  WireBag after = Message("f3", "alice", "bob", 1700000004000, "after");
  PushOnline("bob", 6004, after);
  ASSERT_TRUE(host_.WaitFor("receive", ReceivedId("f3")));
  EXPECT_EQ(host_.of("notification_filter").size(), 1u);
  EXPECT_EQ(host_.of("filter").size(), 3u);  // f1, f2, f3: not t1
  EXPECT_TRUE(StoredRow("t1").uuid.empty());

  yub_talk_reg_notification_filter_cb(nullptr, nullptr, nullptr);
  team_note[11] = "t2";
  PushOnline("bob", 6005, team_note);
  PushOnline("bob", 6006, Message("f4", "alice", "bob", 1700000005000, "last"));
  ASSERT_TRUE(host_.WaitFor("receive", ReceivedId("f4")));
  EXPECT_EQ(host_.of("filter").size(), 5u);
  EXPECT_EQ(host_.of("filter")[3].json["client_msg_id"].asString(), "t2");
  EXPECT_TRUE(StoredRow("t2").uuid.empty());
  for (const auto& notice : host_.of("receive"))
    EXPECT_EQ(notice.json["content"]["msg_body"].asString().find("drop me"), std::string::npos);
  yub_talk_reg_message_filter_cb(nullptr, nullptr, nullptr);
}

// Off-line messages of two peers, kept by the server while bob was away.
void HoldTwoPeers(DevServer& server) {
  auto* talk = server.service<DevTalkService>();
  talk->HoldOffline("bob", Message("a3", "alice", "bob", 1700000030000, "alice 3"));
  talk->HoldOffline("bob", Message("c2", "carol", "bob", 1700000025000, "carol 2"));
  talk->HoldOffline("bob", Message("a1", "alice", "bob", 1700000010000, "alice 1"));
  talk->HoldOffline("bob", Message("c1", "carol", "bob", 1700000005000, "carol 1"));
  talk->HoldOffline("bob", Message("a2", "alice", "bob", 1700000020000, "alice 2"));
}

std::vector<std::string> Ids(const Json::Value& batch) {
  std::vector<std::string> ids;
  for (const Json::Value& msg : batch)
    ids.push_back(msg["content"]["client_msg_id"].asString());
  return ids;
}

// The keys of every batch mark-read request of (7, 2), per request.
std::map<int, std::set<uint64_t>> BatchMarks(DevNotifyService* notify) {
  std::map<int, std::set<uint64_t>> requests;
  for (const DevNotifyService::Mark& mark : notify->marks())
    if (mark.batch && mark.sid == 7 && mark.cid == 2)
      requests[mark.request].insert(mark.key);
  return requests;
}

std::set<uint64_t> HeldKeys(DevServer& server) {
  std::set<uint64_t> keys;
  for (const WireBag& msg : server.service<DevTalkService>()->offline("bob"))
    keys.insert(std::stoull(msg.at(12)));
  return keys;
}

TEST_F(ReceiveE2E, OfflineBatch) {
  HoldTwoPeers(server_);
  const std::set<uint64_t> held = HeldKeys(server_);
  ASSERT_EQ(held.size(), 5u);
  ASSERT_TRUE(StartAs("bob", kPlain));
  ASSERT_TRUE(host_.WaitForCount("receive_msgs", 2));

  const auto batches = host_.of("receive_msgs");
  EXPECT_EQ(Ids(batches[0].json), (std::vector<std::string>{"a1", "a2", "a3"}));
  EXPECT_EQ(Ids(batches[1].json), (std::vector<std::string>{"c1", "c2"}));
  for (const auto& batch : batches)
    for (const Json::Value& msg : batch.json) {
      EXPECT_EQ(msg["feature"].asInt(), 1);
      EXPECT_EQ(msg["content"]["log_status"].asInt(), 1);
    }
  EXPECT_TRUE(host_.of("receive").empty());

  // Batch mark-reads carry every id once: each session's batch once its
  // rows are committed (one request when they commit together).
  auto marked = [&] {
    std::multiset<uint64_t> keys;
    for (const auto& request : BatchMarks(notify()))
      keys.insert(request.second.begin(), request.second.end());
    return keys;
  };
  ASSERT_TRUE(server_.WaitFor([&] { return marked().size() >= held.size(); }));
  const std::multiset<uint64_t> keys = marked();
  EXPECT_EQ(std::set<uint64_t>(keys.begin(), keys.end()), held);
  EXPECT_EQ(keys.size(), held.size());
  EXPECT_LE(BatchMarks(notify()).size(), 2u);
  EXPECT_EQ(StoredRow("c2").msg_body, "carol 2");
  EXPECT_EQ(StoredRow("a3").msg_status, 1);
  if (HasFailure()) {
    const std::string log = ReadMainLog();
    std::printf("%s\n", log.c_str());
  }
}

TEST_F(ReceiveE2E, OfflineBatchSessionsCountOnlyStoredMessages) {
  HoldTwoPeers(server_);
  CountedBeforeStored check;
  ASSERT_TRUE(InitWithServer(kPlain));
  yub_talk_reg_receive_cb(nullptr, CheckCountedOnlyWhenStored, &check);
  ASSERT_TRUE(host_.LoginAndWait("bob"));
  ASSERT_TRUE(server_.WaitFor([&] { return !BatchMarks(notify()).empty(); }));
  EXPECT_EQ(check.delivered, (std::map<std::string, int32_t>{{"alice", 3}, {"carol", 2}}));
  EXPECT_TRUE(check.faults.empty()) << "counted before stored: " << check.faults.front();
  // Once the sessions have caught up, the list's total counts every message.
  ASSERT_TRUE(server_.WaitFor([] {
    std::promise<int32_t> total;
    yub::SessionManager::GetInstance()->QueryAllRecentSessionAsync(
        [&total](int32_t unread, const std::string&, const std::string&) { total.set_value(unread); },
        yub::service::kSessionNoLastMsgType);
    return total.get_future().get() == 5;
  }));
}

TEST_F(ReceiveE2E, OfflineBatchAfterWrite) {
  HoldTwoPeers(server_);
  const std::set<uint64_t> held = HeldKeys(server_);
  batches_.count_stored = true;
  ASSERT_TRUE(StartAs("bob", R"({"caching_markread_enabled": false, "enable_markread_after_save_db_": true})"));
  ASSERT_TRUE(host_.WaitForCount("receive_msgs", 2));
  {
    std::lock_guard<std::mutex> hold(batches_.lock);
    // Each batch reached the host once its rows were stored.
    EXPECT_EQ(batches_.stored_at_delivery, (std::vector<int>{3, 2}));
  }
  EXPECT_EQ(Ids(host_.of("receive_msgs")[0].json), (std::vector<std::string>{"a1", "a2", "a3"}));
  ASSERT_TRUE(server_.WaitFor([&] {
    std::set<uint64_t> all;
    for (const auto& request : BatchMarks(notify()))
      all.insert(request.second.begin(), request.second.end());
    return all == held;
  }));

  // The same messages again (the server did not see the marks in time) and
  // a new one: only the new one reaches the host, and every id is settled.
  std::string body;
  testing_support::PutVarint(&body, 3);
  const std::pair<WireBag, const char*> relisted[] = {
      {Message("a1", "alice", "bob", 1700000010000, "alice 1"), "7000"},
      {Message("c1", "carol", "bob", 1700000005000, "carol 1"), "7001"},
      {Message("c3", "carol", "bob", 1700000040000, "carol 3"), "7002"}};
  for (auto entry : relisted) {
    entry.first[12] = entry.second;
    body += testing_support::WriteBag(entry.first);
  }
  notify()->PushList(server_, "bob", DevTalkService::kOfflineListPush, body);
  ASSERT_TRUE(host_.WaitForCount("receive_msgs", 3));
  EXPECT_EQ(Ids(host_.of("receive_msgs")[2].json), (std::vector<std::string>{"c3"}));
  ASSERT_TRUE(server_.WaitFor([&] {
    return notify()->MarkCount(7000) == 1 && notify()->MarkCount(7001) == 1 && notify()->MarkCount(7002) == 1;
  }));
}

}  // namespace
}  // namespace receive_test
