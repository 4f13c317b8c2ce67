// The sending road through the C interface against the development messaging
// server: acks with server ids and times, the stored status of each outcome,
// resends and expiry, refusals, and a message reaching another account's
// client in another process.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "login_peer.h"
#include "devserver/dev_server.h"
#include "devserver/dev_misc_service.h"
#include "devserver/dev_talk_service.h"
#include "devserver/link/loopback_wire.h"
#include "extension/file_util/file_util.h"
#include "extension/json/json_writer.h"
#include "support/host_source.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/helper/attachment_path.h"
#include "yub_lib/http/ulk_manager.h"
#include "yub_lib/msglog/msglog_manager.h"
#include "yub_lib/talk/talk_manager.h"
#include "yub_sdk/yub_client.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_ulk.h"
#include "yub_service/service/misc/misc_service.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/service/talk/talk_service.h"
#include "yub_service/service/talk/talk_tags.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/yub_service_core_manager.h"

using testing_support::PollUntil;

namespace talk_test {
namespace {

using testing_support::LoginHost;
using testing_support::DevTalkService;
using testing_support::WireBag;

void RecordAck(const char* text, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("ack", text);
}
void RecordCustomAck(const char* text, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("custom_ack", text);
}

WireBag Bag(const testing_support::LoopbackFrame& frame) {
  testing_support::WireReader reader(frame.body);
  return testing_support::ReadBag(reader);
}

std::string TextMessage(const std::string& id, const std::string& to, int to_type = 0) {
  Json::Value msg;
  msg["msg_type"] = 0;
  msg["to_type"] = to_type;
  msg["to_accid"] = to;
  msg["client_msg_id"] = id;
  msg["msg_body"] = "hello " + to;
  return msg.toStyledString();
}

// The stored row of a message once every history write posted before has run.
yub::service::MsgLog StoredRow(const std::string& id) {
  auto found = std::make_shared<std::promise<yub::service::MsgLog>>();
  yub::MsglogManager::GetInstance()->InnerQueryLogByMsgIDAsync(
      id, [found](int32_t, const yub::service::MsgLog& row) { found->set_value(row); });
  return found->get_future().get();
}

std::function<bool(const Json::Value&)> AckOf(const std::string& id) {
  return [id](const Json::Value& json) { return json["msg_id"].asString() == id; };
}

// Writes `size` bytes of a pattern picked by `seed` to `path`.
bool WritePattern(const std::string& path, size_t size, size_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * seed % 253);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

std::string FileMd5(const std::string& path) {
  std::string md5;
  nbase::CalculateFileMd5(path, md5);
  return md5;
}

yub::service::TalkService* Talk() {
  return base::core::ServiceOf<yub::service::TalkService>(yub::service::IYubCore_Get());
}

class SendE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kDown); }

  // Starts the library, registers the talk callbacks and logs `account` in.
  bool StartAs(const std::string& account) {
    if (!InitWithServer())
      return false;
    yub_talk_reg_ack_cb(nullptr, RecordAck, &host_);
    yub_sysmsg_reg_custom_notification_ack_cb(nullptr, RecordCustomAck, &host_);
    return host_.LoginAndWait(account);
  }

  Json::Value SendAndWait(const std::string& id, const std::string& json) {
    yub_talk_send_msg(json.c_str(), nullptr, nullptr, nullptr);
    EXPECT_TRUE(host_.WaitFor("ack", AckOf(id))) << id;
    for (const auto& notice : host_.of("ack"))
      if (notice.json["msg_id"].asString() == id)
        return notice.json;
    return Json::Value();
  }

  // One forced pass of core 0's resend queue, on the core thread.
  static void ForceResendPass() {
    std::shared_ptr<base::core::IYubCore> core = yub::service::IYubCore_Get();
    ASSERT_TRUE(core);
    core->PostTask(FROM_HERE, [core] { core->ResendCachedRequest(); });
  }

  size_t Sent(uint8_t cid = DevTalkService::kSendMsg) { return server_.requests(DevTalkService::kSid, cid).size(); }

  // The tags of the message `id` as the server was first sent it (empty when
  // it never was).
  WireBag SentTags(const std::string& id) {
    for (const auto& frame : server_.requests(DevTalkService::kSid, DevTalkService::kSendMsg)) {
      WireBag tags = Bag(frame);
      if (tags[yub::kTalkTagClientMsgId] == id)
        return tags;
    }
    return WireBag();
  }

  // The upload tokens core 0 holds for attachments.
  static int ImUploadTokens() {
    auto* misc = base::core::ServiceOf<yub::service::MiscService>(yub::service::IYubCore_Get());
    return misc ? misc->token_cache().GetTokenCount(yub::service::kIMRESOURCE_TOKEN_TAG) : -1;
  }

  // The messages the server was sent, each once however often a slow answer
  // made the library send it again.
  std::set<std::string> SentMessages() {
    std::set<std::string> ids;
    for (const auto& frame : server_.requests(DevTalkService::kSid, DevTalkService::kSendMsg))
      ids.insert(Bag(frame)[yub::kTalkTagClientMsgId]);
    return ids;
  }

  LoginHost host_;
};

TEST_F(SendE2E, Text) {
  ASSERT_TRUE(StartAs("alice"));
  const Json::Value ack = SendAndWait("m1", TextMessage("m1", "bob"));

  const auto requests = server_.requests(DevTalkService::kSid, DevTalkService::kSendMsg);
  ASSERT_EQ(requests.size(), 1u);
  WireBag tags = Bag(requests[0]);
  EXPECT_EQ(tags[0], "0");
  EXPECT_EQ(tags[1], "bob");
  EXPECT_EQ(tags[8], "0");
  EXPECT_EQ(tags[9], "hello bob");
  EXPECT_EQ(tags[11], "m1");
  EXPECT_EQ(tags[14], "0");  // no own name card stored yet
  EXPECT_FALSE(tags[7].empty());
  EXPECT_EQ(tags[13], "0");  // the first transmission is no resend
  EXPECT_EQ(tags.count(1000), 0u);  // local members stay local

  EXPECT_EQ(ack["talk_id"].asString(), "bob");
  EXPECT_EQ(ack["rescode"].asInt(), 200);
  EXPECT_GT(ack["msg_timetag"].asUInt64(), 0u);

  const yub::service::MsgLog row = StoredRow("m1");
  EXPECT_EQ(row.msg_status, 6);
  EXPECT_EQ(row.backup_ext1, "1001");
  EXPECT_EQ(static_cast<uint64_t>(row.msg_time), ack["msg_timetag"].asUInt64());
  EXPECT_EQ(row.from_account, "alice");
  EXPECT_EQ(row.to_account, "bob");
}

// The own card's update time rides on every message; a card written later is
// the one the next message carries.
TEST_F(SendE2E, MessagesCarryTheOwnCardsCurrentTime) {
  ASSERT_TRUE(StartAs("alice"));
  using yub::service::UInfoDB;
  const auto own_card = [](const char* time) {
    base::core::Property card;
    card.put_string(yub::service::kUInfoTagAccid, "alice");
    card.put_string(yub::service::kUInfoTagUpdateTime, time);
    return card;
  };
  ASSERT_TRUE(UInfoDB::GetInstance()->SaveUInfo(own_card("1700000000001")));
  SendAndWait("c1", TextMessage("c1", "bob"));
  SendAndWait("c2", TextMessage("c2", "bob"));
  base::core::Property other;
  other.put_string(yub::service::kUInfoTagAccid, "bob");
  other.put_string(yub::service::kUInfoTagUpdateTime, "5");
  ASSERT_TRUE(UInfoDB::GetInstance()->SaveUInfo(other));
  SendAndWait("c3", TextMessage("c3", "bob"));
  ASSERT_TRUE(UInfoDB::GetInstance()->SaveUInfo(own_card("1700000000002")));
  SendAndWait("c4", TextMessage("c4", "bob"));

  const auto requests = server_.requests(DevTalkService::kSid, DevTalkService::kSendMsg);
  ASSERT_EQ(requests.size(), 4u);
  const std::vector<std::string> expected = {"1700000000001", "1700000000001", "1700000000001", "1700000000002"};
  for (size_t i = 0; i < requests.size(); ++i)
    EXPECT_EQ(Bag(requests[i])[14], expected[i]) << i;
}

// A text goes from the host to the wire on the core thread alone: a busy
// name-card thread does not hold it up.
TEST_F(SendE2E, TextDoesNotWaitForTheNameCardThread) {
  ASSERT_TRUE(StartAs("alice"));
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  nbase::ThreadManager::PostTask(yub::service::kThreadUInfoIO, [released] {
    (void)released.wait_for(std::chrono::seconds(60));  // beyond the ack's wait
  });
  const Json::Value ack = SendAndWait("busy", TextMessage("busy", "bob"));
  release->set_value();
  EXPECT_EQ(ack["rescode"].asInt(), 200);
}

TEST_F(SendE2E, WithheldAckResendsThen408) {
  ASSERT_TRUE(StartAs("alice"));
  server_.Withhold(DevTalkService::kSid, DevTalkService::kSendMsg);
  yub_talk_send_msg(TextMessage("m2", "bob").c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(server_.WaitFor([&] { return Sent() == 1; }));
  // Two tries: each pass sends the copy again, the third reports it expired.
  for (size_t expected = 2; expected <= 3; ++expected) {
    ForceResendPass();
    ASSERT_TRUE(server_.WaitFor([&] { return Sent() == expected; }));
  }
  ForceResendPass();
  ASSERT_TRUE(host_.WaitFor("ack", AckOf("m2")));

  const auto requests = server_.requests(DevTalkService::kSid, DevTalkService::kSendMsg);
  EXPECT_EQ(Bag(requests[0])[13], "0");
  EXPECT_EQ(Bag(requests[1])[13], "1");
  EXPECT_EQ(Bag(requests[2])[13], "1");
  for (const auto& frame : requests)
    EXPECT_EQ(frame.ser, requests[0].ser);
  const Json::Value ack = host_.of("ack").back().json;
  EXPECT_EQ(ack["rescode"].asInt(), 408);
  EXPECT_EQ(ack["talk_id"].asString(), "bob");
  EXPECT_EQ(ack["msg_timetag"].asUInt64(), 0u);
  EXPECT_EQ(host_.of("ack").size(), 1u);
  EXPECT_EQ(StoredRow("m2").msg_status, 5);
}

// An ack whose body cannot be read is dropped: the send goes on as if it were
// never answered, and its resend's ack or its expiry is the one answer.
TEST_F(SendE2E, UnreadableAckIsDroppedAndTheSendEndsByItsResendOrExpiry) {
  ASSERT_TRUE(StartAs("alice"));
  const std::string cut = std::string(1, '\x05');  // five pairs announced, none there
  const struct {
    const char* id;
    int broken_acks;  // -1: every ack
    int passes;       // forced resend passes before the answer
    int rescode;
  } cases[] = {{"cut-once", 1, 1, 200}, {"cut-always", -1, 3, 408}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    server_.ClearRules();
    server_.AnswerRaw(DevTalkService::kSid, DevTalkService::kSendMsg, cut, c.broken_acks);
    const size_t acks = host_.of("ack").size();
    const size_t before = Sent();
    yub_talk_send_msg(TextMessage(c.id, "bob").c_str(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(server_.WaitFor([&] { return Sent() == before + 1; }));
    // Each pass sends the copy again while it has tries (two); the one after
    // the last reports it expired.
    for (int pass = 0; pass < c.passes; ++pass) {
      const size_t sent = Sent();
      ForceResendPass();
      if (pass < 2) {
        ASSERT_TRUE(server_.WaitFor([&] { return Sent() == sent + 1; }));
      }
    }
    ASSERT_TRUE(host_.WaitFor("ack", AckOf(c.id)));
    const Json::Value ack = host_.of("ack").back().json;
    EXPECT_EQ(ack["rescode"].asInt(), c.rescode);
    EXPECT_EQ(ack["talk_id"].asString(), "bob");
    if (c.rescode == 200) {
      EXPECT_GT(ack["msg_timetag"].asUInt64(), 0u);
      EXPECT_EQ(StoredRow(c.id).msg_status, 6);
    } else {
      EXPECT_EQ(StoredRow(c.id).msg_status, 5);
    }
    EXPECT_EQ(host_.of("ack").size(), acks + 1);
  }
  EXPECT_NE(ReadMainLog().find("body cannot be read"), std::string::npos);
}

TEST_F(SendE2E, Refused7101) {
  ASSERT_TRUE(StartAs("alice"));
  server_.service<DevTalkService>()->AnswerMessagesWith(7101);
  const Json::Value ack = SendAndWait("m3", TextMessage("m3", "bob"));
  EXPECT_EQ(ack["rescode"].asInt(), 7101);
  EXPECT_EQ(ack["talk_id"].asString(), "bob");
  EXPECT_GT(ack["msg_timetag"].asUInt64(), 0u);
  const yub::service::MsgLog row = StoredRow("m3");
  EXPECT_EQ(row.msg_status, 10);
  EXPECT_FALSE(row.backup_ext1.empty());
}

TEST_F(SendE2E, NotLoggedIn) {
  // Before any login there is no talk service to carry the message: not
  // logged in, as every other operation answers then.
  ASSERT_TRUE(InitWithServer());
  yub_talk_reg_ack_cb(nullptr, RecordAck, &host_);
  EXPECT_EQ(SendAndWait("early", TextMessage("early", "bob"))["rescode"].asInt(), kYUBResNotLogined);

  ASSERT_TRUE(host_.LoginAndWait("alice"));
  server_.DropAll();
  ASSERT_TRUE(host_.WaitForCount("disconnect", 1));
  // The link is gone: the message waits for the relogin, still "sending",
  // and the host hears nothing of it yet.
  yub_talk_send_msg(TextMessage("offline", "bob").c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(PollUntil([] { return Talk()->serial_map().size() == 1; }));
  EXPECT_EQ(StoredRow("offline").msg_status, 4);
  EXPECT_EQ(host_.of("ack").size(), 1u);
  EXPECT_EQ(Sent(), 0u);

  yub_client_relogin(nullptr);
  ASSERT_TRUE(host_.WaitFor("relogin", LoginHost::Step(3, 200)));
  EXPECT_EQ(SendAndWait("after", TextMessage("after", "bob"))["rescode"].asInt(), 200);
  // The waiting message went out at the relogin, ahead of what the host sent
  // once it heard of it, and each was sent and answered once.
  ASSERT_TRUE(host_.WaitFor("ack", AckOf("offline")));
  for (const auto& ack : host_.of("ack")) {
    if (ack.json["msg_id"].asString() == "offline") {
      EXPECT_EQ(ack.json["rescode"].asInt(), 200);
    }
  }
  EXPECT_EQ(StoredRow("offline").msg_status, 6);
  std::vector<std::string> ids;
  for (const auto& frame : server_.requests(DevTalkService::kSid, DevTalkService::kSendMsg))
    ids.push_back(Bag(frame)[11]);
  EXPECT_EQ(ids, (std::vector<std::string>{"offline", "after"}));
  EXPECT_EQ(host_.of("ack").size(), 3u);
}

TEST_F(SendE2E, RepeatedAckHeardOnce) {
  ASSERT_TRUE(StartAs("alice"));
  server_.service<DevTalkService>()->RepeatAcks(true);
  EXPECT_EQ(SendAndWait("r1", TextMessage("r1", "bob"))["rescode"].asInt(), 200);
  server_.service<DevTalkService>()->RepeatAcks(false);
  // Frames arrive in order: once the next ack is in, the repeat was handled.
  EXPECT_EQ(SendAndWait("r2", TextMessage("r2", "bob"))["rescode"].asInt(), 200);
  EXPECT_EQ(host_.of("ack").size(), 2u);
  EXPECT_EQ(StoredRow("r1").msg_status, 6);
}

TEST_F(SendE2E, LogoutAnswersMessagesBeingSent) {
  ASSERT_TRUE(StartAs("alice"));
  server_.Withhold(DevTalkService::kSid, DevTalkService::kSendMsg);
  yub_talk_send_msg(TextMessage("held", "bob").c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(server_.WaitFor([&] { return Sent() == 1; }));
  yub::TalkManager* talk = yub::TalkManager::GetInstance();
  EXPECT_TRUE(talk->IsMsgSending("held"));

  // A relogin keeps the account, and so the messages still on their way.
  server_.DropAll();
  ASSERT_TRUE(host_.WaitForCount("disconnect", 1));
  yub_client_relogin(nullptr);
  ASSERT_TRUE(host_.WaitFor("relogin", LoginHost::Step(3, 200)));
  EXPECT_TRUE(talk->IsMsgSending("held"));

  // A logout drops the account: the message is answered, once, and the next
  // account starts with nothing being sent.
  EXPECT_TRUE(host_.of("ack").empty());
  host_.Logout(1);
  ASSERT_TRUE(host_.WaitForCount("logout", 1));
  EXPECT_FALSE(talk->IsMsgSending("held"));
  ASSERT_TRUE(host_.WaitFor("ack", AckOf("held")));
  ASSERT_EQ(host_.of("ack").size(), 1u);
  EXPECT_NE(host_.of("ack")[0].json["rescode"].asInt(), 200);
}

TEST_F(SendE2E, CleanupAnswersEverySendStillWaiting) {
  ASSERT_TRUE(StartAs("alice"));
  server_.Withhold(DevTalkService::kSid, DevTalkService::kSendMsg);
  yub_talk_send_msg(TextMessage("on-wire", "bob").c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(server_.WaitFor([&] { return Sent() == 1; }));
  // The core thread is held until the clean-up has begun, so the sends
  // behind it are still on their road when the threads stop.
  nbase::ThreadManager::PostTask(yub::service::kThreadCore, [] {
    (void)PollUntil([] { return !yub::service::IYubCore_Get(); });
  });
  std::set<std::string> ids = {"on-wire"};
  for (int i = 0; i < 10; ++i) {
    ids.insert("road" + std::to_string(i));
    yub_talk_send_msg(TextMessage("road" + std::to_string(i), "bob").c_str(), nullptr, nullptr, nullptr);
  }
  SetLogined(false);
  Cleanup();

  std::multiset<std::string> answered;
  for (const auto& ack : host_.of("ack")) {
    answered.insert(ack.json["msg_id"].asString());
    EXPECT_NE(ack.json["rescode"].asInt(), 200);
  }
  EXPECT_EQ(answered, std::multiset<std::string>(ids.begin(), ids.end()));
}

// A host sends in a loop from its own thread, then its account ends: every
// message is answered exactly once, whatever ended it (a logout, cleanup2,
// which logs out before it cleans up, or a clean-up); a logout answers them
// all without waiting for a clean-up.
TEST_F(SendE2E, EverySendOfALoopIsAnsweredOnceWhateverEndsIt) {
  constexpr int kSends = 150;
  for (const AccountEndRow& c : kAccountEnds) {
    SCOPED_TRACE(c.name);
    LoginHost& host = NewHost();
    ASSERT_TRUE(StartLoggedIn(host, "alice"));
    yub_talk_reg_ack_cb(nullptr, RecordAck, &host);
    std::multiset<std::string> sent;
    for (int i = 0; i < kSends; ++i)
      sent.insert(std::string(c.name) + "-" + std::to_string(i));
    std::thread sender([&sent] {
      for (const std::string& id : sent)
        yub_talk_send_msg(TextMessage(id, "bob").c_str(), nullptr, nullptr, nullptr);
    });
    sender.join();
    ASSERT_TRUE(EndAccount(c.end, host));
    // A logout answers every send without waiting for a clean-up.
    if (c.end == AccountEnd::kLogout) {
      EXPECT_TRUE(host.WaitForCount("ack", kSends));
    }
    // Nothing is answered again by what the clean-up ends.
    Cleanup();
    std::multiset<std::string> answered;
    for (const auto& ack : host.of("ack"))
      answered.insert(ack.json["msg_id"].asString());
    EXPECT_EQ(answered, sent);
  }
}

TEST_F(SendE2E, SuperTeamRouteGoesThroughTheSuperTeamService) {
  ASSERT_TRUE(StartAs("alice"));
  // The super-team service is registered after login: the message goes out
  // on service 21, and the server's answer (no such super team) is the ack.
  const Json::Value ack = SendAndWait("team5", TextMessage("team5", "100", 5));
  EXPECT_EQ(ack["rescode"].asInt(), 803);
  EXPECT_EQ(ack["talk_id"].asString(), "100");
  EXPECT_EQ(StoredRow("team5").msg_status, 5);
  EXPECT_EQ(server_.requests(21, 2).size(), 1u);
}

TEST_F(SendE2E, TeamRouteGoesThroughTheTeamService) {
  ASSERT_TRUE(StartAs("alice"));
  // The team service is registered after login: the message goes out on
  // service 8, and the server's answer (no such team) is the ack.
  const Json::Value ack = SendAndWait("team1", TextMessage("team1", "100", 1));
  EXPECT_EQ(ack["rescode"].asInt(), 803);
  EXPECT_EQ(ack["talk_id"].asString(), "100");
  EXPECT_EQ(StoredRow("team1").msg_status, 5);
  EXPECT_EQ(server_.requests(8, 2).size(), 1u);
}

TEST_F(SendE2E, MalformedAndUnknownSessionType) {
  ASSERT_TRUE(StartAs("alice"));
  // Without a receiver the message is refused before anything is stored.
  EXPECT_EQ(SendAndWait("bad", R"({"msg_type":0,"to_type":0,"client_msg_id":"bad"})")["rescode"].asInt(), 10414);
  EXPECT_TRUE(StoredRow("bad").uuid.empty());
  const Json::Value ack = SendAndWait("odd", TextMessage("odd", "bob", 3));
  EXPECT_EQ(ack["rescode"].asInt(), 414);
  EXPECT_EQ(StoredRow("odd").msg_status, 5);
  // A member that cannot be converted: recorded, then answered once and failed.
  Json::Value body_object;
  ASSERT_TRUE(Json::Reader().parse(TextMessage("object", "bob"), body_object));
  body_object["msg_body"] = Json::Value(Json::objectValue);
  body_object["msg_body"]["text"] = "hi";
  EXPECT_EQ(SendAndWait("object", body_object.toStyledString())["rescode"].asInt(), 10414);
  EXPECT_EQ(StoredRow("object").msg_status, 5);
  EXPECT_EQ(Sent(), 0u);
}

TEST_F(SendE2E, AttachmentWhoseUploadFailsThreeTimes) {
  ASSERT_TRUE(StartAs("alice"));
  const std::string path = temp_.Append("photo.jpg");
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("jpeg", file);
  std::fclose(file);
  // The first try and its two retries each lose their block.
  for (int i = 0; i < 3; ++i)
    server_.object_store().FailNextBlock(testing_support::DevObjectStore::Fault::kStatus500);
  Json::Value msg;
  msg["msg_type"] = 1;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = "img";
  msg["local_res_path"] = path;
  msg["msg_attach"] = "{}";
  EXPECT_EQ(SendAndWait("img", msg.toStyledString())["rescode"].asInt(), 10502);
  EXPECT_EQ(server_.object_store().block_sizes().size(), 3u);
  const yub::service::MsgLog row = StoredRow("img");
  EXPECT_EQ(row.msg_status, 5);
  Json::Value attach;
  ASSERT_TRUE(Json::Reader().parse(row.msg_attach, attach));
  EXPECT_EQ(attach["size"].asInt(), 4);
  EXPECT_EQ(attach["name"].asString(), "photo.jpg");
  EXPECT_EQ(attach["ext"].asString(), ".jpg");
  EXPECT_EQ(attach["upload_tag"].asString(), "yub_default_im");
  EXPECT_EQ(attach["md5"].asString().size(), 32u);
  EXPECT_EQ(Sent(), 0u);
}

// An image is uploaded to the object store before its message goes out; the
// message and its stored row carry the object's URL, whose download is the
// file.
TEST_F(SendE2E, AttachmentIsUploadedBeforeTheMessage) {
  ASSERT_TRUE(StartAs("alice"));
  const std::string path = temp_.Append("picture.png");
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7919 % 251);
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  Json::Value msg;
  msg["msg_type"] = 1;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = "pic";
  msg["local_res_path"] = path;
  msg["msg_attach"] = "{}";
  EXPECT_EQ(SendAndWait("pic", msg.toStyledString())["rescode"].asInt(), 200);
  EXPECT_EQ(SentMessages(), std::set<std::string>{"pic"});
  Json::Value attach;
  ASSERT_TRUE(Json::Reader().parse(StoredRow("pic").msg_attach, attach));
  const std::string url = attach["url"].asString();
  EXPECT_EQ(url.rfind(server_.object_store().base_url() + "/", 0), 0u) << url;
  EXPECT_EQ(attach["size"].asInt(), 200000);
  // The object is the file.
  const std::string object = url.substr(0, url.find('?')).substr(url.rfind('/') + 1);
  EXPECT_TRUE(server_.object_store().IsComplete("devbucket", object));
  std::string stored;
  std::string original;
  nbase::CalculateFileMd5(server_.object_store().ObjectPath("devbucket", object), stored);
  nbase::CalculateFileMd5(path, original);
  EXPECT_EQ(stored, original);
}

// Whatever a host names as an attachment's file, an image (copied into the
// user folder first) or a file message: the send reads it only as a regular
// file, without waiting on it, and is answered once. Anything else (nothing
// there, a folder or a link to one, a FIFO, a device) ends the send with
// 10502 before an upload starts: nothing reaches the server, no upload token
// is taken, and its history row says it failed. The same message with its
// attachment's URL already there was uploaded before: it goes as the host
// gave it, whatever its path names. The sends after each go on.
TEST_F(SendE2E, EveryAttachmentSourceIsAnsweredOnce) {
  ASSERT_TRUE(StartAs("alice"));
  std::set<std::string> sent;
  for (const int type : {1, 6}) {
    for (const auto& row : testing_support::kHostSources) {
      SCOPED_TRACE(std::string(row.what) + (type == 1 ? ", image" : ", file"));
      const std::string id = "source-" + std::to_string(type) + "-" + std::to_string(sent.size());
      testing_support::HostSource source(row.kind, temp_.path(), id + ".png", std::string(300, 'x') + id);
      Json::Value msg;
      msg["msg_type"] = type;
      msg["to_type"] = 0;
      msg["to_accid"] = "bob";
      msg["client_msg_id"] = id;
      msg["local_res_path"] = source.path();
      msg["msg_attach"] = "{}";
      const int tokens = ImUploadTokens();
      EXPECT_EQ(SendAndWait(id, msg.toStyledString())["rescode"].asInt(), row.regular ? 200 : 10502);
      EXPECT_EQ(StoredRow(id).msg_status, row.regular ? 6 : 5);
      if (row.regular) {
        sent.insert(id);
      } else {
        EXPECT_EQ(ImUploadTokens(), tokens);
      }

      const std::string uploaded = id + "-uploaded";
      Json::Value attach;
      attach["url"] = server_.object_store().base_url() + "/devbucket/" + uploaded;
      attach["md5"] = std::string(32, 'a');
      attach["size"] = 300;
      msg["client_msg_id"] = uploaded;
      msg["msg_attach"] = base::extension::WriteCompactJson(attach);
      EXPECT_EQ(SendAndWait(uploaded, msg.toStyledString())["rescode"].asInt(), 200);
      sent.insert(uploaded);
      Json::Value went;
      ASSERT_TRUE(Json::Reader().parse(SentTags(uploaded)[yub::kTalkTagAttach], went));
      EXPECT_EQ(went, attach);
      EXPECT_EQ(SentMessages(), sent);
    }
  }
  // Each answered once: nothing more came after the last answer.
  EXPECT_EQ(host_.of("ack").size(), 2 * 2 * std::size(testing_support::kHostSources));
}

// A host sends file messages of regular files it may not read (no
// permission, as with no descriptor left: the file is there, its open
// fails): each ends 10502 at once, unsent, without taking an upload token, so
// the uploads after them still find their tokens. A file it may read then
// goes out.
TEST_F(SendE2E, SourcesThatCannotBeOpenedTakeNoUploadToken) {
  login_test::LoginPeer alice(temp_.Append("alice"), server_.HostSettingsJson(), "alice", "alice-token",
                              {"YUB_PEER_FILE_MODES_APPLY=1"});
  ASSERT_TRUE(alice.started());
  std::string line;
  ASSERT_TRUE(alice.WaitForLine("ready", &line));
  // The login fetched the tokens of every built-in scene.
  const auto token_requests = [&] {
    return server_.requests(testing_support::DevMiscService::kSid, testing_support::DevMiscService::kGetUlkToken)
        .size();
  };
  ASSERT_TRUE(server_.WaitFor([&] { return token_requests() >= 4; }));
  const size_t fetched = token_requests();
  const auto file_message = [](const std::string& id, const std::string& path) {
    Json::Value msg;
    msg["msg_type"] = 6;
    msg["to_type"] = 0;
    msg["to_accid"] = "bob";
    msg["client_msg_id"] = id;
    msg["local_res_path"] = path;
    msg["msg_attach"] = "{}";
    return base::extension::WriteCompactJson(msg);
  };
  const auto take_ack = [&] {
    Json::Value ack;
    EXPECT_TRUE(alice.TakeLine("ack ", &line) && Json::Reader().parse(line, ack)) << line;
    return ack;
  };

  // More than a scene's 50 tokens, were each of their tries to take one.
  constexpr int kSends = 24;
  for (int i = 0; i < kSends; ++i) {
    const std::string path = temp_.Append("doc" + std::to_string(i) + ".pdf");
    ASSERT_TRUE(WritePattern(path, 5000, 31 + i));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    alice.Send("send " + file_message("doc" + std::to_string(i), path));
  }
  std::set<std::string> ids;
  for (int i = 0; i < kSends; ++i) {
    const Json::Value ack = take_ack();
    EXPECT_EQ(ack["rescode"].asInt(), 10502) << line;
    ids.insert(ack["msg_id"].asString());
  }
  EXPECT_EQ(ids.size(), static_cast<size_t>(kSends));
  EXPECT_EQ(token_requests(), fetched);
  EXPECT_TRUE(SentMessages().empty());

  const std::string later = temp_.Append("later.pdf");
  ASSERT_TRUE(WritePattern(later, 5000, 7));
  alice.Send("send " + file_message("later", later));
  const Json::Value ack = take_ack();
  EXPECT_EQ(ack["msg_id"].asString(), "later");
  EXPECT_EQ(ack["rescode"].asInt(), 200);
  EXPECT_EQ(SentMessages(), std::set<std::string>{"later"});
  // Its one token came from those the login fetched.
  EXPECT_EQ(token_requests(), fetched);
  // Each answered once: no answer is left after those taken.
  EXPECT_EQ(alice.CountLines("ack "), 0u);
  alice.Send("quit");
  EXPECT_EQ(alice.WaitForExit(), 0);
}

// A file message whose upload is cut by the store goes on to the next upload
// host, which refuses it, and back to the first, where it resumes from the
// store's offset instead of starting over.
TEST_F(SendE2E, FileUploadMovesToTheNextHostAndResumes) {
  ASSERT_TRUE(StartAs("alice"));
  testing_support::DevObjectStore& store = server_.object_store();
  store.SetUploadHosts({store.base_url(), "http://127.0.0.1:1"});
  // A first upload learns the hosts.
  const std::string small = temp_.Append("small.bin");
  {
    FILE* file = std::fopen(small.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("small", file);
    std::fclose(file);
  }
  yub_ulk_upload(small.c_str(), nullptr, nullptr, nullptr, nullptr);
  (void)PollUntil([] { return yub::UlkManager::GetInstance()->upload_hosts().hosts().size() == 2; });
  ASSERT_EQ(yub::UlkManager::GetInstance()->upload_hosts().hosts().size(), 2u);
  (void)PollUntil([&] { return !store.accepted_offsets().empty(); });
  const size_t before = store.accepted_offsets().size();

  const std::string path = temp_.Append("report.pdf");
  std::string bytes(1536 * 1024, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 31 % 253);
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  store.FailBlock(3, testing_support::DevObjectStore::Fault::kDropConnection);
  Json::Value msg;
  msg["msg_type"] = 6;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = "doc";
  msg["local_res_path"] = path;
  msg["msg_attach"] = "{}";
  EXPECT_EQ(SendAndWait("doc", msg.toStyledString())["rescode"].asInt(), 200);
  EXPECT_EQ(Sent(), 1u);
  const std::vector<int64_t> offsets = store.accepted_offsets();
  ASSERT_GT(offsets.size(), before + 3);
  EXPECT_EQ(offsets[before], 0);
  EXPECT_GT(offsets[before + 3], 0);  // the third try went on where the first stopped
  // One failure counted on each host: the store's cut, the refusing host.
  EXPECT_EQ(yub::UlkManager::GetInstance()->upload_hosts().failures(store.base_url()), 1);
  EXPECT_EQ(yub::UlkManager::GetInstance()->upload_hosts().failures("http://127.0.0.1:1"), 1);
  Json::Value attach;
  ASSERT_TRUE(Json::Reader().parse(StoredRow("doc").msg_attach, attach));
  const std::string url = attach["url"].asString();
  const std::string object = url.substr(0, url.find('?')).substr(url.rfind('/') + 1);
  std::string stored;
  std::string original;
  nbase::CalculateFileMd5(store.ObjectPath("devbucket", object), stored);
  nbase::CalculateFileMd5(path, original);
  EXPECT_EQ(stored, original);
}

// A file message stopped while its attachment uploads: answered 10200,
// stored as stopped (9), never sent.
TEST_F(SendE2E, StopSendDuringUpload) {
  ASSERT_TRUE(StartAs("alice"));
  const std::string path = temp_.Append("big.bin");
  {
    std::string bytes(4 * 1024 * 1024, 'x');
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  server_.object_store().SetBlockDelay(std::chrono::milliseconds(30));
  Json::Value msg;
  msg["msg_type"] = 6;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = "file";
  msg["local_res_path"] = path;
  msg["msg_attach"] = "{}";
  const std::string text = msg.toStyledString();
  yub_talk_send_msg(text.c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(PollUntil([&] { return !server_.object_store().accepted_offsets().empty(); }));
  yub_talk_stop_send_msg(text.c_str(), nullptr);
  ASSERT_TRUE(host_.WaitFor("ack", AckOf("file")));
  EXPECT_EQ(host_.of("ack").back().json["rescode"].asInt(), 10200);
  EXPECT_EQ(Sent(), 0u);
  (void)PollUntil([&] { return StoredRow("file").msg_status == 9; });
  EXPECT_EQ(StoredRow("file").msg_status, 9);
}

TEST_F(SendE2E, TwoClients) {
  login_test::LoginPeer bob(temp_.Append("bob"), server_.HostSettingsJson(), "bob", "bob-token");
  ASSERT_TRUE(bob.started());
  std::string line;
  ASSERT_TRUE(bob.WaitForLine("ready", &line));

  ASSERT_TRUE(StartAs("alice"));
  EXPECT_EQ(SendAndWait("hi", TextMessage("hi", "bob"))["rescode"].asInt(), 200);
  ASSERT_TRUE(bob.WaitForLine("receive ", &line));
  Json::Value received;
  ASSERT_TRUE(Json::Reader().parse(line, received)) << line;
  EXPECT_EQ(received["rescode"].asInt(), 200);
  const Json::Value& content = received["content"];
  EXPECT_EQ(content["from_id"].asString(), "alice");
  EXPECT_EQ(content["to_accid"].asString(), "bob");
  EXPECT_EQ(content["msg_body"].asString(), "hello bob");
  EXPECT_EQ(content["client_msg_id"].asString(), "hi");
  EXPECT_EQ(content["server_msg_id"].asString(), StoredRow("hi").backup_ext1);
  bob.Send("quit");
}

class AttachmentE2E : public SendE2E {};

// An image sent through the C interface reaches another account's client in
// another process with the object's URL; that client downloads the image and
// its thumbnail into its own folder on arrival, the image the sent bytes.
TEST_F(AttachmentE2E, ImageMessage) {
  const std::string bob_folder = temp_.Append("bob");
  login_test::LoginPeer bob(bob_folder, server_.HostSettingsJson(R"({"preload_image_quality": 50})"), "bob",
                            "bob-token");
  ASSERT_TRUE(bob.started());
  std::string line;
  ASSERT_TRUE(bob.WaitForLine("ready", &line));

  ASSERT_TRUE(StartAs("alice"));
  const std::string path = temp_.Append("holiday.jpg");
  ASSERT_TRUE(WritePattern(path, 150000, 104729));
  const std::string original = FileMd5(path);
  Json::Value msg;
  msg["msg_type"] = 1;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = "img";
  msg["local_res_path"] = path;
  msg["msg_attach"] = "{}";
  EXPECT_EQ(SendAndWait("img", msg.toStyledString())["rescode"].asInt(), 200);
  Json::Value sent_attach;
  ASSERT_TRUE(Json::Reader().parse(StoredRow("img").msg_attach, sent_attach));
  const std::string url = sent_attach["url"].asString();
  EXPECT_EQ(url.rfind(server_.object_store().base_url() + "/", 0), 0u) << url;

  ASSERT_TRUE(bob.WaitForLine("receive ", &line));
  Json::Value received;
  ASSERT_TRUE(Json::Reader().parse(line, received)) << line;
  EXPECT_EQ(received["content"]["client_msg_id"].asString(), "img");
  EXPECT_EQ(received["content"]["msg_type"].asInt(), 1);
  Json::Value received_attach;
  ASSERT_TRUE(Json::Reader().parse(received["content"]["msg_attach"].asString(), received_attach)) << line;
  EXPECT_EQ(received_attach["url"].asString(), url);
  EXPECT_EQ(received_attach["md5"].asString(), original);

  std::string image;
  std::string thumbnail;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(bob.TakeLine("download ", &line));
    const size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    const std::string file = line.substr(space + 1);
    EXPECT_EQ(line.substr(0, space), "200") << line;
    EXPECT_EQ(file.rfind(bob_folder + "/", 0), 0u) << file;
    (file.find("thumb_") != std::string::npos ? thumbnail : image) = file;
  }
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(FileMd5(image), original);
  ASSERT_FALSE(thumbnail.empty());
  EXPECT_TRUE(std::filesystem::exists(thumbnail)) << thumbnail;
  bob.Send("quit");
  EXPECT_EQ(bob.WaitForExit(), 0);
}

// Two images sent one after the other from one path (a file the host
// rewrites, as a screenshot tool does) each carry their own content's digest,
// and each message's copy in the attachment folder is its own image.
TEST_F(AttachmentE2E, ImagesFromOnePathKeepTheirOwnContent) {
  ASSERT_TRUE(StartAs("alice"));
  const std::string path = temp_.Append("screenshot.png");
  for (const auto& [id, seed] : {std::pair<std::string, size_t>{"shot1", 7919}, {"shot2", 104729}}) {
    ASSERT_TRUE(WritePattern(path, 50000, seed));
    const std::string content = FileMd5(path);
    Json::Value msg;
    msg["msg_type"] = 1;
    msg["to_type"] = 0;
    msg["to_accid"] = "bob";
    msg["client_msg_id"] = id;
    msg["local_res_path"] = path;
    msg["msg_attach"] = "{}";
    EXPECT_EQ(SendAndWait(id, msg.toStyledString())["rescode"].asInt(), 200);
    const std::string attach = StoredRow(id).msg_attach;
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(attach, parsed)) << attach;
    EXPECT_EQ(parsed["md5"].asString(), content) << id;
    std::string copy;
    ASSERT_TRUE(yub::GetAttachmentFilePath(attach, 1, copy)) << id;
    EXPECT_EQ(FileMd5(copy), content) << id;
  }
}

// A stopped file message keeps where its upload stands in its history row;
// the host's resend goes on from there instead of starting over, and the
// object is the whole file.
TEST_F(AttachmentE2E, StoppedFileResendResumes) {
  ASSERT_TRUE(StartAs("alice"));
  testing_support::DevObjectStore& store = server_.object_store();
  const std::string path = temp_.Append("thesis.bin");
  ASSERT_TRUE(WritePattern(path, 3 * 1024 * 1024, 31));
  store.SetBlockDelay(std::chrono::milliseconds(30));
  Json::Value msg;
  msg["msg_type"] = 6;
  msg["to_type"] = 0;
  msg["to_accid"] = "bob";
  msg["client_msg_id"] = "thesis";
  msg["local_res_path"] = path;
  msg["msg_attach"] = "{}";
  const std::string text = msg.toStyledString();
  yub_talk_send_msg(text.c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(PollUntil([&] { return !store.accepted_offsets().empty(); }));
  yub_talk_stop_send_msg(text.c_str(), nullptr);
  ASSERT_TRUE(host_.WaitFor("ack", AckOf("thesis")));
  ASSERT_EQ(host_.of("ack").back().json["rescode"].asInt(), 10200);
  ASSERT_TRUE(PollUntil([&] { return StoredRow("thesis").msg_status == 9; }));
  Json::Value param;
  ASSERT_TRUE(Json::Reader().parse(StoredRow("thesis").msg_param, param));
  for (const char* key : {"ulk_bucket", "ulk_object", "ulk_context", "ulk_header_token"})
    EXPECT_FALSE(param[key].asString().empty()) << key;
  EXPECT_EQ(param["ulk_file"].asString(), path);

  store.SetBlockDelay(std::chrono::milliseconds(0));
  const size_t before = store.accepted_offsets().size();
  msg["resend_flag"] = 1;
  yub_talk_send_msg(msg.toStyledString().c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(host_.WaitForCount("ack", 2));
  EXPECT_EQ(host_.of("ack").back().json["rescode"].asInt(), 200);
  const std::vector<int64_t> offsets = store.accepted_offsets();
  ASSERT_GT(offsets.size(), before);
  EXPECT_GT(offsets[before], 0);  // the resend went on where the stop left it
  Json::Value attach;
  ASSERT_TRUE(Json::Reader().parse(StoredRow("thesis").msg_attach, attach));
  const std::string url = attach["url"].asString();
  const std::string object = url.substr(0, url.find('?')).substr(url.rfind('/') + 1);
  EXPECT_EQ(object, param["ulk_object"].asString());
  EXPECT_EQ(FileMd5(store.ObjectPath("devbucket", object)), FileMd5(path));
}

class CustomNotificationE2E : public SendE2E {};

TEST_F(CustomNotificationE2E, SentInTheNameOfTheAccount) {
  ASSERT_TRUE(StartAs("alice"));
  yub_sysmsg_send_custom_notification(
      R"({"msg_type":100,"to_account":"bob","from_account":"mallory","attach":"{\"x\":1}","client_msg_id":"n1"})",
      nullptr);
  ASSERT_TRUE(host_.WaitFor("custom_ack", AckOf("n1")));
  const Json::Value ack = host_.of("custom_ack")[0].json;
  EXPECT_EQ(ack["talk_id"].asString(), "bob");
  EXPECT_EQ(ack["rescode"].asInt(), 200);
  EXPECT_FALSE(ack.isMember("msg_timetag"));
  const auto requests = server_.requests(DevTalkService::kSid, DevTalkService::kSendCustom);
  ASSERT_EQ(requests.size(), 1u);
  WireBag tags = Bag(requests[0]);
  EXPECT_EQ(tags[1], "100");
  EXPECT_EQ(tags[2], "bob");
  EXPECT_EQ(tags[3], "alice");
  EXPECT_EQ(tags[5], "{\"x\":1}");
}

TEST_F(CustomNotificationE2E, RefusedLocally) {
  ASSERT_TRUE(StartAs("alice"));
  // Not a customized type: never converted. Type 103 goes to the super-team
  // service, not to the talk service: the server refuses a super team the
  // account is not in.
  yub_sysmsg_send_custom_notification(R"({"msg_type":5,"to_account":"bob","client_msg_id":"n2"})", nullptr);
  yub_sysmsg_send_custom_notification("not json", nullptr);
  ASSERT_TRUE(host_.WaitForCount("custom_ack", 2));
  yub_sysmsg_send_custom_notification(R"({"msg_type":103,"to_account":"t1","client_msg_id":"n3"})", nullptr);
  ASSERT_TRUE(host_.WaitForCount("custom_ack", 3));
  const auto acks = host_.of("custom_ack");
  EXPECT_EQ(acks[0].json["rescode"].asInt(), 10414);
  EXPECT_EQ(acks[0].json["msg_id"].asString(), "n2");
  EXPECT_EQ(acks[1].json["rescode"].asInt(), 10414);
  EXPECT_EQ(acks[1].json["msg_id"].asString(), "");
  EXPECT_EQ(acks[2].json["rescode"].asInt(), 803);
  EXPECT_EQ(acks[2].json["msg_id"].asString(), "n3");
  EXPECT_EQ(acks[2].json["talk_id"].asString(), "t1");
  EXPECT_EQ(Sent(DevTalkService::kSendCustom), 0u);
}

}  // namespace
}  // namespace talk_test
