// A hostile server against the real dispatch: every push and answer kind the
// library handles arrives with a body that cannot be read (empty, one byte,
// cut in the middle, garbage), and after each the host still receives the
// next good message. One unreadable frame is dropped; the process goes on.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/yub_core.h"
#include "extension/memory/packet.h"
#include "devserver/dev_server.h"
#include "devserver/dev_service.h"
#include "devserver/link/loopback_wire.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_sdk/yub_talk.h"
#include "yub_service/yub_service_core_manager.h"

namespace hostile_test {
namespace {

using testing_support::LoginHost;
using testing_support::WireBag;

// How a kind reaches the library: pushed by the server, or answering a
// waitable request of the library's own.
enum class Road { kPush, kAnswer };

struct Kind {
  Road road;
  uint8_t sid;
  uint8_t cid;
  const char* what;
  // A body of this many fixed-width bytes instead of bags (0: bags).
  size_t fixed_size = 0;
};

// Every push and answer the library's services read. The login, logout and
// sync answers are left out: each is a step of the login road, not a request
// a logged-in host makes.
constexpr Kind kKinds[] = {
    {Road::kPush, 2, 5, "kicked out", 8},
    {Road::kPush, 2, 7, "multi-device login"},
    {Road::kPush, 3, 8, "mute and black lists"},
    {Road::kPush, 3, 14, "online state set"},
    {Road::kPush, 3, 103, "black list changed"},
    {Road::kPush, 3, 105, "mute list changed"},
    {Road::kPush, 3, 109, "own name card"},
    {Road::kPush, 3, 110, "name card changed"},
    {Road::kPush, 3, 115, "do-not-disturb"},
    {Road::kPush, 3, 150, "do-not-disturb of another device"},
    {Road::kPush, 3, 151, "robot list"},
    {Road::kPush, 4, 1, "keyed notice"},
    {Road::kPush, 4, 2, "keyed notice (second form)"},
    {Road::kPush, 4, 3, "mark read answer"},
    {Road::kPush, 4, 4, "off-line messages"},
    {Road::kPush, 4, 5, "batch mark read answer"},
    {Road::kPush, 4, 6, "off-line system messages"},
    {Road::kPush, 4, 8, "off-line call notices"},
    {Road::kPush, 4, 9, "roaming messages"},
    {Road::kPush, 4, 12, "receipts at sync"},
    {Road::kPush, 4, 13, "do-not-disturb list"},
    {Road::kPush, 4, 14, "session acks at sync"},
    {Road::kPush, 4, 15, "robots at sync"},
    {Road::kPush, 4, 16, "broadcasts at sync"},
    {Road::kPush, 4, 17, "roaming messages (second form)"},
    {Road::kPush, 4, 18, "off-line super-team system messages"},
    {Road::kPush, 4, 19, "recalls at sync"},
    {Road::kPush, 4, 20, "super-team acks at sync"},
    {Road::kPush, 5, 1, "sync done"},
    {Road::kPush, 5, 2, "team members synced"},
    {Road::kPush, 5, 3, "super-team members synced"},
    {Road::kPush, 6, 1, "upload token"},
    {Road::kPush, 6, 16, "command"},
    {Road::kPush, 6, 3, "SDK-log upload request"},
    {Road::kPush, 6, 8, "transcoding result"},
    {Road::kPush, 6, 12, "network detection"},
    {Road::kPush, 7, 1, "message ack"},
    {Road::kPush, 7, 2, "message"},
    {Road::kPush, 7, 3, "system message"},
    {Road::kPush, 7, 5, "custom notification"},
    {Road::kPush, 7, 7, "custom notification ack"},
    {Road::kPush, 7, 9, "remote sessions deleted"},
    {Road::kPush, 7, 12, "receipt"},
    {Road::kPush, 7, 14, "recall"},
    {Road::kPush, 7, 15, "recall list"},
    {Road::kPush, 7, 17, "broadcast"},
    {Road::kPush, 7, 101, "own message of another device"},
    {Road::kPush, 7, 116, "session ack"},
    {Road::kPush, 7, 121, "server session changed"},
    {Road::kPush, 7, 200, "off-line messages"},
    {Road::kPush, 7, 201, "off-line system messages"},
    {Road::kPush, 7, 202, "off-line call notices"},
    {Road::kPush, 7, 203, "roaming messages"},
    {Road::kPush, 7, 204, "receipts at sync"},
    {Road::kPush, 7, 205, "session acks at sync"},
    {Road::kPush, 7, 206, "broadcasts at sync"},
    {Road::kPush, 7, 207, "roaming messages (second form)"},
    {Road::kPush, 7, 208, "recalls at sync"},
    {Road::kPush, 7, 209, "off-line super-team system messages"},
    {Road::kPush, 7, 210, "super-team acks at sync"},
    {Road::kPush, 8, 2, "team message ack"},
    {Road::kPush, 8, 3, "team message"},
    {Road::kPush, 8, 4, "team messages"},
    {Road::kPush, 8, 10, "teams fetched"},
    {Road::kPush, 8, 31, "team receipts"},
    {Road::kPush, 8, 101, "team created on another device"},
    {Road::kPush, 8, 102, "own team message of another device"},
    {Road::kPush, 8, 109, "teams at sync"},
    {Road::kPush, 8, 111, "team members at sync"},
    {Road::kPush, 8, 119, "own team member record changed"},
    {Road::kPush, 21, 2, "super-team message ack"},
    {Road::kPush, 21, 3, "super-team message"},
    {Road::kPush, 21, 12, "super teams fetched"},
    {Road::kPush, 21, 16, "super-team custom message ack"},
    {Road::kPush, 21, 18, "super-team message recalled"},
    {Road::kPush, 21, 19, "super-team system message"},
    {Road::kPush, 21, 101, "super team created on another device"},
    {Road::kPush, 21, 102, "super-team message of the sync"},
    {Road::kPush, 21, 109, "super teams at sync"},
    {Road::kPush, 21, 110, "super-team member record changed"},
    {Road::kPush, 21, 113, "super-team member list frame"},
    {Road::kPush, 21, 117, "super-team recall of the sync"},
    {Road::kPush, 21, 125, "super-team session read on another device"},
    {Road::kPush, 12, 5, "friends at sync"},
    {Road::kPush, 12, 6, "friends' name cards at sync"},
    {Road::kPush, 12, 101, "friend added"},
    {Road::kPush, 12, 102, "friend deleted"},
    {Road::kPush, 12, 103, "friend changed"},
    {Road::kPush, 14, 2, "event"},
    {Road::kPush, 14, 9, "events"},
    {Road::kPush, 15, 11, "signalling notice"},
    {Road::kPush, 15, 12, "signalling notice of another device"},
    {Road::kPush, 15, 13, "off-line signalling notices"},
    {Road::kPush, 15, 14, "signalling channels"},
    {Road::kAnswer, 2, 8, "other device kicked"},
    {Road::kAnswer, 3, 1, "push token updated"},
    {Road::kAnswer, 3, 2, "background state set"},
    {Road::kAnswer, 3, 3, "black list set"},
    {Road::kAnswer, 3, 5, "mute list set"},
    {Road::kAnswer, 3, 7, "name cards"},
    {Road::kAnswer, 3, 8, "mute and black lists"},
    {Road::kAnswer, 3, 10, "name card updated"},
    {Road::kAnswer, 3, 15, "do-not-disturb updated"},
    {Road::kAnswer, 3, 16, "robots"},
    {Road::kAnswer, 6, 1, "upload tokens"},
    {Road::kAnswer, 6, 20, "history backups"},
    {Road::kAnswer, 6, 23, "server time", 8},
    {Road::kAnswer, 6, 5, "audio text"},
    {Road::kAnswer, 6, 7, "transcoding token"},
    {Road::kAnswer, 6, 9, "transcoding record"},
    {Road::kAnswer, 6, 10, "transcoding records"},
    {Road::kAnswer, 7, 6, "roaming history"},
    {Road::kAnswer, 7, 8, "history by keyword"},
    {Road::kAnswer, 7, 11, "receipt sent"},
    {Road::kAnswer, 7, 13, "recalled"},
    {Road::kAnswer, 7, 16, "session ack set"},
    {Road::kAnswer, 7, 18, "history deleted"},
    {Road::kAnswer, 7, 19, "server sessions"},
    {Road::kAnswer, 7, 20, "server session"},
    {Road::kAnswer, 7, 21, "server session updated"},
    {Road::kAnswer, 7, 22, "server session deleted"},
    {Road::kAnswer, 12, 1, "friend added"},
    {Road::kAnswer, 12, 2, "friend deleted"},
    {Road::kAnswer, 12, 3, "friend changed"},
    {Road::kAnswer, 12, 4, "friend list"},
    {Road::kAnswer, 14, 1, "event published"},
    {Road::kAnswer, 14, 3, "subscribed"},
    {Road::kAnswer, 14, 4, "unsubscribed"},
    {Road::kAnswer, 14, 5, "all unsubscribed"},
    {Road::kAnswer, 14, 6, "subscriptions"},
    {Road::kAnswer, 14, 7, "subscriptions of accounts"},
    {Road::kAnswer, 15, 1, "signalling channel created"},
    {Road::kAnswer, 15, 2, "signalling channel kept alive"},
    {Road::kAnswer, 15, 4, "signalling channel joined"},
    {Road::kAnswer, 15, 15, "signalling channel information"},
    {Road::kPush, 22, 2, "pushed HTTP message"},
    {Road::kAnswer, 22, 1, "pass-through HTTP answer"},
    {Road::kPush, 13, 1, "chatroom push"},
    {Road::kAnswer, 13, 1, "chatroom link addresses"},
    {Road::kAnswer, 8, 11, "team members"},
    {Road::kAnswer, 8, 28, "team receipts sent"},
    {Road::kAnswer, 8, 29, "team unread counts"},
    {Road::kAnswer, 8, 30, "readers of a team message"},
    {Road::kAnswer, 8, 1, "team created"},
    {Road::kAnswer, 8, 5, "team members invited"},
    {Road::kAnswer, 8, 6, "team member kicked"},
    {Road::kAnswer, 8, 8, "team left"},
    {Road::kAnswer, 8, 9, "team information"},
    {Road::kAnswer, 8, 13, "team join applied"},
    {Road::kAnswer, 8, 21, "team invitation accepted"},
    {Road::kAnswer, 8, 27, "team mute list"},
};

// A readable body to cut: a message as the server writes one, inside a list
// of one. Readers of a bag, of a list of bags, or of numbers in front of them
// all run out of bytes somewhere in its first half.
std::string WholeBody(const Kind& kind) {
  if (kind.fixed_size != 0)
    return std::string(kind.fixed_size, '\x01');
  WireBag msg;
  msg[0] = "0";
  msg[1] = "bob";
  msg[2] = "alice";
  msg[7] = "1700000000000";
  msg[8] = "0";
  msg[9] = "a message long enough to be cut";
  msg[11] = "whole";
  std::string body;
  testing_support::PutVarint(&body, 1);
  return body + testing_support::WriteBag(msg);
}

struct Body {
  const char* what;
  std::string bytes;
};

std::vector<Body> UnreadableBodies(const Kind& kind) {
  const std::string whole = WholeBody(kind);
  return {
      {"empty", std::string()},
      {"one byte", std::string(1, '\x01')},
      {"cut early", whole.substr(0, 6)},
      {"cut after half", whole.substr(0, whole.size() / 2)},
      // Varints that never end, fixed-width numbers without their last byte.
      {"garbage", std::string(7, '\xff')},
  };
}

void RecordReceive(const char* json, const char*, const void* user_data) {
  static_cast<LoginHost*>(const_cast<void*>(user_data))->Add("receive", json);
}

class HostileFramesE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }

  bool StartAsBob() {
    if (!InitWithServer(R"({"caching_markread_enabled": false})"))
      return false;
    yub_talk_reg_receive_cb(nullptr, RecordReceive, &host_);
    return host_.LoginAndWait("bob");
  }

  void Send(const Kind& kind, const std::string& body) {
    if (kind.road == Road::kPush) {
      ASSERT_EQ(server_.PushToAccount("bob", testing_support::DevPushFrame(kind.sid, kind.cid, body)), 1);
      return;
    }
    // For good: the library may send one of the kind as well (a name card it
    // misses), which then gets such a body too.
    server_.AnswerRaw(kind.sid, kind.cid, body);
    std::shared_ptr<base::core::IYubCore> core = yub::service::IYubCore_Get();
    ASSERT_TRUE(core);
    base::core::LinkFrame frame(kind.sid, kind.cid);
    // The answer is this test's; nobody waits for what it reports.
    base::core::CoreCallback ignored([](base::core::IAsynCallbackParam*) {}, nbase::any());
    core->SendWaitablePacket(frame, nbase::Voidmable(), ignored, -1);
    // Answered at once, on the link the next push takes too.
    ASSERT_TRUE(server_.WaitFor([&] {
      for (const auto& request : server_.requests(kind.sid, kind.cid))
        if (request.ser == frame.ser)
          return true;
      return false;
    }));
  }

  // A good message after the bad frame; true when the host received it.
  bool GoodMessageArrives() {
    const std::string id = "good-" + std::to_string(++sent_);
    WireBag msg;
    msg[0] = "0";
    msg[1] = "bob";
    msg[2] = "alice";
    msg[7] = std::to_string(1700000000000 + sent_);
    msg[8] = "0";
    msg[9] = "still here";
    msg[11] = id;
    msg[12] = std::to_string(900000 + sent_);
    EXPECT_EQ(server_.PushToAccount("bob", testing_support::DevPushFrame(7, 2, testing_support::WriteBag(msg))), 1)
        << "bob is no longer online";
    return host_.WaitFor("receive", [&](const Json::Value& json) {
      return json["content"]["client_msg_id"].asString() == id;
    });
  }

  LoginHost host_;
  int sent_ = 0;
};

TEST_F(HostileFramesE2E, UnreadableBodiesAreDroppedAndTheNextMessageArrives) {
  ASSERT_TRUE(StartAsBob());
  for (const Kind& kind : kKinds) {
    for (const Body& body : UnreadableBodies(kind)) {
      SCOPED_TRACE(std::string(kind.road == Road::kPush ? "push " : "answer ") + std::to_string(kind.sid) + "/" +
                   std::to_string(kind.cid) + " (" + kind.what + "), body " + body.what);
      Send(kind, body.bytes);
      ASSERT_TRUE(GoodMessageArrives());
    }
  }
  EXPECT_TRUE(host_.of("kickout").empty());
}

}  // namespace
}  // namespace hostile_test
