/*
 * Drives the session manager with hand-made messages and checks that three views of a session
 * agree: the reports it sends out, its running unread total and the row in the store. A test feeds
 * messages to manager(), calls Flush() so that pending work is finished, and then compares.
 * TakeReports() hands over the collected reports and empties the collection, so it is also called
 * before the step under test to drop those of the preparation. Later tests take the store away, or
 * acknowledge messages by time and follow the effect into the message history.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/core/global_config.h"
#include "tests/yub_session/session_fixture.h"

namespace session_test {
namespace {

using yub::service::SessionData;

// Holds the arguments of one UpdateRecentSession() call, so that a table row can list a whole
// sequence. The increment is what the message asks to add to the unread count, which the manager
// may refuse or limit.
struct Step {
  base::core::Property msg;
  int32_t increment;
  int32_t status;
};

class SessionUpdates : public SessionTest {};
class SessionAck : public SessionTest {};

// Adds 1 to the unread count with status 1. Type "0" is a one-to-one message, whose session is
// keyed by the other account, "bob"; with another type the session is "team1" and "carol" is just
// the sender. ScenarioTable works out the expected id by the same split.
Step Received(const std::string& id, int64_t time, const std::string& type = "0", int32_t msg_type = 0) {
  const bool p2p = type == "0";
  return {Msg(id, type, p2p ? "me" : "team1", p2p ? "bob" : "carol", time, msg_type), 1, 1};
}
// The accounts are swapped compared with Received(), yet the message belongs to the same "bob"
// session. The increment is 0, since a message of one's own is not unread.
Step Sent(const std::string& id, int64_t time) { return {Msg(id, "0", "bob", "me", time, 0, 4), 0, 4}; }
// The id is that of the message that becomes the last one after the recall, not that of the
// recalled message. The increment is negative and may be larger than the unread count.
Step Recalled(const std::string& new_last, int64_t time, int32_t increment) {
  return {Msg(new_last, "0", "me", "bob", time, 0, 3), increment, 3};
}

// Each row rebuilds its state from nothing, so rows can be added or moved without affecting one
// another.
TEST_F(SessionUpdates, ScenarioTable) {
  struct Case {
    const char* name;
    std::vector<Step> before;
    Step step;
    bool team_notification_unread;
    bool reset_when_recall;
    // Unread count of the one session the row touches. It equals the total in these rows because
    // no row uses a second session.
    uint32_t unread;
    uint32_t total;
    int32_t command;  // -1: no report
    const char* stored_last;
    // The first message of a session sets the read time to just before its own time, so that it
    // still counts as unread: a message at 100 gives 99. Later messages in a row leave the value
    // alone.
    int64_t stored_read_time;
  };
  // Times decide between the rows. After m1 at 50 the read time is 49, and m2 at 100 is the last
  // message; m3 at 70 is then older than the last but newer than 49, so unread goes from 1 to 2
  // while m2 stays last. In the row before, 90 is below the read time 99, so nothing changes. The
  // recall with reset computes 1 - 2 and must stop at 0; without reset the count stays 1, though
  // the last message still changes to m0.
  const Case cases[] = {
      {"first received", {}, Received("m1", 100), false, false, 1, 1, 0, "m1", 99},
      {"sent replaces even when older", {Received("m1", 100)}, Sent("m2", 50), false, false, 1, 1, 9, "m2", 99},
      {"older than last and read", {Received("m1", 100)}, Received("m0", 90), false, false, 1, 1, -1, "m1", 99},
      {"older than last, newer than read",
       {Received("m1", 50), Sent("m2", 100)},
       Received("m3", 70),
       false,
       false,
       2,
       2,
       9,
       "m2",
       49},
      {"recall with reset", {Received("m1", 100)}, Recalled("m0", 90, -2), false, true, 0, 0, 5, "m0", 99},
      {"recall without reset", {Received("m1", 100)}, Recalled("m0", 90, -2), false, false, 1, 1, 5, "m0", 99},
      {"team notification, setting off", {}, Received("n1", 10, "1", 5), false, false, 0, 0, 0, "n1", 9},
      {"team notification, setting on", {}, Received("n1", 10, "1", 5), true, false, 1, 1, 0, "n1", 9},
      {"one-to-one notification", {}, Received("n1", 10, "0", 5), false, false, 1, 1, 0, "n1", 9},
  };
  // The configuration is one shared instance, so both switches are written for each row; otherwise
  // a row would inherit the setting of the one before it.
  auto* config = base::core::GlobalConfig::GetInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The manager's cache and the stored rows are cleared separately. If either were left, the
    // "bob" session of the previous row would still supply a last message, a read time and a
    // count.
    manager()->Init();
    ASSERT_TRUE(store_->DeleteAllRecentSession());
    config->team_notification_unread_count_ = c.team_notification_unread;
    config->reset_unread_count_when_recall_ = c.reset_when_recall;
    for (const Step& step : c.before)
      manager()->UpdateRecentSession(step.msg, step.increment, true, step.status);
    // Must come before TakeReports(): a report of the preparation that arrived later would be
    // counted as one of the step.
    Flush();
    TakeReports();
    manager()->UpdateRecentSession(c.step.msg, c.step.increment, true, c.step.status);
    Flush();
    const std::vector<Report> reports = TakeReports();
    const std::string id = c.step.msg.get_string(0) == "0" ? "bob" : "team1";
    const std::string type = c.step.msg.get_string(0);
    if (c.command < 0) {
      EXPECT_TRUE(reports.empty());
    } else {
      // An assertion rather than an expectation, because the lines below index the first report.
      ASSERT_EQ(1u, reports.size());
      EXPECT_EQ(200, reports[0].code);
      EXPECT_EQ(c.command, reports[0].json["command"].asInt());
      EXPECT_EQ(c.unread, reports[0].json["unread_count"].asUInt());
      EXPECT_EQ(static_cast<int32_t>(c.total), reports[0].total);
      EXPECT_EQ(id, reports[0].json["id"].asString());
      // The report shows the message itself as the last message.
      EXPECT_EQ(c.step.msg.get_string(11), reports[0].json["msg_client_id"].asString());
    }
    EXPECT_EQ(c.total, manager()->GetTotalUnreadCounts());
    const SessionData row = Stored(id, type);
    EXPECT_EQ(c.unread, row.unread_count);
    // The stored last message can differ from the reported one: for m3 at 70 the report carries
    // m3, while the row keeps m2.
    EXPECT_EQ(c.stored_last, row.msg_client_id);
    EXPECT_EQ(c.stored_read_time, row.last_readed_msg_timetag);
  }
}

// Starts with one unread message for "bob" and two for "team1", then checks that each kind of
// deletion reports its own command and takes the right share off the total.
TEST_F(SessionUpdates, StatusContentAndDeletions) {
  manager()->UpdateRecentSession(Msg("m1", "0", "me", "bob", 100), 1, true, 1);
  manager()->UpdateRecentSession(Msg("t1", "1", "team1", "carol", 100), 1, true, 1);
  manager()->UpdateRecentSession(Msg("t2", "1", "team1", "carol", 101), 1, true, 1);
  Flush();
  EXPECT_EQ(3u, manager()->GetTotalUnreadCounts());
  TakeReports();

  // Status of the last message, with its time.
  manager()->UpdateRecentSessionMsgStatusAndTime("bob", 0, "m1", 6, 150);
  // Content of a message that is not the last one only logs.
  manager()->UpdateRecentSessionContent(Msg("other", "0", "me", "bob", 1));
  Flush();
  std::vector<Report> reports = TakeReports();
  // Two calls but one report: m1 is the last message of "bob", "other" is not.
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(6, reports[0].json["msg_status"].asInt());
  EXPECT_EQ(150, reports[0].json["msg_time"].asInt64());
  EXPECT_EQ(150, Stored("bob", "0").msg_time);

  // Messages of one session deleted: its unread count leaves the total.
  manager()->SetSessionMsgDeleted("1", "team1");
  Flush();
  reports = TakeReports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(5, reports[0].json["command"].asInt());
  EXPECT_EQ(0u, reports[0].json["unread_count"].asUInt());
  // The two messages of "team1" leave the total, 3 - 2, and the one of "bob" remains.
  EXPECT_EQ(1u, manager()->GetTotalUnreadCounts());

  // All of one type, then all.
  manager()->SetAllSessionMsgDeletedByType("0");
  manager()->SetAllSessionMsgDeletedByType("5");
  manager()->SetAllSessionMsgDeleted();
  Flush();
  reports = TakeReports();
  // Each call reports once, in call order, including the one for type "5", of which this test has
  // no session.
  ASSERT_EQ(3u, reports.size());
  EXPECT_EQ(7, reports[0].json["command"].asInt());
  EXPECT_EQ(11, reports[1].json["command"].asInt());
  EXPECT_EQ(6, reports[2].json["command"].asInt());
  EXPECT_EQ(0, reports[2].total);
  // Deleting the messages keeps the session's row and marks its last message with status 3.
  EXPECT_EQ(3, Stored("bob", "0").msg_status);

  // Clearing the last message: the cleared text, cache and store follow.
  manager()->SetSessionTop("0", "bob", true, nullptr);
  Flush();
  TakeReports();
  manager()->ClearRecentSession("bob", "0");
  Flush();
  reports = TakeReports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_FALSE(reports[0].json["top"].asBool());
  EXPECT_EQ("", reports[0].json["msg_from_account"].asString());
  EXPECT_FALSE(reports[0].json.isMember("robot_session"));
  EXPECT_EQ("", Stored("bob", "0").msg_client_id);
}

// Covers single deletes, deletes by type and the delete of everything. Besides the reports it
// checks the requests recorded for the server.
TEST_F(SessionUpdates, DeletesTellTheServerAndNeverUnderflow) {
  manager()->UpdateRecentSession(Msg("m1", "0", "me", "bob", 100), 1, true, 1);
  manager()->UpdateRecentSession(Msg("m2", "0", "me", "bob", 101), 1, true, 1);
  manager()->UpdateRecentSession(Msg("m3", "0", "me", "bob", 102), 1, true, 1);
  manager()->UpdateRecentSession(Msg("a1", "0", "me", "ann", 100), 1, true, 1);
  Flush();
  ASSERT_EQ(4u, manager()->GetTotalUnreadCounts());
  TakeReports();
  manager()->DeleteRecentSession("0", "bob", Recorder());
  Flush();
  std::vector<Report> reports = TakeReports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(200, reports[0].code);
  EXPECT_EQ(1, reports[0].json["command"].asInt());
  EXPECT_EQ(0u, reports[0].json["unread_count"].asUInt());
  // The three messages of "bob" leave the total of 4, and the one of "ann" stays.
  EXPECT_EQ(1, reports[0].total);
  EXPECT_EQ("", Stored("bob", "0").id);
  // A session the cache lost track of: the total stays at 0, not wrapped.
  manager()->UpdateUnreadCounts("ann", "0", 0);
  manager()->DeleteRecentSession("0", "ann", Recorder());
  // A delete for a session that was never cached must leave the total alone, yet it still goes to
  // the server, as the count of requests below shows.
  manager()->DeleteRecentSession("0", "nobody", Recorder());
  Flush();
  EXPECT_EQ(0u, manager()->GetTotalUnreadCounts());
  TakeReports();

  // The types have commands of their own: "5" gives 10, "1" gives 4 and "0" gives 3. The delete of
  // everything gives 2.
  manager()->DeleteAllRecentSessionByType("5", Recorder());
  manager()->DeleteAllRecentSessionByType("1", Recorder());
  manager()->DeleteAllRecentSessionByType("0", Recorder());
  manager()->DeleteAllRecentSession(Recorder());
  Flush();
  reports = TakeReports();
  ASSERT_EQ(4u, reports.size());
  EXPECT_EQ(10, reports[0].json["command"].asInt());
  EXPECT_EQ(4, reports[1].json["command"].asInt());
  EXPECT_EQ(3, reports[2].json["command"].asInt());
  EXPECT_EQ(2, reports[3].json["command"].asInt());
  EXPECT_EQ(1000, reports[3].json["msg_type"].asInt());
  std::lock_guard<std::mutex> hold(lock_);
  // Seven requests: three single deletes ("bob", "ann", "nobody"), three by type and one for
  // everything. Whether a session existed locally makes no difference.
  ASSERT_EQ(7u, remote_deletes_.size());
  EXPECT_EQ("bob", remote_deletes_[0].front().get_string(1));
}

// Unread counts are 4 for "bob", 6 for "team1" and 0 for "zed", whose message is added with
// increment 0. The steps take the total from 10 to 6, 3 and 0.
TEST_F(SessionUpdates, ResetsTopAndExtension) {
  for (int i = 0; i < 4; ++i)
    manager()->UpdateRecentSession(Msg("b" + std::to_string(i), "0", "me", "bob", 100 + i), 1, true, 1);
  for (int i = 0; i < 6; ++i)
    manager()->UpdateRecentSession(Msg("t" + std::to_string(i), "1", "team1", "carol", 100 + i), 1, true, 1);
  manager()->UpdateRecentSession(Msg("z0", "0", "me", "zed", 10), 0, true, 1);
  Flush();
  ASSERT_EQ(10u, manager()->GetTotalUnreadCounts());
  TakeReports();
  manager()->ResetRecentSessionUnreadCounts("0", "bob", true, Recorder());
  manager()->ResetRecentSessionUnreadCounts("0", "zed", true, Recorder());  // nothing unread: no ack
  Flush();
  std::vector<Report> reports = TakeReports();
  // Both resets report, even the one that had nothing to reset.
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(0u, reports[0].json["unread_count"].asUInt());
  EXPECT_EQ(2, reports[0].json["msg_status"].asInt());
  EXPECT_EQ(6u, manager()->GetTotalUnreadCounts());
  const SessionData bob = Stored("bob", "0");
  EXPECT_EQ(0u, bob.unread_count);
  EXPECT_EQ(2, bob.msg_status);
  {
    // The inner block ends the hold on the lock before the manager is called and flushed again.
    std::lock_guard<std::mutex> hold(lock_);
    ASSERT_EQ(1u, acks_.size());
    EXPECT_EQ("bob", acks_[0].id);
    // The acknowledgement carries the time of the last message, 100 + 3.
    EXPECT_EQ(103, acks_[0].msg_time);
  }
  int64_t read_time = 0;
  ASSERT_TRUE(manager()->GetLastReadMsgTimestamp("0", "bob", read_time));
  EXPECT_EQ(103, read_time);
  // The comparison is strict: a message at exactly the read time 103 is already read, one at 104
  // is not. A session without a known read time counts from the first message.
  EXPECT_FALSE(manager()->CheckRecentSessionNeedCountUnreadBlock("0", "bob", 103));
  EXPECT_TRUE(manager()->CheckRecentSessionNeedCountUnreadBlock("0", "bob", 104));
  EXPECT_TRUE(manager()->CheckRecentSessionNeedCountUnreadBlock("0", "new", 1));

  // Recount: 3 on a session with 6 lowers the total by 3.
  manager()->UpdateUnreadCounts("team1", "1", 3);
  Flush();
  EXPECT_EQ(3u, manager()->GetTotalUnreadCounts());
  TakeReports();

  manager()->ResetAllRecentSessionUnreadCounts(true, Recorder());
  Flush();
  // One report for each of the three sessions, though only "team1" still had unread messages.
  EXPECT_EQ(3u, TakeReports().size());
  EXPECT_EQ(0u, manager()->GetTotalUnreadCounts());

  manager()->SetSessionTop("1", "team1", true, Recorder());
  manager()->SetSessionExtendData("1", "team1", "host's 'text'", Recorder());
  manager()->SetSessionTop("0", "uncached", true, Recorder());
  Flush();
  reports = TakeReports();
  ASSERT_EQ(3u, reports.size());
  EXPECT_TRUE(reports[0].json["top"].asBool());
  EXPECT_EQ("host's 'text'", reports[1].json["extend_data"].asString());
  // Setting an uncached session on top answers with 200, but the reported session is not on top. A
  // caller cannot take the code alone as proof of the change.
  EXPECT_FALSE(reports[2].json["top"].asBool());
  EXPECT_EQ(200, reports[2].code);
  EXPECT_TRUE(Stored("team1", "1").placed_on_top);
}

// With the store gone, each call that takes a callback must still answer, so that no caller waits
// forever.
TEST_F(SessionUpdates, AnswerWithoutAStore) {
  // The service leaves the core before its reference is released, and the pointer is cleared so
  // that the released object is not used again.
  core_.core()->UnRegisterService(store_);
  store_->Release();
  store_ = nullptr;
  manager()->DeleteRecentSession("0", "bob", Recorder());
  manager()->ResetRecentSessionUnreadCounts("0", "bob", true, Recorder());
  manager()->ResetAllRecentSessionUnreadCounts(true, Recorder());
  manager()->SetSessionTop("0", "bob", true, Recorder());
  manager()->SetSessionExtendData("0", "bob", "x", Recorder());
  manager()->DeleteAllRecentSession(Recorder());
  // Passes no callback and must not report or count: the six reports below belong to the six calls
  // above, and the total stays 0.
  manager()->UpdateRecentSession(Msg("m1", "0", "me", "bob", 100), 1, true, 1);
  Flush();
  const std::vector<Report> reports = TakeReports();
  ASSERT_EQ(6u, reports.size());
  for (const Report& report : reports)
    EXPECT_EQ(0, report.code);
  EXPECT_EQ(0u, manager()->GetTotalUnreadCounts());
}

// Acknowledges up to a time over messages at 40, 50 and 60. The time is inclusive: 50 covers two
// messages and leaves 1 unread, while 30 covers none and leaves 3.
TEST_F(SessionAck, OverUnreadCounts) {
  struct Case {
    int64_t ack;
    uint32_t unread;
    std::vector<int32_t> statuses;  // stored status of the three messages
  };
  const Case cases[] = {
      {30, 3, {1, 1, 1}}, {50, 1, {2, 2, 1}}, {60, 0, {2, 2, 2}}, {99, 0, {2, 2, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ack);
    manager()->Init();
    ASSERT_TRUE(store_->DeleteAllRecentSession());
    // The history must be emptied as well, because the ids u0 to u2 are used again in each row.
    ASSERT_TRUE(history_->ClearMsgLog());
    const int64_t times[] = {40, 50, 60};
    for (int i = 0; i < 3; ++i) {
      yub::service::MsgLog log;
      log.uuid = "u" + std::to_string(i);
      log.to_account = "bob";
      log.to_type = "0";
      log.from_account = "bob";
      log.msg_time = times[i];
      log.msg_status = 1;
      ASSERT_TRUE(history_->WriteLog(log));
      // The same id and time go to the history and to the session. That link lets the
      // acknowledgement find the history rows whose status it has to change.
      manager()->UpdateRecentSession(Msg(log.uuid, "0", "me", "bob", times[i]), 1, true, 1);
    }
    Flush();
    TakeReports();
    manager()->UpdateAckSession("0", "bob", c.ack, nullptr);
    Flush();
    const std::vector<Report> reports = TakeReports();
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(9, reports[0].json["command"].asInt());
    EXPECT_EQ(c.unread, reports[0].json["unread_count"].asUInt());
    EXPECT_EQ(c.unread, manager()->GetTotalUnreadCounts());
    int64_t read_time = 0;
    ASSERT_TRUE(manager()->GetLastReadMsgTimestamp("0", "bob", read_time));
    // The read time becomes the acknowledged time itself, not that of the newest message covered:
    // 99 is kept although the last message is at 60.
    EXPECT_EQ(c.ack, read_time);
    EXPECT_EQ(c.unread, Stored("bob", "0").unread_count);
    for (int i = 0; i < 3; ++i) {
      yub::service::MsgLog log;
      // The status changes message by message: after an acknowledgement at 50, u0 and u1 have
      // status 2 and u2 keeps 1.
      ASSERT_TRUE(history_->QueryLogByUUID("u" + std::to_string(i), log));
      EXPECT_EQ(c.statuses[i], log.msg_status) << i;
    }
  }
}

TEST_F(SessionAck, WithoutListedMessagesAndUncached) {
  // A session loaded from the store: its unread messages are not listed.
  SessionData stored("bob", "0");
  stored.unread_count = 2;
  stored.msg_type = 0;
  stored.msg_time = 30;
  stored.last_readed_msg_timetag = 10;
  ASSERT_TRUE(store_->WriteSessionData(stored));
  int32_t unread = 0;
  // Loads the row into the cache without adding its 2 to the running total, which explains the
  // total checked further down.
  ASSERT_TRUE(manager()->QuerySessionUnreadCounts("0", "bob", unread));
  EXPECT_EQ(2, unread);
  manager()->UpdateAckSession("0", "bob", 5, nullptr);  // older than the read time: nothing changes
  manager()->UpdateAckSession("0", "bob", 20, nullptr);
  Flush();
  std::vector<Report> reports = TakeReports();
  // Both acknowledgements report, also the outdated one, which repeats the unchanged count of 2.
  ASSERT_EQ(2u, reports.size());
  EXPECT_EQ(2u, reports[0].json["unread_count"].asUInt());
  // With no listed messages to count, an acknowledgement newer than the read time clears the whole
  // count, even though 20 is before the last message at 30.
  EXPECT_EQ(0u, reports[1].json["unread_count"].asUInt());
  EXPECT_FALSE(reports[1].json["last_updated_msg"].asBool());
  EXPECT_EQ(0u, manager()->GetTotalUnreadCounts());  // lowered by 2 from 0: stays 0
  EXPECT_EQ(0u, Stored("bob", "0").unread_count);
  EXPECT_EQ(20, Stored("bob", "0").last_readed_msg_timetag);

  // An acknowledgement of a session nobody cached adds it, silently.
  manager()->UpdateAckSession("0", "ghost", 70, nullptr);
  Flush();
  EXPECT_TRUE(TakeReports().empty());
  // The row is written even without a report, so the read time is kept for when the session
  // appears.
  const SessionData ghost = Stored("ghost", "0");
  EXPECT_EQ("ghost", ghost.id);
  EXPECT_EQ(70, ghost.last_readed_msg_timetag);
}

}  // namespace
}  // namespace session_test
