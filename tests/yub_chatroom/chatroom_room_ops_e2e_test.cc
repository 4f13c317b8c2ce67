// Room operations end to end: this process enters a room as its creator
// through the chatroom library's C interface, another member
// (yub_chatroom_peer) enters it from a process of its own, and both work on
// the room through the development server's chatroom link: member
// operations and what the other member sees of them, the room's information,
// its update and closing, the room queue (two members offering and polling at
// once, each element taken once), and the server's hostile answers through
// the real dispatch.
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

#include "core/core/global_config.h"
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
#include "yub_chatroom_lib/chatroom/disconnect_callback.h"
#include "yub_chatroom_lib/chatroom/room_operations_manager.h"
#include "yub_chatroom_sdk/yub_chatroom_sdk.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

using testing_support::kHelperProcessLimit;
using testing_support::PollUntil;

namespace chatroom_room_ops_e2e {
namespace {

using testing_support::RoomEvent;
using testing_support::RoomHost;

// Drives one room from two sides: the host calls the asynchronous C functions in this process, and
// the peer is steered by text commands and read back through the lines it prints. An operation
// gets a named tag from Answers as its user_data; the callback finds the tag again, files code and
// result under that name and wakes the test thread waiting for it. Notifications go into a second
// list of the same object under the same lock. The fixture enters the host first, since its
// account, needed for the creator's role, is known only after entry. Tests then wait for an answer
// before relying on the state it leaves.
constexpr int64_t kRoom = 9401;
// Upper limit of the waits in this process. When it runs out the wait returns what it has, a code
// of -1 or a short list, so a lost answer fails an expectation and does not hang the suite.
constexpr auto kGuard = std::chrono::seconds(30);

// The reader's verdict is dropped on purpose: callers look at the fields they need, and text that
// does not give them fails their expectations.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  (void)base::extension::ParseJson(text, value);
  return value;
}

// Lets a test compare a whole result, order of elements included, with one literal. A null value
// is written as "null", which is how an empty queue shows below.
std::string Compact(const Json::Value& value) { return base::extension::WriteCompactJson(value); }

// The answers of this process's room operations and the notifications it
// hears, in order.
class Answers {
 public:
  // One finished operation. The code is the one handed to the callback; -1 is used by Of() for an
  // operation that was not answered in time.
  struct Answer {
    std::string name;
    int code = 0;
    Json::Value result;
  };

  // The notification callback is one registration for the process with this object as its
  // user_data, so it has to be taken back before the object goes; the destructor does that.
  Answers() { yub_chatroom_reg_receive_notification_cb(nullptr, &Answers::OnNotification, this); }
  ~Answers() { yub_chatroom_reg_receive_notification_cb(nullptr, nullptr, nullptr); }

  // The result callback and user_data of an operation called `name`.
  struct Call {
    // What user_data points to. It carries the way back to the collector, because the C callbacks
    // are static and know nothing else of the test.
    Answers* answers;
    std::string name;
  };
  // Makes the tag before the operation is started, as the answer may come on another thread before
  // the call has returned. Names are not checked for duplicates, so a test has to choose a new one
  // for each operation it waits for by name.
  const void* Named(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    // Held by pointer so that the Call keeps its address when the vector grows; that address is
    // already in the hands of pending operations.
    calls_.push_back(std::make_unique<Call>(Call{this, name}));
    return calls_.back().get();
  }
  // For operations that answer with JSON. A null result is read as empty text, since a std::string
  // cannot be built from a null pointer. The user_data must come from Named().
  static void OnResult(int64_t, int code, const char* result, const char*, const void* user_data) {
    const Call* call = static_cast<const Call*>(user_data);
    call->answers->Add({call->name, code, Parse(result ? result : "")});
  }
  // For operations that answer with a code alone; the result stays a null value. The tests that go
  // through RoomOperationsManager call it by hand from their own lambdas.
  static void OnPlain(int64_t, int code, const char*, const void* user_data) {
    const Call* call = static_cast<const Call*>(user_data);
    call->answers->Add({call->name, code, Json::Value()});
  }

  // Waits for the answer of the operation called `name`.
  Answer Of(const std::string& name) {
    // Answers are kept after they are read and the search starts at the oldest, so a name used
    // twice would give the first answer again at once. That is why a repeated poll is called "poll
    // b again" and not "poll b". An answer that came before this call is found without waiting.
    std::unique_lock<std::mutex> hold(lock_);
    // Stands if the wait runs out, and differs from the codes the tests expect, such as 200, 403
    // or 404.
    Answer found{name, -1, Json::Value()};
    changed_.wait_for(hold, kGuard, [&] {
      for (const Answer& answer : answers_) {
        if (answer.name == name) {
          found = answer;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Gathers a family of operations by the start of their names: "offer " finds "offer h0" to
  // "offer h49". It waits for at least `count` of them and may return more; after a time-out it
  // returns fewer, so the caller should depend on the size only after checking it.
  std::vector<Answer> All(const std::string& prefix, size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    std::vector<Answer> found;
    changed_.wait_for(hold, kGuard, [&] {
      // The condition runs again at each wake-up, so the list is rebuilt from nothing; otherwise
      // earlier matches would be counted twice.
      found.clear();
      for (const Answer& answer : answers_) {
        if (answer.name.rfind(prefix, 0) == 0)
          found.push_back(answer);
      }
      return found.size() >= count;
    });
    return found;
  }
  // The notification attachments heard so far whose "type" is `type`.
  std::vector<Json::Value> Notices(const std::string& type, size_t count) {
    // Notices are not used up by reading: the count runs from the creation of this object. A
    // caller that wants the second notice of a type asks for 2 and gets both.
    std::unique_lock<std::mutex> hold(lock_);
    std::vector<Json::Value> found;
    changed_.wait_for(hold, kGuard, [&] {
      found.clear();
      for (const Json::Value& notice : notices_) {
        if (notice["type"].asString() == type)
          found.push_back(notice);
      }
      return found.size() >= count;
    });
    return found;
  }

 private:
  static void OnNotification(int64_t, const char* attachment, const char*, const void* user_data) {
    // The C interface hands user_data back as const, while the object registered was not const, so
    // casting it away is allowed here.
    auto* self = static_cast<Answers*>(const_cast<void*>(user_data));
    std::lock_guard<std::mutex> hold(self->lock_);
    self->notices_.push_back(Parse(attachment ? attachment : ""));
    self->changed_.notify_all();
  }
  // Runs on whatever thread delivers the callback. The answer is stored under the lock before the
  // waiters are woken, so a waiter that checks its condition cannot miss it.
  void Add(Answer answer) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_.push_back(std::move(answer));
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  // Grows until the object is destroyed. A Call is not freed when its answer arrives, so a late
  // callback still finds its tag.
  std::vector<std::unique_ptr<Call>> calls_;
  std::vector<Answer> answers_;
  std::vector<Json::Value> notices_;
};

class RoomOpsE2E : public testing_support::RoomPairFixture {
 protected:
  RoomOpsE2E() : RoomPairFixture(kRoom) {}

  // The base comes first and a fatal failure there ends the set-up, so answers_ may be null when
  // TearDown runs; resetting a null pointer does nothing.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RoomPairFixture::SetUp());
    answers_ = std::make_unique<Answers>();
  }
  // The reverse of SetUp: the base winds down first, while callbacks that arrive meanwhile can
  // still be delivered to answers_. Destroying it earlier would leave them with a dangling
  // user_data.
  void TearDown() override {
    RoomPairFixture::TearDown();
    answers_.reset();
  }

  // This process as the room's creator "Host", the peer as "Peer".
  void EnterBoth() {
    // The order matters: host_ is filled in by EnterHost, and the server must know the creator by
    // that account before the host tries anything an ordinary member is refused.
    ASSERT_NO_FATAL_FAILURE(EnterHost(R"({"nick":"Host","random_id":1})", 1));
    server_.chatroom_link().room_members().SetCreator(kRoom, host_);
    ASSERT_NO_FATAL_FAILURE(EnterPeer());
  }
  // This process enters with `info` and is answered 200 for the `entries`th
  // time since the suite began.
  void EnterHost(const std::string& info, size_t entries) {
    ASSERT_TRUE(yub_chatroom_enter_with_anoymity(kRoom, Anonymity().c_str(), info.c_str()));
    ASSERT_TRUE(room_host_->WaitFor([&](const std::vector<RoomEvent>& events) {
      // Events add up over the test, so a second entry has to ask for 2; with 1 the event of the
      // first entry would satisfy the wait immediately.
      return CountEnters(events, 200) >= entries;
    }));
    // Looked up by nickname, so `info` has to give the nick "Host", and the lookup has to follow
    // the completed login.
    host_ = AccountOf("Host");
  }
  void EnterPeer() {
    ASSERT_NO_FATAL_FAILURE(RoomPairFixture::EnterPeer());
    peer_account_ = AccountOf("Peer");
  }
  // Login results of the room answered `code`.
  static size_t CountEnters(const std::vector<RoomEvent>& events, int code) {
    size_t count = 0;
    for (const RoomEvent& e : events) {
      if (e.kind == RoomEvent::kEnter && e.room_id == kRoom && e.step == kYUBChatRoomEnterStepRoomAuthOver &&
          e.code == code)
        ++count;
    }
    return count;
  }

  // Accounts are not fixed in the tests; they are read from the member record that carries the
  // nickname.
  std::string AccountOf(const std::string& nick) { return MemberNamed(nick).account; }
  const void* Named(const std::string& name) { return answers_->Named(name); }

  // The peer's next line starting with `prefix` (taken), parsed after the
  // words it skips: "recv" gives the message, "op NAME" the code and result.
  Json::Value PeerNotice(const std::string& type) {
    std::string rest;
    // Lines that do not match are taken and lost. Notices must therefore be asked for in the order
    // in which the peer hears them: asking for "temp_mute" first would discard the
    // "member_attribute" notices before it. When no further line can be taken, the answer is a
    // null value whose fields fail the caller's checks.
    while (peer_->process().TakeLine("recv ", &rest)) {
      const Json::Value msg = Parse(rest);
      if (msg["msg_type"].asInt() != 5)
        continue;
      // The attachment is JSON held as text inside the message's JSON, so it needs a parse of its
      // own.
      const Json::Value attachment = Parse(msg["msg_attach"].asString());
      if (attachment["type"].asString() == type)
        return attachment;
    }
    return Json::Value();
  }
  // The code and result text of the peer's answer of operation `name`.
  std::pair<int, std::string> PeerAnswer(const std::string& name) {
    std::string rest;
    // The blank after the name keeps one operation from matching another whose name merely begins
    // the same way. The line is taken, so asking again gives the next answer of that operation.
    if (!peer_->process().TakeLine("op " + name + " ", &rest))
      return {-1, std::string()};
    const size_t gap = rest.find(' ');
    // "200 {"key":"a"}" gives 200 and the JSON text; a bare "403" has no blank and gives 403 with
    // empty text. A missing line was already reported as -1 above.
    return {std::atoi(rest.substr(0, gap).c_str()), gap == std::string::npos ? std::string() : rest.substr(gap + 1)};
  }

  std::unique_ptr<Answers> answers_;
  std::string host_;
  std::string peer_account_;
};

// The three suites add nothing to the fixture; they group the tests under separate names for
// reports and filters.
class ChatroomMembersE2E : public RoomOpsE2E {};
class ChatroomQueueE2E : public RoomOpsE2E {};
class ChatroomInfoE2E : public RoomOpsE2E {};

// ---------------------------------------------------------------------------
// Members

struct MemberCase {
  // One row of the members test. The name is the title in a failure trace and also the tag under
  // which the answer is awaited, so it has to be unique in the table.
  const char* name;
  // Receives the peer's account as an argument, because the lambda captures nothing.
  std::function<void(const std::string& peer, const void*)> call;
  int code;
  // Left null for an operation that answers with a code alone, such as a kick.
  std::function<void(const Json::Value& result, const std::string& peer)> check;
  const char* peer_notice;  // what the peer hears; null: nothing asked
  // Called only if peer_notice is set, so the two are given or left null together.
  std::function<void(const Json::Value& notice, const std::string& host, const std::string& peer)> notice_check;
};

// The rows form a sequence on one room. What an early row sets is what a later one expects: the
// lookup by account finds type 2 and both kinds of mute from the rows before it, and the second
// kick gets 404 because the first one succeeded. Moving or removing a row can break those after
// it.
TEST_F(ChatroomMembersE2E, EachOperationOnTheOtherMemberAndWhatItSees) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  const std::vector<MemberCase> cases = {
      {"make the peer a manager",
       [](const std::string& peer, const void* call) {
         const std::string json = R"({"account_id":")" + peer + R"(","attribute":1,"opt":true,"notify_ext":"promoted"})";
         yub_chatroom_set_member_attribute_async(kRoom, json.c_str(), nullptr, Answers::OnResult, call);
       },
       200,
       [](const Json::Value& member, const std::string& peer) {
         EXPECT_EQ(member["account_id"].asString(), peer);
         EXPECT_EQ(member["type"].asInt(), 2);
         EXPECT_EQ(member["nick"].asString(), "Peer");
         EXPECT_EQ(member["online_state"].asInt(), 1);
       },
       "member_attribute",
       [](const Json::Value& notice, const std::string& host, const std::string& peer) {
         EXPECT_EQ(notice["operator"].asString(), host);
         EXPECT_EQ(notice["targets"][0].asString(), peer);
         EXPECT_EQ(notice["attribute"].asInt(), 1);
         EXPECT_TRUE(notice["opt"].asBool());
         EXPECT_EQ(notice["ext"].asString(), "promoted");
       }},
      {"mute the peer",
       [](const std::string& peer, const void* call) {
         const std::string json = R"({"account_id":")" + peer + R"(","attribute":3,"opt":true})";
         // Gives no notify_ext, in contrast to the row before; the notice must then carry empty
         // text and not the earlier "promoted".
         yub_chatroom_set_member_attribute_async(kRoom, json.c_str(), nullptr, Answers::OnResult, call);
       },
       200, [](const Json::Value& member, const std::string&) { EXPECT_EQ(member["is_muted"].asInt(), 1); },
       "member_attribute",
       [](const Json::Value& notice, const std::string&, const std::string&) {
         EXPECT_EQ(notice["attribute"].asInt(), 3);
         EXPECT_EQ(notice["ext"].asString(), "");
       }},
      {"mute the peer for a minute",
       [](const std::string& peer, const void* call) {
         yub_chatroom_temp_mute_member_async(kRoom, peer.c_str(), 60, true, "a minute", nullptr,
                                             Answers::OnResult, call);
       },
       200,
       [](const Json::Value& mute, const std::string& peer) {
         EXPECT_EQ(mute["account_id"].asString(), peer);
         EXPECT_EQ(mute["room_id"].asInt64(), kRoom);
         EXPECT_EQ(mute["temp_mute"].asInt(), 1);
         EXPECT_EQ(mute["temp_mute_rest_duration"].asInt64(), 60);
       },
       "temp_mute",
       [](const Json::Value& notice, const std::string&, const std::string&) {
         EXPECT_EQ(notice["duration"].asInt(), 60);
         EXPECT_EQ(notice["ext"].asString(), "a minute");
       }},
      {"a mute without notice",
       [](const std::string& peer, const void* call) {
         // Replaces the running mute of 60 seconds: the answer must say 30, neither 60 nor a sum
         // of 90. As no notice is asked for, nothing is read from the peer.
         yub_chatroom_temp_mute_member_async(kRoom, peer.c_str(), 30, false, "", nullptr,
                                             Answers::OnResult, call);
       },
       200, [](const Json::Value& mute, const std::string&) { EXPECT_EQ(mute["temp_mute_rest_duration"].asInt(), 30); },
       nullptr, nullptr},
      {"the peer by account",
       [](const std::string& peer, const void* call) {
         // Asks for two accounts, one of them unknown. The unknown one is left out of the list
         // without failing the call, hence one record and code 200.
         const std::string ids = R"([")" + peer + R"(","nobody"])";
         yub_chatroom_get_members_by_ids_online_async(kRoom, ids.c_str(), nullptr, Answers::OnResult, call);
       },
       200,
       [](const Json::Value& members, const std::string& peer) {
         ASSERT_EQ(members.size(), 1u);
         EXPECT_EQ(members[0]["account_id"].asString(), peer);
         EXPECT_EQ(members[0]["type"].asInt(), 2);
         EXPECT_EQ(members[0]["is_muted"].asInt(), 1);
         EXPECT_EQ(members[0]["temp_mute"].asInt(), 1);
         // Time has passed since the mute of 30 seconds was set, so the rest is checked to be
         // above zero and not against an exact number.
         EXPECT_GT(members[0]["temp_mute_rest_duration"].asInt(), 0);
       },
       nullptr, nullptr},
      {"members online in order of entry",
       [](const std::string&, const void* call) {
         yub_chatroom_get_members_online_async(kRoom, R"({"type":0,"offset":0,"limit":10})", nullptr,
                                               Answers::OnResult, call);
       },
       200,
       [](const Json::Value& members, const std::string& peer) {
         ASSERT_EQ(members.size(), 2u);
         EXPECT_EQ(members[0]["type"].asInt(), 1);  // the creator, first in
         EXPECT_EQ(members[1]["account_id"].asString(), peer);
       },
       nullptr, nullptr},
      {"the second page",
       [](const std::string&, const void* call) {
         // The offset counts members, not pages: with the creator at 0 and the peer at 1, an
         // offset of 1 leaves the peer alone.
         yub_chatroom_get_members_online_async(kRoom, R"({"type":0,"offset":1,"limit":10})", nullptr,
                                               Answers::OnResult, call);
       },
       200,
       [](const Json::Value& members, const std::string& peer) {
         ASSERT_EQ(members.size(), 1u);
         EXPECT_EQ(members[0]["account_id"].asString(), peer);
       },
       nullptr, nullptr},
      {"guests only",
       [](const std::string&, const void* call) {
         // Checks the number of records only; the limit of 1 also caps it, so this row says
         // nothing about which member is returned.
         yub_chatroom_get_members_online_async(kRoom, R"({"type":2,"offset":0,"limit":1})", nullptr,
                                               Answers::OnResult, call);
       },
       200, [](const Json::Value& members, const std::string&) { EXPECT_EQ(members.size(), 1u); }, nullptr, nullptr},
      {"kick the peer",
       [](const std::string& peer, const void* call) {
         yub_chatroom_kick_member_async(kRoom, peer.c_str(), "out", nullptr, Answers::OnPlain, call);
       },
       200, nullptr, "kick",
       [](const Json::Value& notice, const std::string& host, const std::string& peer) {
         EXPECT_EQ(notice["operator"].asString(), host);
         EXPECT_EQ(notice["targets"][0].asString(), peer);
         EXPECT_EQ(notice["ext"].asString(), "out");
       }},
      {"kick someone not in the room",
       [](const std::string& peer, const void* call) {
         // The same account as in the row above, which by now has left the room.
         yub_chatroom_kick_member_async(kRoom, peer.c_str(), "", nullptr, Answers::OnPlain, call);
       },
       404, nullptr, nullptr, nullptr},
  };
  // Each answer is awaited before the next call starts. This keeps the rows in sequence and makes
  // the peer's notices arrive in the order in which PeerNotice takes them.
  for (const MemberCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.call(peer_account_, Named(c.name));
    const Answers::Answer answer = answers_->Of(c.name);
    EXPECT_EQ(answer.code, c.code);
    if (c.check)
      c.check(answer.result, peer_account_);
    if (c.peer_notice)
      c.notice_check(PeerNotice(c.peer_notice), host_, peer_account_);
  }
  // The kicked peer heard why, and the room lost it; the host heard its own
  // notices too.
  std::string exit;
  // The end of the line is the text given to the kick, so the peer learned the reason with its
  // exit and not just from the notice.
  ASSERT_TRUE(peer_->process().WaitForLine("exit ", &exit));
  EXPECT_EQ(exit, "200 2 out");
  // The server's count is polled, as it need not have changed at the moment the peer prints its
  // line.
  EXPECT_TRUE(PollUntil([&] { return rooms().online(kRoom) == 1; }));
  EXPECT_EQ(answers_->Notices("kick", 1).size(), 1u);
  // Two, from the manager row and the mute row; the timed mute sends a notice of another type,
  // "temp_mute".
  EXPECT_EQ(answers_->Notices("member_attribute", 2).size(), 2u);
}

// Account ids from the server that are not UTF-8 text: a member record or a
// room notification naming one is dropped where the frame is read, the rest
// of the list still reaches the host, and nothing it gets holds U+FFFD.
TEST_F(ChatroomMembersE2E, ARecordNamingAnIdTheHostCannotNameIsDropped) {
  ASSERT_NO_FATAL_FAILURE(EnterHost(R"({"nick":"Host"})", 1));
  // Each entry breaks the rules of UTF-8 in its own way, some with plain ASCII beside the bad
  // bytes, so a check that knows just one kind of damage fails in some row.
  const char* const not_text[] = {"\xff\xfe-1", "id-\x80", "\xc0\xaf", "\xed\xa0\x80", "cut-\xe4\xb8"};
  // Builds one record for the wire. The nick is made from the length of the account, "nick of 5"
  // for "first", so the account stays the one field that can hold bad bytes and is the sole reason
  // for dropping the record.
  const auto member = [](const std::string& account) {
    testing_support::WireBag bag;
    bag[1] = std::to_string(kRoom);
    bag[2] = account;
    bag[5] = "nick of " + std::to_string(account.size());
    return testing_support::WriteBag(bag);
  };
  // Shared by operations and notices to keep their names unique over the whole loop: the first id
  // uses "members 1", "members 2" and "notice-3", the second begins at "members 4".
  int row = 0;
  for (const char* id : not_text) {
    SCOPED_TRACE(id);
    // A member page (command 8) and the members named by id (command 16).
    for (const uint8_t cid : {uint8_t{8}, uint8_t{16}}) {
      // The list begins with its count, 3, followed by three records. The bad one stands in the
      // middle, so the reader has to step over it correctly to reach "last".
      std::string body("\x03", 1);
      body += member("first") + member(id) + member("last");
      // Replaces the server's own handling of this command with a fixed answer. The body is
      // captured by value because the handler runs after this statement and outlives the variable.
      server_.chatroom_link().Route(testing_support::DevChatRoomLink::kSid, cid,
                                    [body](const testing_support::LoopbackFrame&,
                                           const testing_support::DevRoomMember&) {
                                      return testing_support::LoopbackAction::Answer(200, body);
                                    });
      const std::string name = "members " + std::to_string(++row);
      if (cid == 8)
        yub_chatroom_get_members_online_async(kRoom, R"({"type":0,"offset":0,"limit":10})", nullptr,
                                              Answers::OnResult, Named(name));
      else
        yub_chatroom_get_members_by_ids_online_async(kRoom, R"(["first","last"])", nullptr, Answers::OnResult,
                                                     Named(name));
      const Answers::Answer answer = answers_->Of(name);
      EXPECT_EQ(answer.code, 200);
      // Two of the three records sent. The count promised by the server was 3, so the host's list
      // follows what could be read and not that number.
      ASSERT_EQ(answer.result.size(), 2u) << Compact(answer.result);
      EXPECT_EQ(answer.result[0]["account_id"].asString(), "first");
      EXPECT_EQ(answer.result[1]["account_id"].asString(), "last");
    }
    // A notification whose attachment names the id, then one naming none.
    const std::string type = "notice-" + std::to_string(++row);
    // Both pushes carry the same type, so a notification that should have been dropped would be
    // counted together with the good one.
    for (const std::string& target : {std::string(id), std::string("member")}) {
      testing_support::WireBag msg;
      msg[2] = "5";
      // The id goes into the JSON as raw bytes, without escapes, so the attachment text itself is
      // not valid UTF-8 in the first push.
      msg[3] = R"({"type":")" + type + R"(","operator":"Host","targets":[")" + target + R"("]})";
      msg[20] = "1700000000000";
      msg[21] = "Host";
      msg[22] = std::to_string(kRoom);
      testing_support::LoopbackFrame push;
      push.sid = testing_support::DevChatRoomLink::kSid;
      push.cid = 7;
      push.body = testing_support::WriteBag(msg);
      // One receiver, since the host is alone in the room in this test.
      EXPECT_EQ(server_.chatroom_link().PushToRoom(kRoom, push), 1);
    }
    // They come in order: when the second is heard, the first would have been.
    const std::vector<Json::Value> notices = answers_->Notices(type, 1);
    // Exactly one, not at least one: two would mean that the notice with the bad id got through as
    // well.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]["targets"][0].asString(), "member");
  }
}

TEST_F(ChatroomMembersE2E, AnOrdinaryMembersRoleChangeAndWhatItMayNotDo) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  // Its own record, with a notice: the host hears it and sees the change.
  peer_->Command(R"(role {"nick":"Renamed","ext":"seat 4"})");
  // Waiting for the peer's answer first puts the change on the server before the host looks the
  // record up.
  EXPECT_EQ(PeerAnswer("role").first, 200);
  const std::vector<Json::Value> notices = answers_->Notices("member_update", 1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["operator"].asString(), peer_account_);
  EXPECT_EQ(notices[0]["nick"].asString(), "Renamed");
  // The ext of the command describes the member and arrives as member_ext; the notice has a
  // separate ext of its own, checked below.
  EXPECT_EQ(notices[0]["member_ext"].asString(), "seat 4");
  EXPECT_EQ(notices[0]["ext"].asString(), "peer");
  const std::string ids = R"([")" + peer_account_ + R"("])";
  // The notice shows what was announced; reading the record back shows what was stored.
  yub_chatroom_get_members_by_ids_online_async(kRoom, ids.c_str(), nullptr, Answers::OnResult, Named("peer"));
  const Answers::Answer peer = answers_->Of("peer");
  EXPECT_EQ(peer.result[0]["nick"].asString(), "Renamed");
  EXPECT_EQ(peer.result[0]["ext"].asString(), "seat 4");
  // Not a manager: it may not put the creator out.
  peer_->Command("kick " + host_);
  EXPECT_EQ(PeerAnswer("kick").first, 403);
  // A refused kick must also have no effect, so both members are still counted.
  EXPECT_EQ(rooms().online(kRoom), 2u);
  // The host's own record, saved: it stays once the host has left.
  yub_chatroom_update_my_role_async(kRoom, R"({"nick":"Teacher","avatar":"t.png"})", false, "", R"({"need_save":true})",
                                    Answers::OnPlain, Named("my role"));
  EXPECT_EQ(answers_->Of("my role").code, 200);
  yub_chatroom_exit(kRoom);
  // Both ends must have finished the exit before the peer asks: the host's side here, the server's
  // count next. Otherwise the record could still say that the host is online.
  ASSERT_TRUE(room_host_->WaitForExit(kRoom));
  ASSERT_TRUE(PollUntil([&] { return rooms().online(kRoom) == 1; }));
  peer_->Command(R"(members {"type":1,"offset":0,"limit":10})");
  const std::pair<int, std::string> fixed = PeerAnswer("members");
  EXPECT_EQ(fixed.first, 200);
  const Json::Value members = Parse(fixed.second);
  bool found_host = false;
  // The position of the host in this list is not part of the test, so it is searched for by
  // account; found_host guards against a list that lacks it, for which the loop would check
  // nothing.
  for (const Json::Value& member : members) {
    if (member["account_id"].asString() != host_)
      continue;
    found_host = true;
    EXPECT_EQ(member["nick"].asString(), "Teacher");
    EXPECT_EQ(member["avatar"].asString(), "t.png");
    // Offline, yet still listed with the saved nick and avatar and with the creator's type 1.
    EXPECT_EQ(member["online_state"].asInt(), 0);
    EXPECT_EQ(member["type"].asInt(), 1);
  }
  EXPECT_TRUE(found_host) << fixed.second;
}

TEST_F(ChatroomMembersE2E, ABlacklistedMemberIsRefusedAtEnterUntilItIsTakenOff) {
  // The host enters as its machine's own account (no random id), so that it
  // enters again as itself; the peer manages the room.
  ASSERT_NO_FATAL_FAILURE(EnterHost(R"({"nick":"Host"})", 1));
  ASSERT_NO_FATAL_FAILURE(EnterPeer());
  // Here the peer takes the creator's place, the reverse of EnterBoth, because it is the one that
  // has to change the host's standing.
  server_.chatroom_link().room_members().SetCreator(kRoom, peer_account_);
  // A copy, since EnterHost writes host_ anew; the last part of the test compares the two.
  const std::string account = host_;
  // Sends attribute 2 with opt true to put the account on the list and false to take it off, and
  // returns the code the peer was answered, -1 if there was none.
  auto blacklist = [&](bool on) {
    peer_->Command(R"(attribute {"account_id":")" + account + R"(","attribute":2,"opt":)" + (on ? "true" : "false") +
                   R"(,"notify_ext":"seat 9"})");
    return PeerAnswer("attribute").first;
  };
  // The room's core object can outlast the exit event. Entering while the old one is there would
  // not be a fresh entry, so the test waits for this before each new attempt.
  auto core_gone = [] { return yub_chatroom::service::IYubCore_Get(kRoom) == nullptr; };

  ASSERT_EQ(blacklist(true), 200);
  ASSERT_TRUE(room_host_->WaitForExit(kRoom));
  // The exit has just been waited for, so it is the room's latest event. Its text is the
  // notify_ext the peer sent along.
  const RoomEvent out = room_host_->EventsOf(kRoom).back();
  EXPECT_EQ(out.value, kYUBChatRoomExitReasonBeBlacklisted);
  EXPECT_EQ(out.text, "seat 9");
  ASSERT_TRUE(PollUntil(core_gone));

  // In again as the same account: refused at the login, and not retried.
  ASSERT_TRUE(yub_chatroom_enter_with_anoymity(kRoom, Anonymity().c_str(), R"({"nick":"Host"})"));
  ASSERT_TRUE(room_host_->WaitForEnter(kRoom, kYUBChatRoomEnterStepRoomAuthOver,
                                       testing_support::DevChatRoomLink::kBlacklisted));
  EXPECT_TRUE(room_host_->WaitForLinkCondition(kRoom, kYUBChatRoomLinkConditionDeadAndNoRetry));
  EXPECT_EQ(yub_chatroom_get_login_state(kRoom), kYUBChatRoomLoginStateUnLogined);
  // The refusal must leave no trace on the server: the count covers the peer alone, and the member
  // lookup below finds nothing.
  EXPECT_EQ(rooms().online(kRoom), 1u);
  EXPECT_TRUE(rooms().Find(kRoom, account).empty());

  // Taken off the list, the same account enters again.
  ASSERT_EQ(blacklist(false), 200);
  yub_chatroom_exit(kRoom);  // the refused room's core goes
  ASSERT_TRUE(PollUntil(core_gone));
  // Asks for 2 because the 200 of the first entry is still in the events. The refusal in between
  // does not count, as it has another code.
  ASSERT_NO_FATAL_FAILURE(EnterHost(R"({"nick":"Host"})", 2));
  EXPECT_EQ(host_, account);
  EXPECT_EQ(rooms().online(kRoom), 2u);
  // Looks over the whole test: a silent retry after the refusal would have added a second event
  // with this code.
  EXPECT_EQ(CountEnters(room_host_->events(), testing_support::DevChatRoomLink::kBlacklisted), 1u);
}

// ---------------------------------------------------------------------------
// Queue

TEST_F(ChatroomQueueE2E, EveryQueueOperation) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  // Returns only when the answer is there, so consecutive offers reach the queue in the order
  // written, on which the expected lists depend.
  auto offer = [&](const char* key, const char* value, const std::string& name) {
    yub_chatroom_queue_offer_async(kRoom, key, value, "", Answers::OnPlain, Named(name));
    return answers_->Of(name).code;
  };
  auto list = [&](const std::string& name) {
    yub_chatroom_queue_list_async(kRoom, nullptr, Answers::OnResult, Named(name));
    return Compact(answers_->Of(name).result);
  };
  // An empty queue is answered with no elements at all, so the value is null and not an empty
  // array.
  EXPECT_EQ(list("list empty"), "null");
  EXPECT_EQ(offer("a", "1", "offer a"), 200);
  EXPECT_EQ(offer("b", "2", "offer b"), 200);
  EXPECT_EQ(offer("c", "3", "offer c"), 200);
  EXPECT_EQ(offer("a", "1b", "offer a again"), 200);  // a new value in its place
  // "a" was offered again last but is still first: an existing key keeps its position and changes
  // its value.
  EXPECT_EQ(list("list"), R"([{"key":"a","value":"1b"},{"key":"b","value":"2"},{"key":"c","value":"3"}])");

  // Looking at the head removes nothing; the same element is taken by "poll first" further down.
  yub_chatroom_queue_header_async(kRoom, nullptr, Answers::OnResult, Named("peek"));
  EXPECT_EQ(Compact(answers_->Of("peek").result), R"({"key":"a","value":"1b"})");
  // Taken by key from the middle, past "a", which stays at the head.
  yub_chatroom_queue_poll_async(kRoom, "b", nullptr, Answers::OnResult, Named("poll b"));
  EXPECT_EQ(Compact(answers_->Of("poll b").result), R"({"key":"b","value":"2"})");
  yub_chatroom_queue_poll_async(kRoom, "", nullptr, Answers::OnResult, Named("poll first"));
  EXPECT_EQ(Compact(answers_->Of("poll first").result), R"({"key":"a","value":"1b"})");
  yub_chatroom_queue_poll_async(kRoom, "b", nullptr, Answers::OnResult, Named("poll b again"));
  EXPECT_EQ(answers_->Of("poll b again").code, 404);

  // At this point only "c" is left. The update changes keys that exist and adds none, so "c"
  // becomes 30, while "z" comes back in the result as a key that was not found.
  yub_chatroom_batch_upate_async(kRoom, R"([{"key":"c","value":"30"},{"key":"z","value":"9"}])", true, "batch", "",
                                 Answers::OnResult, Named("batch"));
  const Answers::Answer batch = answers_->Of("batch");
  EXPECT_EQ(batch.code, 200);
  EXPECT_EQ(Compact(batch.result), R"(["z"])");
  const Json::Value notice = PeerNotice("queue_batch_update");
  // The other member is told of the keys that were really changed, without the unknown "z".
  EXPECT_EQ(Compact(notice["keys"]), R"(["c"])");
  EXPECT_EQ(notice["ext"].asString(), "batch");
  EXPECT_EQ(list("list after batch"), R"([{"key":"c","value":"30"}])");

  yub_chatroom_queue_drop_async(kRoom, nullptr, Answers::OnPlain, Named("drop"));
  EXPECT_EQ(answers_->Of("drop").code, 200);
  EXPECT_EQ(list("list after drop"), "null");
  yub_chatroom_queue_header_async(kRoom, nullptr, Answers::OnResult, Named("peek empty"));
  EXPECT_EQ(answers_->Of("peek empty").code, 404);

  // A queue of two (set up by the manager: no C function asks for it).
  Answers* answers = answers_.get();
  // The tag is made before the call and captured as a plain pointer; it stays valid because
  // answers_ keeps its Calls. The lambda turns the manager's C++ callback into the C form that
  // Answers takes.
  const void* init = Named("init");
  yub_chatroom::RoomOperationsManager::GetInstance()->InvokeQueueInit(
      kRoom, 2, [answers, init](int64_t room_id, int code, const std::string& ext) {
        Answers::OnPlain(room_id, code, ext.c_str(), init);
      });
  EXPECT_EQ(answers_->Of("init").code, 200);
  EXPECT_EQ(offer("x", "1", "offer x"), 200);
  EXPECT_EQ(offer("y", "2", "offer y"), 200);
  // With a size of 2, "x" and "y" fill the queue, so the third new key is refused and not put in
  // place of an older one.
  EXPECT_EQ(offer("w", "3", "offer w"), 403);

  // A transient element leaves with the member that offered it.
  peer_->Command(R"(offer t 7 {"transient":true})");
  EXPECT_EQ(PeerAnswer("offer").first, 403);  // the queue is full
  // Takes "y" out, leaving "x" and one free place for the peer's second try. Its answer is
  // awaited, so the offer that follows cannot overtake it.
  yub_chatroom_queue_poll_async(kRoom, "y", nullptr, Answers::OnResult, Named("make room"));
  EXPECT_EQ(answers_->Of("make room").code, 200);
  peer_->Command(R"(offer t 7 {"transient":true})");
  EXPECT_EQ(PeerAnswer("offer").first, 200);
  EXPECT_EQ(list("list with transient"), R"([{"key":"x","value":"1"},{"key":"t","value":"7"}])");
  // Ends the peer's process in place of an orderly exit command. The server has to notice the
  // departure, so the count is polled before the list is read.
  peer_.reset();
  ASSERT_TRUE(PollUntil([&] { return rooms().online(kRoom) == 1; }));
  EXPECT_EQ(list("list without transient"), R"([{"key":"x","value":"1"}])");
}

TEST_F(ChatroomQueueE2E, TwoMembersOfferAndPollAtOnceAndEachElementIsTakenOnce) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  constexpr int kEach = 50;
  // Offers from both members at once.
  for (int i = 0; i < kEach; ++i) {
    peer_->Command("offer p" + std::to_string(i) + " from-peer");
    const std::string key = "h" + std::to_string(i);
    yub_chatroom_queue_offer_async(kRoom, key.c_str(), "from-host", "", Answers::OnPlain, Named("offer " + key));
  }
  for (const Answers::Answer& answer : answers_->All("offer ", kEach))
    EXPECT_EQ(answer.code, 200) << answer.name;
  // Lines are counted here without being taken. Both sides' offers have to be finished before the
  // elements on the server are counted.
  ASSERT_TRUE(PollUntil([&] { return peer_->process().CountLines("op offer 200") == kEach; }, kHelperProcessLimit));
  ASSERT_EQ(server_.chatroom_link().room_queue().elements(kRoom).size(), 2u * kEach);

  // Polls from both members at once, more than there are elements.
  constexpr int kPolls = kEach + 20;
  for (int i = 0; i < kPolls; ++i) {
    peer_->Command("poll");
    yub_chatroom_queue_poll_async(kRoom, "", nullptr, Answers::OnResult, Named("poll " + std::to_string(i)));
  }
  // A multiset, because a set would swallow the very duplicate this test looks for.
  std::multiset<std::string> taken;
  for (const Answers::Answer& answer : answers_->All("poll ", kPolls)) {
    if (answer.code == 200)
      taken.insert(answer.result["key"].asString());
    else
      EXPECT_EQ(answer.code, 404);
  }
  // Matches any code, as a poll may rightly end in 200 or 404. Once all 70 lines are there, the
  // loop below can take one per pass.
  ASSERT_TRUE(PollUntil([&] { return peer_->process().CountLines("op poll ") == kPolls; }, kHelperProcessLimit));
  for (int i = 0; i < kPolls; ++i) {
    const std::pair<int, std::string> answer = PeerAnswer("poll");
    if (answer.first == 200)
      taken.insert(Parse(answer.second)["key"].asString());
    else
      EXPECT_EQ(answer.first, 404);
  }
  // The two checks complete each other: a total of 100 with no key twice means that no element was
  // lost and none was given to two members.
  EXPECT_EQ(taken.size(), 2u * kEach);
  for (const std::string& key : taken)
    EXPECT_EQ(taken.count(key), 1u) << key << " was taken twice";
  EXPECT_TRUE(server_.chatroom_link().room_queue().elements(kRoom).empty());
}

// ---------------------------------------------------------------------------
// Room information and closing

TEST_F(ChatroomInfoE2E, InformationItsUpdateAndWhatTheOtherMemberSees) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  yub_chatroom_get_info_async(kRoom, nullptr, Answers::OnResult, Named("info"));
  const Answers::Answer info = answers_->Of("info");
  EXPECT_EQ(info.code, 200);
  EXPECT_EQ(info.result["id"].asInt64(), kRoom);
  EXPECT_EQ(info.result["name"].asString(), "room " + std::to_string(kRoom));
  EXPECT_EQ(info.result["online_count"].asInt(), 2);
  EXPECT_EQ(info.result["valid_flag"].asInt(), 1);

  // The ext is itself JSON text with escaped quotes and must come back unchanged. The online_count
  // of 99 is there to be ignored: the server counts members itself, and the second reading still
  // says 2.
  const char* change = R"({"name":"Algebra","announcement":"quiz at 10","ext":"{\"grade\":8}","queuelevel":1,"online_count":99})";
  yub_chatroom_update_room_info_async(kRoom, change, true, "renamed", nullptr, Answers::OnPlain, Named("update"));
  EXPECT_EQ(answers_->Of("update").code, 200);
  const Json::Value notice = PeerNotice("room_update");
  EXPECT_EQ(notice["operator"].asString(), host_);
  EXPECT_EQ(notice["ext"].asString(), "renamed");
  // The notice names the room's fields by number, not by the names used in the JSON given to the
  // call.
  EXPECT_EQ(notice["info"]["3"].asString(), "Algebra");
  EXPECT_FALSE(notice["info"].isMember("101"));

  // A second name for the same request, since "info" would return the answer from before the
  // update.
  yub_chatroom_get_info_async(kRoom, nullptr, Answers::OnResult, Named("info again"));
  const Json::Value changed = answers_->Of("info again").result;
  EXPECT_EQ(changed["name"].asString(), "Algebra");
  EXPECT_EQ(changed["announcement"].asString(), "quiz at 10");
  EXPECT_EQ(changed["ext"].asString(), "{\"grade\":8}");
  EXPECT_EQ(changed["queuelevel"].asInt(), 1);
  EXPECT_EQ(changed["online_count"].asInt(), 2);

  // An ordinary member may not change the room.
  peer_->Command(R"(roominfo {"name":"Mine"})");
  EXPECT_EQ(PeerAnswer("roominfo").first, 403);
  // The code alone would not show that nothing changed, so the name is read again.
  yub_chatroom_get_info_async(kRoom, nullptr, Answers::OnResult, Named("info unchanged"));
  EXPECT_EQ(answers_->Of("info unchanged").result["name"].asString(), "Algebra");
}

// An integer a host gives is read only as an integer its field holds: a
// fraction, a flag, a text or a number out of range refuses the call (414;
// a message 10414 through its ack) before anything is sent.
TEST_F(ChatroomInfoE2E, IntegersOfTheWrongTypeAreRefused) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  // Message acks come through one callback for the process and carry no tag per message. They are
  // therefore collected apart from Answers and told apart by the client_msg_id in the returned
  // message.
  struct Acks {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, Json::Value>> heard;
    static void On(int64_t, int code, const char* msg_json, const char*, const void* user_data) {
      auto* self = static_cast<Acks*>(const_cast<void*>(user_data));
      std::lock_guard<std::mutex> hold(self->lock);
      self->heard.emplace_back(code, Parse(msg_json ? msg_json : ""));
      self->changed.notify_all();
    }
    // Works like Answers::Of, with -1 for an ack that does not come in time; the condition copies
    // the match and returns true in one expression.
    std::pair<int, Json::Value> Of(const std::string& id) {
      std::unique_lock<std::mutex> hold(lock);
      std::pair<int, Json::Value> found{-1, Json::Value()};
      changed.wait_for(hold, kGuard, [&] {
        for (const auto& ack : heard)
          if (ack.second["client_msg_id"].asString() == id)
            return found = ack, true;
        return false;
      });
      return found;
    }
  } acks;
  yub_chatroom_reg_send_msg_ack_cb(nullptr, &Acks::On, &acks);
  yub_chatroom_get_info_async(kRoom, nullptr, Answers::OnResult, Named("info before"));
  // Kept whole, to be compared with the state after all the refused calls.
  const Json::Value before = answers_->Of("info before").result;
  int n = 0;
  // These are pieces of JSON put in unquoted where the integer belongs: "1.5" gives
  // "msg_type":1.5, while the escaped quotes give the text "1". The entry 1e300 is a number, but
  // far beyond any integer field, and [1] is an array holding a good integer.
  for (const char* wrong : {"1.5", "0.9", "true", "\"1\"", "1e300", "[1]"}) {
    SCOPED_TRACE(wrong);
    const std::string id = "wrong-" + std::to_string(++n);
    // The joined string is a temporary that lives until the end of this statement, so its c_str()
    // is valid for the duration of the call.
    yub_chatroom_send_msg(kRoom, (R"({"client_msg_id":")" + id + R"(","body":"b","msg_type":)" + wrong + "}").c_str());
    EXPECT_EQ(acks.Of(id).first, 10414);
    yub_chatroom_update_room_info_async(kRoom, (std::string(R"({"queuelevel":)") + wrong + "}").c_str(), false, "",
                                        nullptr, Answers::OnPlain, Named("info " + id));
    EXPECT_EQ(answers_->Of("info " + id).code, 414);
    yub_chatroom_update_my_role_async(kRoom, (std::string(R"({"room_id":)") + wrong + "}").c_str(), false, "", "",
                                      Answers::OnPlain, Named("role " + id));
    EXPECT_EQ(answers_->Of("role " + id).code, 414);
    // The wrong value follows a good 0 in the array, so a check of the first element alone would
    // let it pass.
    yub_chatroom_get_msg_history_online_async(
        kRoom, (std::string(R"({"start":0,"limit":5,"msgtypes":[0,)") + wrong + "]}").c_str(), nullptr,
        Answers::OnResult, Named("history " + id));
    EXPECT_EQ(answers_->Of("history " + id).code, 414);
  }
  // acks is a local object, so the callback has to be withdrawn before the function ends.
  yub_chatroom_reg_send_msg_ack_cb(nullptr, nullptr, nullptr);
  // The room is as it was.
  yub_chatroom_get_info_async(kRoom, nullptr, Answers::OnResult, Named("info after"));
  // Compares all fields at once. It also holds for the member count, as both members stay in the
  // room throughout.
  EXPECT_EQ(answers_->Of("info after").result, before);
}

TEST_F(ChatroomInfoE2E, ClosingTheRoomPutsTheOtherMemberOutAndClosesIt) {
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  Answers* answers = answers_.get();
  const void* close = Named("close");
  // As with the queue's size, the call goes to the manager directly and its callback is passed on
  // to OnPlain under a tag made beforehand.
  yub_chatroom::RoomOperationsManager::GetInstance()->InvokeCloseChatRoom(
      kRoom, "lesson over", [answers, close](int64_t room_id, int code, const std::string& ext) {
        Answers::OnPlain(room_id, code, ext.c_str(), close);
      });
  EXPECT_EQ(answers_->Of("close").code, 200);
  const Json::Value notice = PeerNotice("room_closed");
  EXPECT_EQ(notice["reason"].asString(), "lesson over");
  std::string exit;
  // The peer is put out by the closing itself, without a command to leave, and the reason given by
  // the host ends its exit line.
  ASSERT_TRUE(peer_->process().WaitForLine("exit ", &exit));
  EXPECT_EQ(exit, "200 1 lesson over");
  EXPECT_TRUE(rooms().IsClosed(kRoom));
  EXPECT_EQ(answers_->Notices("room_closed", 1).size(), 1u);
}

// ---------------------------------------------------------------------------
// The server's hostile answers, through the real dispatch

TEST_F(ChatroomInfoE2E, HostileAnswersOfEveryOperationAreAnsweredOnceAndTheRoomGoesOn) {
  // The room waits an hour for an answer: whatever is answered within the
  // suite's guard was answered at once, not by a time-out.
  auto* config = base::core::GlobalConfig::GetInstance();
  const int32_t timeout = config->custom_timeout_;
  config->custom_timeout_ = 3600;
  ASSERT_NO_FATAL_FAILURE(EnterBoth());
  // Put back as soon as both have entered, so the long wait does not spill over into later tests.
  // The test relies on the room having taken the value by then.
  config->custom_timeout_ = timeout;
  // One row: the command to script, the raw body to send, the call that provokes it, and the code
  // expected in the callback.
  struct Hostile {
    uint8_t cid;
    std::string body;
    std::function<void(const void*)> call;
    int code;  // what the host hears
  };
  // Announces far more entries than could follow, as nothing comes after these four bytes. A
  // reader has to notice this before it makes room for them or reads on.
  const std::string huge_count("\xff\xff\xff\x7f", 4);
  // Most bodies break off or promise more than they hold, and the host then hears 408 although the
  // server said 200. The last two rows belong to operations that report a code alone: there the
  // body has no influence and the server's own code comes through.
  const std::vector<Hostile> cases = {
      {8, huge_count, [](const void* c) {
         yub_chatroom_get_members_online_async(kRoom, R"({"type":0,"offset":0,"limit":1})", nullptr, Answers::OnResult, c);
       }, 408},
      {16, std::string("\x01\x05\x01\x02", 4), [](const void* c) {
         yub_chatroom_get_members_by_ids_online_async(kRoom, R"(["a"])", nullptr, Answers::OnResult, c);
       }, 408},
      {11, std::string("\x03\x01", 2), [](const void* c) {
         yub_chatroom_set_member_attribute_async(kRoom, R"({"account_id":"a","attribute":1,"opt":true})", nullptr,
                                                 Answers::OnResult, c);
       }, 408},
      {19, std::string("\x01\x02", 2), [](const void* c) {
         yub_chatroom_temp_mute_member_async(kRoom, "a", 5, false, "", nullptr, Answers::OnResult, c);
       }, 408},
      {13, huge_count, [](const void* c) { yub_chatroom_get_info_async(kRoom, nullptr, Answers::OnResult, c); }, 408},
      {21, std::string("\x09k", 2), [](const void* c) {
         yub_chatroom_queue_poll_async(kRoom, "", nullptr, Answers::OnResult, c);
       }, 408},
      {22, std::string("\x01\xff\xff\xff\x7f", 5), [](const void* c) {
         yub_chatroom_queue_list_async(kRoom, nullptr, Answers::OnResult, c);
       }, 408},
      {23, std::string(), [](const void* c) { yub_chatroom_queue_header_async(kRoom, nullptr, Answers::OnResult, c); },
       408},
      {26, std::string("\x02\x01k", 3), [](const void* c) {
         yub_chatroom_batch_upate_async(kRoom, R"([{"key":"k","value":"v"}])", false, "", "", Answers::OnResult, c);
       }, 408},
      // A code-only answer with a body: the body is not read.
      {17, std::string("\xff\xff", 2), [](const void* c) {
         yub_chatroom_kick_member_async(kRoom, "a", "", nullptr, Answers::OnPlain, c);
       }, 200},
      // An error code with a garbage body: the code, no result.
      {24, std::string("\xff", 1), [](const void* c) { yub_chatroom_queue_drop_async(kRoom, nullptr, Answers::OnPlain, c); },
       500},
  };
  // Gives each row its own name, "hostile 0" onwards, so one row cannot be satisfied by the answer
  // of another.
  int index = 0;
  for (const Hostile& hostile : cases) {
    const std::string name = "hostile " + std::to_string(index++);
    SCOPED_TRACE(name);
    // Turns the expected code into the one the server sends. 408 is made on the host's side from
    // an unreadable body, so the server sends 200 for it; 500 is sent as it is.
    const uint16_t code = hostile.code == 200 || hostile.code == 408 ? 200 : static_cast<uint16_t>(hostile.code);
    // The script stays in force after its row, which is why a later call of the same command is
    // still answered with the bad body.
    server_.chatroom_link().Route(testing_support::DevChatRoomLink::kSid, hostile.cid,
                                  [code, body = hostile.body](const testing_support::LoopbackFrame&,
                                                               const testing_support::DevRoomMember&) {
                                    return testing_support::LoopbackAction::Answer(code, body);
                                  });
    hostile.call(Named(name));
    EXPECT_EQ(answers_->Of(name).code, hostile.code);
  }
  // The room goes on: an operation the script left alone is answered as usual.
  yub_chatroom_get_members_by_ids_online_async(kRoom, R"(["nobody"])", nullptr, Answers::OnResult, Named("after"));
  EXPECT_EQ(answers_->Of("after").code, 408);  // still the hostile script of 16
  yub_chatroom_queue_offer_async(kRoom, "k", "v", "", Answers::OnPlain, Named("offer after"));
  EXPECT_EQ(answers_->Of("offer after").code, 200);
  // Unreadable answers fail their own operations only; the login of the room has survived all of
  // them.
  EXPECT_EQ(yub_chatroom_get_login_state(kRoom), kYUBChatRoomLoginStateLogined);
}

}  // namespace
}  // namespace chatroom_room_ops_e2e
