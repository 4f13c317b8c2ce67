// Room messages end to end: this process enters a room through the chatroom
// library's C interface, another member (yub_chatroom_peer) enters it from a
// process of its own, and both talk through the development server's
// chatroom link: a thousand messages with this process's room link dropped
// twice on the way, the history, refusals, batches and notifications, and
// hostile frames of the server through the real dispatch.
#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "devserver/dev_chatroom_link.h"
#include "devserver/link/loopback_wire.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "room_host.h"
#include "room_pair_fixture.h"
#include "room_peer.h"
#include "support/helper_process.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_chatroom_lib/chatroom/chatroom_helper.h"
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_lib/chatroom/room_message_manager.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

using testing_support::kHelperProcessLimit;
using testing_support::PollUntil;

namespace chatroom_msg_e2e {
namespace {

using testing_support::RoomHost;

constexpr int64_t kRoom = 9301;
constexpr auto kGuard = std::chrono::seconds(30);

Json::Value Parse(const std::string& text) {
  Json::Value value;
  (void)base::extension::ParseJson(text, value);
  return value;
}

std::string MessageJson(const std::string& client_id, const std::string& body, int type = 0) {
  Json::Value msg;
  msg["client_msg_id"] = client_id;
  msg["msg_type"] = type;
  msg["body"] = body;
  return base::extension::WriteCompactJson(msg);
}

// What the message callbacks of this process hear.
class MessageRecorder {
 public:
  struct Ack {
    std::string client_id;
    int code = 0;
    Json::Value msg;
  };

  MessageRecorder() {
    yub_chatroom_reg_send_msg_ack_cb(nullptr, &MessageRecorder::OnAck, this);
    yub_chatroom_reg_receive_msg_cb(nullptr, &MessageRecorder::OnReceive, this);
    yub_chatroom_reg_receive_msgs_cb(nullptr, &MessageRecorder::OnBatch, this);
    yub_chatroom_reg_receive_notification_cb(nullptr, &MessageRecorder::OnNotification, this);
  }
  ~MessageRecorder() {
    yub_chatroom_reg_send_msg_ack_cb(nullptr, nullptr, nullptr);
    yub_chatroom_reg_receive_msg_cb(nullptr, nullptr, nullptr);
    yub_chatroom_reg_receive_msgs_cb(nullptr, nullptr, nullptr);
    yub_chatroom_reg_receive_notification_cb(nullptr, nullptr, nullptr);
  }

  bool WaitFor(const std::function<bool()>& predicate) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kGuard, predicate);
  }
  // Under the recorder's lock: for WaitFor predicates and reads.
  const std::vector<Ack>& acks() const { return acks_; }
  const std::vector<Json::Value>& received() const { return received_; }
  const std::vector<Json::Value>& batches() const { return batches_; }
  const std::vector<std::string>& order() const { return order_; }
  std::vector<Ack> AcksCopy() {
    std::lock_guard<std::mutex> hold(lock_);
    return acks_;
  }
  template <typename T>
  T Read(const std::function<T()>& read) {
    std::lock_guard<std::mutex> hold(lock_);
    return read();
  }

 private:
  static MessageRecorder* Of(const void* user_data) {
    return static_cast<MessageRecorder*>(const_cast<void*>(user_data));
  }
  static void OnAck(int64_t, int code, const char* msg, const char* ext, const void* user_data) {
    EXPECT_EQ(ext, nullptr);
    Ack ack;
    ack.code = code;
    ack.msg = Parse(msg ? msg : "");
    ack.client_id = ack.msg.isObject() ? ack.msg["client_msg_id"].asString() : std::string();
    Of(user_data)->Add([&](MessageRecorder& r) { r.acks_.push_back(std::move(ack)); });
  }
  static void OnReceive(int64_t, const char* msg, const char*, const void* user_data) {
    Json::Value value = Parse(msg ? msg : "");
    Of(user_data)->Add([&](MessageRecorder& r) {
      r.order_.push_back("message");
      r.received_.push_back(std::move(value));
    });
  }
  static void OnBatch(int64_t, const char* msgs, const char*, const void* user_data) {
    Json::Value value = Parse(msgs ? msgs : "");
    Of(user_data)->Add([&](MessageRecorder& r) { r.batches_.push_back(std::move(value)); });
  }
  static void OnNotification(int64_t, const char* attachment, const char*, const void* user_data) {
    std::string text = attachment ? attachment : "";
    Of(user_data)->Add([&](MessageRecorder& r) { r.order_.push_back("notification " + text); });
  }
  void Add(const std::function<void(MessageRecorder&)>& change) {
    std::lock_guard<std::mutex> hold(lock_);
    change(*this);
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Ack> acks_;
  std::vector<Json::Value> received_;
  std::vector<Json::Value> batches_;
  std::vector<std::string> order_;
};

class ChatroomMsgE2E : public testing_support::RoomPairFixture {
 protected:
  ChatroomMsgE2E() : RoomPairFixture(kRoom) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RoomPairFixture::SetUp());
    recorder_ = std::make_unique<MessageRecorder>();
  }
  void TearDown() override {
    yub_chatroom_set_msgs_batch_report(false);
    RoomPairFixture::TearDown();
    recorder_.reset();
  }

  // This process as "Host" and the peer as "Peer" in kRoom.
  void EnterBoth() {
    ASSERT_TRUE(yub_chatroom_enter_with_anoymity(kRoom, Anonymity().c_str(), R"({"nick":"Host","random_id":1})"));
    ASSERT_TRUE(room_host_->WaitForEnter(kRoom, kYUBChatRoomEnterStepRoomAuthOver, 200));
    ASSERT_NO_FATAL_FAILURE(EnterPeer());
  }

  testing_support::DevRoomMessages& messages() { return server_.chatroom_link().messages(); }

  // This process's room link on the server.
  int HostConnection() { return MemberNamed("Host").connection; }
  // Returns once the server has let the dropped connection go: a relogin can
  // enter on a new connection before the server reads the old one's close,
  // and a later drop must not pick the old member that is still listed.
  void DropHostLink() {
    const int connection = HostConnection();
    ASSERT_NE(connection, 0);
    server_.chatroom_link().link().Drop(connection);
    testing_support::DevRoomMember gone;
    ASSERT_TRUE(PollUntil([&] { return !rooms().MemberOf(connection, &gone); }));
  }

  // Runs `read` on the room's core thread against its chatroom service.
  template <typename T>
  T OnCore(const std::function<T(yub_chatroom::service::ChatRoomService&)>& read) {
    std::shared_ptr<base::core::IYubCore> core = yub_chatroom::service::IYubCore_Get(kRoom);
    if (!core)
      return T();
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;
    T value{};
    core->PostTask(FROM_HERE, [&] {
      auto* chatroom = base::core::ServiceOf<yub_chatroom::service::ChatRoomService>(core);
      std::lock_guard<std::mutex> hold(lock);
      if (chatroom)
        value = read(*chatroom);
      ran = true;
      done.notify_all();
    });
    std::unique_lock<std::mutex> hold(lock);
    EXPECT_TRUE(done.wait_for(hold, kGuard, [&] { return ran; }));
    return value;
  }
  size_t PendingSends() {
    return OnCore<size_t>([](yub_chatroom::service::ChatRoomService& s) { return s.pending_message_count(); });
  }

  // The client ids of the peer's "recv" lines so far (taken).
  std::vector<std::string> PeerReceived() {
    std::vector<std::string> ids;
    std::string rest;
    while (peer_->process().CountLines("recv ") > 0 && peer_->process().TakeLine("recv ", &rest))
      ids.push_back(Parse(rest)["client_msg_id"].asString());
    return ids;
  }

  std::unique_ptr<MessageRecorder> recorder_;
};

TEST_F(ChatroomMsgE2E, ThousandMessagesWithTheRoomLinkDroppedTwice) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  constexpr int kCount = 1000;
  std::map<std::string, int> sent_times;
  for (int i = 0; i < kCount; ++i) {
    const std::string id = "m-" + std::to_string(i);
    yub_chatroom_send_msg(kRoom, MessageJson(id, "text " + std::to_string(i)).c_str());
    ++sent_times[id];
    if (i == 300) {
      ASSERT_NO_FATAL_FAILURE(DropHostLink());
    }
    if (i == 700) {
      // The second drop waits for the room to be back from the first.
      ASSERT_TRUE(room_host_->WaitFor([](const std::vector<testing_support::RoomEvent>& events) {
        int entered = 0;
        for (const testing_support::RoomEvent& e : events)
          entered += e.kind == testing_support::RoomEvent::kEnter && e.step == 5 && e.code == 200;
        return entered == 2;
      }));
      ASSERT_NO_FATAL_FAILURE(DropHostLink());
    }
  }
  // Sends refused while the room was logged out (20001) are the host's to
  // repeat once it is back; everything else reaches the room by itself.
  size_t looked_at = 0;
  std::set<std::string> accepted;
  while (accepted.size() < static_cast<size_t>(kCount)) {
    ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->acks().size() > looked_at; }))
        << accepted.size() << " of " << kCount << " accepted";
    const std::vector<MessageRecorder::Ack> acks = recorder_->AcksCopy();
    std::vector<std::string> again;
    for (; looked_at < acks.size(); ++looked_at) {
      const MessageRecorder::Ack& ack = acks[looked_at];
      if (ack.code == 200) {
        EXPECT_TRUE(accepted.insert(ack.client_id).second) << ack.client_id << " acknowledged twice";
      } else {
        ASSERT_EQ(ack.code, 20001) << ack.client_id;
        again.push_back(ack.client_id);
      }
    }
    if (!again.empty()) {
      ASSERT_TRUE(PollUntil(
          [] { return yub_chatroom_get_login_state(kRoom) == kYUBChatRoomLoginStateLogined; }));
      for (const std::string& id : again) {
        yub_chatroom_send_msg(kRoom, MessageJson(id, "again").c_str());
        ++sent_times[id];
      }
    }
  }
  ASSERT_EQ(accepted.size(), static_cast<size_t>(kCount));
  // Two relogins happened, and every send had exactly one answer.
  EXPECT_TRUE(room_host_->WaitForEnter(kRoom, kYUBChatRoomEnterStepRoomAuthOver, 200));
  EXPECT_TRUE(room_host_->WaitForLinkCondition(kRoom, kYUBChatRoomLinkConditionDeadAndRetry, 2));
  size_t answers = 0;
  for (const auto& entry : sent_times)
    answers += entry.second;
  EXPECT_TRUE(recorder_->WaitFor([&] { return recorder_->acks().size() == answers; }));
  EXPECT_EQ(PendingSends(), 0u);

  // The peer heard each message once.
  EXPECT_TRUE(PollUntil([&] { return peer_->process().CountLines("recv ") >= kCount; }, kHelperProcessLimit));
  EXPECT_EQ(messages().accepted(), static_cast<size_t>(kCount));
  std::map<std::string, int> heard;
  for (const std::string& id : PeerReceived())
    ++heard[id];
  EXPECT_EQ(heard.size(), static_cast<size_t>(kCount));
  for (const auto& entry : heard)
    EXPECT_EQ(entry.second, 1) << entry.first;

  // The history has them all once, oldest first when asked in reverse.
  peer_->Command(R"(history {"start":0,"limit":1000,"reverse":true})");
  std::string answer;
  ASSERT_TRUE(peer_->process().WaitForLine("history ", &answer));
  ASSERT_EQ(answer.substr(0, 4), "200 ");
  const Json::Value history = Parse(answer.substr(4));
  ASSERT_TRUE(history.isArray());
  EXPECT_EQ(history.size(), static_cast<unsigned>(kCount));
  std::set<std::string> kept;
  uint64_t last_time = 0;
  for (const Json::Value& msg : history) {
    kept.insert(msg["client_msg_id"].asString());
    EXPECT_GT(msg["time"].asUInt64(), last_time);
    last_time = msg["time"].asUInt64();
  }
  EXPECT_EQ(kept.size(), static_cast<size_t>(kCount));
}

TEST_F(ChatroomMsgE2E, AMessageThatReachesTheRoomWhileItLogsInAgainWaitsForTheLogin) {
  // The room comes back only when this test logs it in.
  yub_chatroom::SetReconnectTiming({600000, 600000});
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  ASSERT_NO_FATAL_FAILURE(DropHostLink());
  ASSERT_TRUE(PollUntil([] { return yub_chatroom_get_login_state(kRoom) != kYUBChatRoomLoginStateLogined; }));
  // A host's send taken while the room was logged in reaches the core thread
  // right after the relogin started the new link, before its login went.
  base::core::Property late;
  ASSERT_TRUE(yub_chatroom::ChatRoomMsgJsonStrToProperty(MessageJson("late-1", "after the drop"), late));
  EXPECT_EQ(OnCore<int>([&](yub_chatroom::service::ChatRoomService& chatroom) {
              chatroom.LoginChatRoom();
              chatroom.SendChatRoomMsg(late, [](base::core::IAsynCallbackParam* param) {
                yub_chatroom::ChatRoomMsgManager::GetInstance()->InvokeSendMsgAckCallback(param);
              });
              return 0;
            }),
            0);
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->acks().size() == 1; }));
  const std::vector<MessageRecorder::Ack> acks = recorder_->AcksCopy();
  EXPECT_EQ(acks[0].client_id, "late-1");
  EXPECT_EQ(acks[0].code, 200) << "the room's answer to a message sent before its login";
  EXPECT_EQ(PendingSends(), 0u);
  // On the new link the login went first, as its handshake, and the message
  // once, after it.
  const int host = HostConnection();
  const std::vector<testing_support::LoopbackFrame> frames = server_.chatroom_link().link().frames();
  int login_at = -1;
  int sent_at = -1;
  int sends = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].connection != host || frames[i].sid != 13)
      continue;
    if (frames[i].in_handshake) {
      EXPECT_EQ(frames[i].cid, 2) << "the handshake carries the room's login";
    }
    if (frames[i].cid == 2 && login_at < 0)
      login_at = static_cast<int>(i);
    if (frames[i].cid == 6) {
      ++sends;
      if (sent_at < 0)
        sent_at = static_cast<int>(i);
    }
  }
  EXPECT_GE(login_at, 0);
  EXPECT_GT(sent_at, login_at);
  EXPECT_EQ(sends, 1);
  EXPECT_TRUE(PollUntil([&] { return peer_->process().CountLines("recv ") >= 1; }, kHelperProcessLimit));
  EXPECT_EQ(PeerReceived(), std::vector<std::string>{"late-1"});
}

TEST_F(ChatroomMsgE2E, RefusedSendsCarryTheirClientIdAndLeaveNothingPending) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  // The server refuses the first send with a pause; the library then refuses
  // the next one itself, inside the send, while the pause lasts.
  messages().RefuseSends(416, 1);
  yub_chatroom_send_msg(kRoom, MessageJson("paused-1", "a").c_str());
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->acks().size() == 1; }));
  yub_chatroom_send_msg(kRoom, MessageJson("paused-2", "b").c_str());
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->acks().size() == 2; }));
  const std::vector<MessageRecorder::Ack> acks = recorder_->AcksCopy();
  EXPECT_EQ(acks[0].code, 416);
  EXPECT_EQ(acks[0].client_id, "paused-1");
  EXPECT_EQ(acks[1].code, 416);
  EXPECT_EQ(acks[1].client_id, "paused-2");
  EXPECT_EQ(acks[1].msg.size(), 1u);  // the client id alone
  EXPECT_EQ(PendingSends(), 0u);
  EXPECT_EQ(messages().accepted(), 0u);
}

TEST_F(ChatroomMsgE2E, ASendNeverAcknowledgedIsResentThenAnsweredWithATimeOutOnce) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  messages().WithholdAcks(3);
  yub_chatroom_send_msg(kRoom, MessageJson("lost-1", "unanswered").c_str());
  auto sends_seen = [&] {
    size_t count = 0;
    for (const testing_support::LoopbackFrame& frame : server_.chatroom_link().link().frames())
      count += frame.sid == 13 && frame.cid == 6;
    return count;
  };
  ASSERT_TRUE(PollUntil([&] { return sends_seen() == 1; }));
  // Passes of the core's resend queue, as its timer would make them: two
  // resends, then the copy is out of tries.
  for (size_t pass = 1; pass <= 3; ++pass) {
    EXPECT_EQ(OnCore<int>([](yub_chatroom::service::ChatRoomService&) {
                yub_chatroom::service::IYubCore_Get(kRoom)->ResendCachedRequest();
                return 0;
              }),
              0);
    if (pass < 3) {
      ASSERT_TRUE(PollUntil([&] { return sends_seen() == pass + 1; }));
    }
  }
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->acks().size() == 1; }));
  const MessageRecorder::Ack ack = recorder_->AcksCopy()[0];
  EXPECT_EQ(ack.code, 408);
  EXPECT_EQ(base::extension::WriteCompactJson(ack.msg), R"({"client_msg_id":"lost-1"})");
  EXPECT_EQ(PendingSends(), 0u);
  // The resends carried the resend flag; the room took the message once.
  std::vector<std::string> flags;
  for (const testing_support::LoopbackFrame& frame : server_.chatroom_link().link().frames()) {
    if (frame.sid == 13 && frame.cid == 6) {
      testing_support::WireReader reader(frame.body);
      flags.push_back(testing_support::BagTag(testing_support::ReadBag(reader), 5));
    }
  }
  EXPECT_EQ(flags, (std::vector<std::string>{"", "1", "1"}));
  EXPECT_EQ(messages().accepted(), 1u);
  EXPECT_TRUE(PollUntil([&] { return peer_->process().CountLines("recv ") == 1; }, kHelperProcessLimit));
  // A later send's acknowledgement comes over the same link and through the
  // same callbacks after anything still due for the first.
  yub_chatroom_send_msg(kRoom, MessageJson("after-1", "answered").c_str());
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->acks().size() >= 2; }));
  const std::vector<MessageRecorder::Ack> acks = recorder_->AcksCopy();
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[1].client_id, "after-1");
  EXPECT_EQ(acks[1].code, 200);
}

TEST_F(ChatroomMsgE2E, BatchesNotificationsAndWhatTheRoomRefuses) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  // One by one, a notification before its message.
  peer_->Command(R"(sendjson {"client_msg_id":"n-1","msg_type":5,"msg_attach":"{\"id\":301}"})");
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->received().size() == 1; }));
  EXPECT_EQ(recorder_->Read<std::vector<std::string>>([&] { return recorder_->order(); }),
            (std::vector<std::string>{"notification {\"id\":301}", "message"}));
  // Batches: three messages within a moment come as one array, in order.
  yub_chatroom_set_msgs_batch_report(true);
  for (const char* id : {"b-1", "b-2", "b-3"})
    peer_->Send(id, "batched");
  ASSERT_TRUE(recorder_->WaitFor([&] {
    size_t messages = 0;
    for (const Json::Value& batch : recorder_->batches())
      messages += batch.size();
    return messages == 3;
  }));
  const Json::Value batch = recorder_->Read<Json::Value>([&] { return recorder_->batches().front(); });
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0]["client_msg_id"].asString(), "b-1");
  EXPECT_EQ(batch[2]["client_msg_id"].asString(), "b-3");
  EXPECT_EQ(recorder_->Read<size_t>([&] { return recorder_->received().size(); }), 1u);
  // Without a batch callback, batch reporting still delivers one by one.
  yub_chatroom_reg_receive_msgs_cb(nullptr, nullptr, nullptr);
  peer_->Send("single", "one by one");
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->received().size() == 2; }));
  yub_chatroom_set_msgs_batch_report(false);
  // A server's refusal is answered once, with the client id.
  messages().RefuseSends(403, 1);
  yub_chatroom_send_msg(kRoom, MessageJson("refused", "x").c_str());
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->acks().size() == 1; }));
  EXPECT_EQ(recorder_->AcksCopy()[0].code, 403);
  EXPECT_EQ(recorder_->AcksCopy()[0].client_id, "refused");
  EXPECT_EQ(PendingSends(), 0u);
}

// A notify frame (service 4) of command `cid` wrapping a frame of
// `inner_sid`/`inner_cid` with `inner_body`.
testing_support::LoopbackFrame NotifyFrame(uint8_t cid, uint8_t inner_sid, uint8_t inner_cid,
                                           const std::string& inner_body) {
  testing_support::LoopbackFrame frame;
  frame.sid = 4;
  frame.cid = cid;
  testing_support::PutU64(&frame.body, 77);
  frame.body += std::string(1, '\0') + static_cast<char>(inner_sid) + static_cast<char>(inner_cid);
  testing_support::PutU16(&frame.body, 0);
  frame.body += std::string(1, '\0');  // flags: no result, no key
  frame.body += inner_body;
  return frame;
}

testing_support::LoopbackFrame Frame(uint8_t sid, uint8_t cid, const std::string& body, uint16_t res = 200) {
  testing_support::LoopbackFrame frame;
  frame.sid = sid;
  frame.cid = cid;
  frame.body = body;
  frame.res = res;
  if (res != 200)
    frame.tag = 0x02;  // the result travels
  return frame;
}

std::string MessageBag(const std::string& client_id) {
  return testing_support::WriteBag({{1, client_id}, {2, "0"}, {13, "wrapped"}});
}

// A query's one answer.
struct QueryAnswer {
  std::mutex lock;
  std::condition_variable changed;
  int answers = 0;
  int code = 0;
  std::string result;

  static void On(int64_t, int code, const char* result, const char*, const void* user_data) {
    auto* self = static_cast<QueryAnswer*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(self->lock);
    ++self->answers;
    self->code = code;
    self->result = result ? result : "";
    self->changed.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, kGuard, [&] { return answers > 0; });
  }
};

TEST_F(ChatroomMsgE2E, HostileRoomFramesThroughTheRealDispatch) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  const int host = HostConnection();
  std::string huge_length;
  testing_support::PutVarint(&huge_length, 1);
  testing_support::PutVarint(&huge_length, 1);
  huge_length += "\xff\xff\xff\xff\x0f";
  const struct {
    const char* name;
    testing_support::LoopbackFrame frame;
  } frames[] = {
      {"message whose bag ends early", Frame(13, 7, std::string("\x05\x01", 2))},
      {"message whose text claims a huge length", Frame(13, 7, huge_length)},
      {"message with an error result", Frame(13, 7, MessageBag("err"), 500)},
      // Ids the host names a message and its sender by, which JSON cannot carry.
      {"message whose client id is not UTF-8 text", Frame(13, 7, MessageBag("\xff\xfe-1"))},
      {"message whose sender is not UTF-8 text",
       Frame(13, 7, testing_support::WriteBag({{1, "bad-sender"}, {2, "0"}, {13, "x"}, {21, "\xc0\xaf"}}))},
      {"acknowledgement of a serial never sent", Frame(13, 6, MessageBag("ghost"))},
      {"refusal of a serial never sent", Frame(13, 6, "", 416)},
      {"unknown room command", Frame(13, 99, "x")},
      {"user push", Frame(3, 16, "\x01")},
      {"notify frame too short for its key", Frame(4, 10, std::string("\x01\x02\x03", 3))},
      {"notify frame wrapping a broken message", NotifyFrame(10, 13, 7, std::string("\x02\x01", 2))},
      {"notify frame wrapping a notify frame", NotifyFrame(11, 4, 10, "")},
      {"notify frame wrapping a service the room has not", NotifyFrame(10, 9, 1, "")},
      {"notify frame of an unknown command", Frame(4, 12, "")},
      {"notify frame wrapping a message", NotifyFrame(11, 13, 7, MessageBag("wrapped-1"))},
  };
  for (const auto& hostile : frames)
    EXPECT_TRUE(server_.chatroom_link().link().PushTo(host, hostile.frame)) << hostile.name;
  // The room goes on: the peer's next message arrives after the one wrapped.
  peer_->Send("after", "still here");
  ASSERT_TRUE(recorder_->WaitFor([&] { return recorder_->received().size() >= 2; }));
  const std::vector<Json::Value> received = recorder_->Read<std::vector<Json::Value>>([&] {
    return recorder_->received();
  });
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0]["client_msg_id"].asString(), "wrapped-1");
  EXPECT_EQ(received[1]["client_msg_id"].asString(), "after");
  EXPECT_TRUE(recorder_->AcksCopy().empty());
  EXPECT_EQ(yub_chatroom_get_login_state(kRoom), kYUBChatRoomLoginStateLogined);

  // Replies whose bodies end early are answered at once as no answer (408),
  // once.
  server_.chatroom_link().Route(13, 9, [](const testing_support::LoopbackFrame&, const testing_support::DevRoomMember&) {
    return testing_support::LoopbackAction::Answer(200, "\x03\x01");
  });
  server_.chatroom_link().Route(3, 16, [](const testing_support::LoopbackFrame&, const testing_support::DevRoomMember&) {
    return testing_support::LoopbackAction::Answer(200, "\x02");
  });
  QueryAnswer history;
  yub_chatroom_get_msg_history_online_async(kRoom, R"({"start":0,"limit":5})", nullptr, &QueryAnswer::On, &history);
  ASSERT_TRUE(history.Wait());
  EXPECT_EQ(history.code, 408);
  EXPECT_EQ(history.result, "null\n");
  QueryAnswer robots;
  yub_chatroom_get_robots_async(kRoom, 0, nullptr, &QueryAnswer::On, &robots);
  ASSERT_TRUE(robots.Wait());
  EXPECT_EQ(robots.code, 408);
  // A later query's answer comes over the same link and through the same
  // callbacks after anything still due for them.
  QueryAnswer later;
  yub_chatroom_get_robots_async(kRoom, 0, nullptr, &QueryAnswer::On, &later);
  ASSERT_TRUE(later.Wait());
  EXPECT_EQ(history.answers, 1);
  EXPECT_EQ(robots.answers, 1);
}

}  // namespace
}  // namespace chatroom_msg_e2e
