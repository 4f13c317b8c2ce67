// Account ids from the server that are not UTF-8 text, on every road that
// hands a server's account id to the host: a record naming one is dropped
// with a log line where the frame is read (the rest of its list still comes),
// and nothing the host gets holds it altered (U+FFFD). Each row sends the
// frames the server sends on that road through the real link and dispatch,
// and reads what reaches the host through the C interface.
#include <gtest/gtest.h>
#include <json/json.h>

#include <functional>
#include <string>
#include <vector>

#include "devserver/dev_notify_service.h"
#include "devserver/dev_server.h"
#include "devserver/dev_service.h"
#include "devserver/dev_super_team_service.h"
#include "devserver/dev_sync_service.h"
#include "devserver/link/loopback_wire.h"
#include "extension/json/json_reader.h"
#include "extension/json/json_writer.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_hostile/id_text_rows.h"
#include "yub_lib/api/yub_timing.h"
#include "yub_sdk/yub_friend.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_sdk/yub_super_team.h"
#include "yub_sdk/yub_sysmsg.h"
#include "yub_sdk/yub_talk.h"
#include "yub_sdk/yub_team.h"
#include "yub_sdk/yub_user.h"
#include "yub_service/service/team/super_team_service.h"

namespace hostile_test {
namespace {

using testing_support::DevPushFrame;
using testing_support::LoginHost;
using testing_support::WireBag;
using testing_support::WriteBag;

// The recorders are plain functions because the C interface takes function pointers; the host that
// collects the notices travels in user_data. The kind each one files under must match the kind of
// a road below, since the test looks for the mark under that kind.
void RecordRecall(int, const char* result, const char*, const void* user_data) {
  HostOf(user_data)->Add("recall", result);
}
void RecordReceipts(int, const char* result, const char*, const void* user_data) {
  HostOf(user_data)->Add("receipts", result);
}
void RecordSysmsg(const char* json, const char*, const void* user_data) { HostOf(user_data)->Add("sysmsg", json); }
void RecordCards(const char* json, const char*, const void* user_data) { HostOf(user_data)->Add("cards", json); }
void RecordAskedCards(const char* json, const char*, const void* user_data) {
  HostOf(user_data)->Add("cards asked", json);
}
void RecordFriends(int, const char* json, const char*, const void* user_data) {
  HostOf(user_data)->Add("friends", json);
}
void RecordRelations(int, const char* json, const char*, const void* user_data) {
  HostOf(user_data)->Add("relations", json);
}
// Code and list are joined in one JSON text so that the test can read both from a single notice; a
// null result becomes an empty string.
void RecordMembers(int code, const char*, int, bool, const char* result, const char*, const void* user_data) {
  Json::Value answer;
  answer["code"] = code;
  answer["result"] = result ? result : "";
  HostOf(user_data)->Add("members", base::extension::WriteCompactJson(answer).c_str());
}

// An account, then a byte (a friend's addition, a black or mute flag).
std::string AccountAnd(const std::string& account, uint8_t byte) {
  std::string body;
  testing_support::PutVarStr(&body, account);
  body.push_back(static_cast<char>(byte));
  return body;
}

std::string Timetag(uint64_t time) {
  std::string out;
  testing_support::PutU64(&out, time);
  return out;
}

// Runs a dev server and one logged-in host for a test. StartAs brings the host up, Push sends it a
// frame, and Heard looks for the notice that names a mark.
class AccountIdTextE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override {
    StartServer(Network::kDown);
    // The super teams' member lists are fetched and settled at once.
    yub::Timing().sync_delay = base::TimeDelta::FromMilliseconds(10);
    yub::Timing().sync_members_done_delay = base::TimeDelta::FromMilliseconds(10);
    yub::service::SuperTeamService::SetMemberListAnswerDelay(base::TimeDelta::FromMilliseconds(10));
  }

  bool StartAs(const std::string& account) {
    if (!InitWithServer(R"({"team_msg_ack": true})"))
      return false;
    // Registered before the login, so that nothing the login brings is missed. Each callback gets
    // the address of host_, which must stay valid as long as they can be called.
    yub_talk_reg_recall_msg_cb(nullptr, RecordRecall, &host_);
    yub_msglog_reg_status_changed_cb(nullptr, RecordReceipts, &host_);
    yub_sysmsg_reg_sysmsg_cb(nullptr, RecordSysmsg, &host_);
    yub_user_reg_user_name_card_changed_cb(nullptr, RecordCards, &host_);
    yub_friend_reg_changed_cb(nullptr, RecordFriends, &host_);
    yub_user_reg_special_relationship_changed_cb(nullptr, RecordRelations, &host_);
    yub_team_reg_team_event_cb(nullptr, RecordTeamEvent, &host_);
    if (!host_.LoginAndWait(account))
      return false;
    // Pushes of a test come after the login's sync.
    return server_.WaitFor([&] { return !server_.service<testing_support::DevSyncService>()->syncs().empty(); });
  }

  void Push(uint8_t sid, uint8_t cid, const std::string& body) {
    EXPECT_EQ(server_.PushToAccount("bob", DevPushFrame(sid, cid, body)), 1);
  }

  bool Heard(const std::string& kind, const std::string& mark) { return HeardNaming(host_, kind, mark); }

  LoginHost host_;
  // Feeds the times and ids of the records and is raised with each use, so that no two frames
  // built from it look like repeats.
  uint64_t next_ = 1;
};

// Each row sends the record with the bad id first and a good record with the row's mark second.
// This counts on records being handled in the order sent: once the mark is heard, the bad record
// has been dealt with, and the last loop can search all notices for traces of it without waiting
// for something not to happen. Where a dropped record has room for a text, that text has a prefix
// such as recalled- or card- to make the trace findable.
TEST_F(AccountIdTextE2E, ARecordNamingAnIdTheHostCannotNameIsDropped) {
  // The super teams whose member lists name such an id, made before the
  // login that fetches them.
  std::vector<std::string> teams;
  // Each team has four accounts, alice, bob, carol and the bad id, so three must be left when its
  // list is asked for at the end.
  for (const char* id : kNotText) {
    teams.push_back(std::to_string(server_.service<testing_support::DevSuperTeamService>()->AddTeam(
        server_, "alice", {"bob", id, "carol"})));
  }
  ASSERT_TRUE(StartAs("bob"));

  // The sender goes into two tags, 3 and 16, so a bad one is met in both. With notice 5 the time
  // is 1700000000005 and tags 6 and 11 hold "5".
  const auto recall = [](const std::string& from, const std::string& client_id, uint64_t notice) {
    WireBag bag;
    bag[0] = std::to_string(1700000000000 + notice);
    bag[1] = "7";
    bag[2] = "bob";
    bag[3] = from;
    bag[6] = std::to_string(notice);
    bag[10] = client_id;
    bag[11] = std::to_string(notice);
    bag[16] = from;
    return WriteBag(bag);
  };
  const auto receipt = [](const std::string& reader, const std::string& client_id, uint64_t time) {
    WireBag bag;
    bag[2] = reader;
    bag[7] = std::to_string(1700000000000 + time);
    bag[11] = client_id;
    return WriteBag(bag);
  };
  const auto sysmsg = [](const std::string& from, const std::string& text, uint64_t id) {
    WireBag bag;
    bag[0] = std::to_string(1700000000000 + id);
    bag[1] = "100";
    bag[2] = "bob";
    bag[3] = from;
    bag[4] = text;
    bag[6] = std::to_string(id);
    return bag;
  };
  // Returned as a bag, not as bytes, because the same card goes out alone in a push and inside a
  // list in an answer.
  const auto card = [](const std::string& account, const std::string& name) {
    WireBag bag;
    bag[1] = account;
    bag[3] = name;
    return bag;
  };
  const auto friend_record = [](const std::string& account, const std::string& alias) {
    WireBag bag;
    bag[4] = account;
    bag[5] = "1";
    bag[8] = alias;
    return bag;
  };
  // A row gives the name for the trace, the kind to look under and the function that sends the
  // pair. A new prefix in a dropped record must also be added to the words searched for at the
  // end, or its leak goes unseen.
  const Road roads[] = {
      {"recall notice from", "recall",
       [&](const std::string& id, const std::string& mark) {
         Push(7, 14, recall(id, "recalled-" + mark, next_++));
         Push(7, 14, recall("alice", mark, next_++));
       }},
      {"recall notice of a message", "recall",
       [&](const std::string& id, const std::string& mark) {
         // Here the sender is good and the id of the recalled message is the bad text.
         Push(7, 14, recall("alice", id, next_++));
         Push(7, 14, recall("alice", mark, next_++));
       }},
      {"read receipt reader", "receipts",
       [&](const std::string& id, const std::string& mark) {
         // The host hears the reader (the session) of a receipt.
         Push(7, 12, receipt(id, "read-" + mark, next_++));
         // The reader itself is the mark here. Both receipts have a message id starting with
         // read-, so a notice that held message ids would fail the last check.
         Push(7, 12, receipt(mark, "read-" + mark, next_++));
       }},
      {"custom notification sender", "sysmsg",
       [&](const std::string& id, const std::string& mark) {
         auto* notify = server_.service<testing_support::DevNotifyService>();
         // One number is both the key of the push and tag 6 of the record, and MarkCount is asked
         // for it below. With next_ at 7 the pair gets 90007 and 90008.
         const uint64_t dropped = 90000 + next_++;
         notify->PushKeyed(server_, "bob", dropped, DevPushFrame(7, 3, WriteBag(sysmsg(id, "from-" + mark, dropped))));
         const uint64_t kept = 90000 + next_++;
         notify->PushKeyed(server_, "bob", kept, DevPushFrame(7, 3, WriteBag(sysmsg("alice", mark, kept))));
         // Settled with the server all the same: it does not come again.
         EXPECT_TRUE(server_.WaitFor([&] { return notify->MarkCount(dropped) == 1; }));
       }},
      {"name card", "cards",
       [&](const std::string& id, const std::string& mark) {
         Push(3, 110, WriteBag(card(id, "card-" + mark)));
         Push(3, 110, WriteBag(card("alice", mark)));
       }},
      {"name cards asked for", "cards asked",
       [&](const std::string& id, const std::string& mark) {
         // The answer is put in place before the request that draws it. It names an account that
         // was not asked for, and the good card follows the bad one in the same list.
         server_.AnswerRaw(3, 7, ListOf({card(id, "card-" + mark), card("alice", mark)}), 1);
         yub_user_get_user_name_card_online(R"(["alice"])", nullptr, RecordAskedCards, &host_);
       }},
      {"custom notification sent as such", "sysmsg",
       [&](const std::string& id, const std::string& mark) {
         // Command 5 carries the notification a peer sent, in the same form.
         auto* notify = server_.service<testing_support::DevNotifyService>();
         const uint64_t dropped = 90000 + next_++;
         notify->PushKeyed(server_, "bob", dropped, DevPushFrame(7, 5, WriteBag(sysmsg(id, "from-" + mark, dropped))));
         const uint64_t kept = 90000 + next_++;
         notify->PushKeyed(server_, "bob", kept, DevPushFrame(7, 5, WriteBag(sysmsg("alice", mark, kept))));
       }},
      {"friend's addition", "friends",
       [&](const std::string& id, const std::string& mark) {
         // The body is an account, a byte and a text. The good one puts the mark in the account
         // and still writes an empty text, so that both have the same fields.
         std::string dropped = AccountAnd(id, 1);
         testing_support::PutVarStr(&dropped, "friend-" + mark);
         Push(12, 101, dropped);
         std::string kept = AccountAnd(mark, 1);
         testing_support::PutVarStr(&kept, "");
         Push(12, 101, kept);
       }},
      {"friend's deletion", "friends",
       [&](const std::string& id, const std::string& mark) {
         std::string dropped, kept;
         testing_support::PutVarStr(&dropped, id);
         testing_support::PutVarStr(&kept, mark);
         Push(12, 102, dropped);
         Push(12, 102, kept);
       }},
      {"friend's update", "friends",
       [&](const std::string& id, const std::string& mark) {
         Push(12, 103, WriteBag(friend_record(id, "friend-" + mark)));
         Push(12, 103, WriteBag(friend_record(mark, "")));
       }},
      {"black list change", "relations",
       [&](const std::string& id, const std::string& mark) {
         // This body has no room for a prefixed text, so a leak would show only by the id itself
         // or by U+FFFD.
         Push(3, 103, AccountAnd(id, 1));
         Push(3, 103, AccountAnd(mark, 1));
       }},
      {"mute list change", "relations",
       [&](const std::string& id, const std::string& mark) {
         Push(3, 105, AccountAnd(id, 1));
         Push(3, 105, AccountAnd(mark, 1));
       }},
      {"team message's readers pushed", "team",
       [&](const std::string& id, const std::string& mark) {
         const auto count = [](const std::string& reader, const std::string& client_id) {
           WireBag bag;
           bag[0] = "5001";
           bag[101] = "1";
           bag[102] = client_id;
           bag[103] = reader;
           return bag;
         };
         // Both counts travel in one list, so dropping the whole list because of the bad reader
         // would lose the mark.
         Push(8, 31, ListOf({count(id, "read-" + mark), count("alice", mark)}));
       }},
      {"team message's readers asked for", "team",
       [&](const std::string& id, const std::string& mark) {
         const auto accounts = [](const std::vector<std::string>& ids) {
           std::string list;
           testing_support::PutVarint(&list, static_cast<uint32_t>(ids.size()));
           for (const std::string& account : ids)
             testing_support::PutVarStr(&list, account);
           return list;
         };
         WireBag key;
         key[0] = "5001";
         key[1] = "99";
         // The two account lists follow the key directly. The bad id stands first in one and last
         // in the other, so skipping it must not shift the reading of what comes after.
         server_.AnswerRaw(8, 30, WriteBag(key) + accounts({id, mark}) + accounts({"carol", id}), 1);
         yub_team_msg_query_unread_list(
             "5001", R"({"team_msg_ack":1,"server_msg_id":"99","client_msg_id":"c99","from_id":"bob"})", nullptr,
             RecordTeamEvent, &host_);
       }},
      {"friend list", "friends",
       [&](const std::string& id, const std::string& mark) {
         Push(12, 5,
                ListOf({friend_record(id, "friend-" + mark), friend_record("carol", mark)},
                       Timetag(1700000000000 + next_++)));
       }},
  };

  // Counts on across both loops, so each pairing of road and id has a mark of its own, starting
  // with mark-1.
  size_t row = 0;
  for (const Road& road : roads) {
    for (const char* id : kNotText) {
      SCOPED_TRACE(std::string(road.name) + " " + id);
      const std::string mark = "mark-" + std::to_string(++row);
      road.send(id, mark);
      EXPECT_TRUE(Heard(road.kind, mark));
    }
  }
  // Member lists: the rest of each list reaches the host.
  for (const std::string& tid : teams) {
    SCOPED_TRACE(tid);
    Json::Value answer;
    // Asked again while the login's sync still fetches the list (10602).
    ASSERT_TRUE(testing_support::PollUntil([&] {
      // The count is taken before asking, so the wait is for a new answer and not an earlier one.
      // If none comes the polling ends too, and the code check below fails because answer does not
      // hold 200.
      const size_t before = host_.of("members").size();
      yub_super_team_query_team_members_async(tid.c_str(), false, "", RecordMembers, &host_);
      if (!host_.WaitForCount("members", before + 1))
        return true;
      answer = host_.of("members").back().json;
      return answer["code"].asInt() != 10602;
    }));
    EXPECT_EQ(answer["code"].asInt(), 200);
    Json::Value members;
    ASSERT_TRUE(base::extension::ParseJson(answer["result"].asString(), members)) << answer["result"].asString();
    EXPECT_EQ(members.size(), 3u) << answer["result"].asString();
  }

  // Nothing of the dropped records reached the host, altered or not.
  for (const auto& notice : host_.all()) {
    SCOPED_TRACE(notice.kind + " " + notice.text);
    // These bytes are U+FFFD in UTF-8; the words below cover its escaped form in JSON and the
    // prefixes of the dropped records.
    EXPECT_EQ(notice.text.find("\xef\xbf\xbd"), std::string::npos);
    for (const char* word : {"ufffd", "uFFFD", "recalled-", "read-", "from-", "card-", "friend-"})
      EXPECT_EQ(notice.text.find(word), std::string::npos) << word;
    for (const char* id : kNotText)
      EXPECT_EQ(notice.text.find(id), std::string::npos);
  }
}

}  // namespace
}  // namespace hostile_test
