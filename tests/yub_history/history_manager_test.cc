/*
 * Exercises the asynchronous local history calls of MsglogManager, checking the rows left in the
 * store, the codes and texts handed to callbacks, and the session notifications that follow. The
 * manager is a singleton that runs its work on the thread registered under kMsglogThreadId, so
 * fixture tests start that thread, queue calls, then wait on a marker task before looking at
 * results. Tests about grouping first post a task that blocks on an event, and release it once
 * everything is queued behind it. The last two tests do without the fixture, to see what callers
 * hear when the store or the thread is absent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_manager.h"
#include "tests/yub_history/msg_db_fixture.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/msglog/msglog_manager.h"

namespace msg_db_test {
namespace {

using yub::MsglogManager;
using yub::service::MsgLog;

// Records what the manager asks of the recent sessions.
class RecordingFollowUp : public yub::MsglogSessionFollowUp {
 public:
  // Sessions other than "known" ask for unread counting. BatchWritesMarkRepeatsAndCountUnread uses
  // both answers: a message from "peer" changes from status 2 to 1, one from "known" stays at 2.
  bool CheckRecentSessionNeedCountUnreadBlock(const std::string&, const std::string& session_id, uint64_t) override {
    return session_id != "known";
  }
  // A test picks the last message by setting last_id. Left empty, it matches no message with a
  // real id.
  bool IsSessionLastMsg(const std::string&, int32_t, const std::string& msg_id) override { return msg_id == last_id; }
  void UpdateRecentSessionMsgStatusAndTime(const std::string& id, int32_t, const std::string& msg_id, int32_t status,
                                           int64_t) override {
    calls.push_back("status " + id + " " + msg_id + " " + std::to_string(status));
  }
  // The text under key 11 is what the tests expect to be the message id, as in "update first 3".
  void UpdateRecentSession(const base::core::Property& msg, int32_t, bool, int32_t status) override {
    calls.push_back("update " + msg.get_string(11) + " " + std::to_string(status));
  }
  void ClearRecentSession(const std::string& id, int32_t type) override {
    calls.push_back("clear " + id + " " + std::to_string(type));
  }
  void SetSessionMsgDeleted(int32_t type, const std::string& id) override {
    calls.push_back("deleted " + id + " " + std::to_string(type));
  }
  void DeleteAllRecentSessionByType(int32_t type) override { calls.push_back("drop type " + std::to_string(type)); }
  void SetAllSessionMsgDeletedByType(int32_t type) override { calls.push_back("mark type " + std::to_string(type)); }
  void DeleteAllRecentSession() override { calls.push_back("drop all"); }
  void SetAllSessionMsgDeleted() override { calls.push_back("mark all"); }
  // Returning true with a time chosen by the test fixes the point from which a recount of unread
  // messages starts.
  bool GetLastReadMsgTimestamp(int32_t, const std::string&, int64_t& out) override {
    out = last_read;
    return true;
  }
  void UpdateUnreadCounts(const std::string& id, int32_t, int32_t count) override {
    calls.push_back("unread " + id + " " + std::to_string(count));
  }
  // One entry per message rather than per call, so the recorded list also shows the order in which
  // the messages were passed.
  void InvokeTeamMsgAckQueryCount(const std::list<MsgLog>& msgs) override {
    for (const MsgLog& log : msgs)
      calls.push_back("team ack " + log.uuid);
  }

  std::string last_id;
  int64_t last_read = 0;
  // No lock guards this list. Tests read and clear it after Flush, when the history tasks posted
  // before have finished.
  std::vector<std::string> calls;
};

class HistoryManager : public MsgDbTest {
 protected:
  // The thread has to be running before a test posts to it, hence the wait for its start ahead of
  // anything else.
  HistoryManager()
      : thread_(base::extension::CreateFrameworkThread(yub::kMsglogThreadId, "msglog")),
        follow_up_(std::make_shared<RecordingFollowUp>()) {
    EXPECT_TRUE(thread_->Start());
    thread_->WaitUntilThreadStarted();
    manager()->SetSessionFollowUp(follow_up_);
  }
  // Leftover tasks run first, while the follow-up is still set. The manager outlives the fixture,
  // so it must drop this follow-up before the next test sets its own, and the thread is stopped
  // last.
  ~HistoryManager() override {
    Flush();
    manager()->SetSessionFollowUp(nullptr);
    thread_->Stop();
  }
  static MsglogManager* manager() { return MsglogManager::GetInstance(); }
  // Waits until everything posted to the history thread so far has run.
  void Flush() {
    // The event lives on this stack frame and the task refers to it, so the function may not
    // return before the task has signalled.
    base::WaitableEvent done(false, false);
    // Waiting only after a successful post matters: with no thread registered the task would never
    // run and Wait would block forever.
    if (nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [&done] { done.Signal(); }))
      done.Wait();
  }
  // An ASSERT in a helper leaves only the helper. The failure is recorded, but the calling test
  // carries on with its next line.
  void Write(MsgLog log) { ASSERT_TRUE(store()->WriteLog(log)); }

  std::unique_ptr<nbase::FrameworkThread> thread_;
  std::shared_ptr<RecordingFollowUp> follow_up_;
};

TEST_F(HistoryManager, SendAckStatusTable) {
  // The ack value only labels a failure in the trace. The manager is given the status that goes
  // with it, not the ack itself.
  struct Case {
    int32_t ack;
    int32_t status;
    int64_t server_id;
    const char* stored_id;
  };
  // A server id above zero ends up as decimal text in backup_ext1, so 900 gives "900". Both 0 and
  // -1 leave the text empty, which is what the two failed sends expect.
  const Case cases[] = {{200, 6, 900, "900"}, {7101, 10, 901, "901"}, {408, 5, 0, ""}, {500, 5, -1, ""}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ack);
    // Ids run from ack0 to ack3, so the four cases share one store without touching each other's
    // rows.
    const std::string id = "ack" + std::to_string(n++);
    Json::Value msg;
    // No sender is given on purpose: the row is expected to come back with the account "me" as
    // from_account and an empty nick.
    msg["client_msg_id"] = id;
    msg["to_type"] = 0;
    msg["to_accid"] = "peer";
    msg["time"] = 50;
    msg["log_status"] = 4;
    msg["local_res_path"] = "/tmp/a.jpg";
    manager()->WriteMsgDBAsync(msg, true);
    // Makes the follow-up treat this message as the last of its session; otherwise no status line
    // would be expected for it.
    follow_up_->last_id = id;
    // The callback writes here by reference from a queued task, so the Flush below must come
    // before this iteration ends.
    std::vector<int32_t> results;
    manager()->UpdateMsglogStatusAndTime(id, c.status, c.server_id, 777, false,
                                         [&](int32_t code, const std::string&, const std::string&) {
                                           results.push_back(code);
                                         });
    Flush();
    // The callback is heard once and with 200 in all four cases, the failed sends included: the
    // code tells how the update went, not how the send went.
    ASSERT_EQ((std::vector<int32_t>{200}), results);
    MsgLog log;
    ASSERT_TRUE(store()->QueryLogByUUID(id, log));
    EXPECT_EQ(c.status, log.msg_status);
    EXPECT_EQ(c.stored_id, log.backup_ext1);
    EXPECT_EQ(777, log.msg_time);
    EXPECT_EQ("me", log.from_account);
    EXPECT_EQ("", log.from_nick);
    // The local_res_path of the request is stored inside msg_param, under the key ulk_file.
    EXPECT_EQ(R"({"ulk_file":"/tmp/a.jpg"})", log.msg_param);
    // The session follows sent and failed messages; a refused one keeps its session as it is.
    const std::string expected = c.status == 10 ? "" : "status peer " + id + " " + std::to_string(c.status);
    EXPECT_EQ(expected, follow_up_->calls.empty() ? "" : follow_up_->calls.back());
    // Without this, the second case, which expects no notification, would find "status peer ack0
    // 6" left by the first and fail.
    follow_up_->calls.clear();
  }
}

// The send road's row writes and status updates are committed together, yet
// keep their order with every other history task, and a query asked after a
// write sees it.
TEST_F(HistoryManager, GroupedWritesKeepTheirOrder) {
  // Hold the history thread so everything below queues up behind it.
  base::WaitableEvent release(false, false);
  // The task holds a reference to release, which stays valid because Flush at the end returns only
  // after this task has run.
  nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [&release] { release.Wait(); });
  const int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    Json::Value msg;
    msg["client_msg_id"] = "g" + std::to_string(i);
    msg["to_type"] = 0;
    msg["to_accid"] = "peer";
    msg["time"] = 100 + i;
    msg["log_status"] = 4;
    manager()->WriteMsgDBAsync(msg, true);
  }
  // A status set by another road between the row and its ack ...
  manager()->SetMsglogStatusAsync("g0", 9, nullptr);
  // ... is overwritten by the ack that comes after it, not the other way round.
  for (int i = 0; i < kCount; ++i)
    manager()->UpdateMsglogStatusAndTime("g" + std::to_string(i), 6, 5000 + i, 0, false, nullptr);
  // The query is queued behind all 200 writes and updates. Its JSON must already show status 6 for
  // g199, so writes grouped together have to be visible to a later query.
  std::string seen;
  manager()->QueryLogByMsgIDAsync("g199", [&seen](int32_t, const std::string&, const std::string& json,
                                                  const std::string&) { seen = json; });
  release.Signal();
  Flush();
  Json::Value last;
  ASSERT_TRUE(yub::ParseJsonString(seen, last));
  EXPECT_EQ(6, last["log_status"].asInt());
  for (int i = 0; i < kCount; ++i) {
    MsgLog log;
    ASSERT_TRUE(store()->QueryLogByUUID("g" + std::to_string(i), log)) << i;
    EXPECT_EQ(6, log.msg_status) << i;
    // Each row has its own server id, g7 for instance 5007, so an update applied to the wrong row
    // or with a neighbour's value shows up here.
    EXPECT_EQ(std::to_string(5000 + i), log.backup_ext1) << i;
  }
}

// Status updates of one group run on statements the group prepared once:
// each update sees only its own values and row, whichever form ran before it.
TEST_F(HistoryManager, GroupedStatusUpdatesEachSeeOnlyTheirOwnRow) {
  // The arguments are id, session, session type, time and status. All rows start without a server
  // id, which shows later as empty text in rows b and d.
  Write(Row("a", "p1", "0", 10, 4));
  Write(Row("b", "p2", "0", 20, 4));
  Write(Row("c", "t1", "1", 30, 4));
  Write(Row("d", "p1", "0", 40, 3));  // deleted already
  struct Update {
    const char* id;
    int32_t status;
    int64_t server_id;
    int64_t time;
  };
  // The order alternates between updates with server id and time, with neither, and with the id
  // only. A value carried over from an earlier update would show: c is given no time and must keep
  // 30, not pick up the 900 sent for x just before.
  const Update updates[] = {
      {"a", 6, 11, 700}, {"b", 5, 0, 0}, {"d", 6, 12, 800}, {"x", 6, 13, 900},  // x has no row
      {"c", 6, 14, 0},   {"a", 10, 15, 0},
  };
  struct Expected {
    const char* id;
    int32_t status;
    const char* server_id;
    int64_t time;
  };
  // Row a carries both of its updates: the first set time 700, the second set status 10 and id 15
  // and, with time 0, left 700 alone. Row b keeps time 20, and the deleted row d stays wholly
  // unchanged.
  const Expected rows[] = {{"a", 10, "15", 700}, {"b", 5, "", 20}, {"c", 6, "14", 30}, {"d", 3, "", 40}};
  // Only c counts as a last message, so the updates of the other rows must not reach the session.
  follow_up_->last_id = "c";
  std::vector<int32_t> results;
  {
    // The event is scoped to this block, and Flush inside the block makes sure the waiting task is
    // done with it before it goes away.
    base::WaitableEvent release(false, false);
    nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [&release] { release.Wait(); });
    for (const Update& update : updates)
      manager()->UpdateMsglogStatusAndTime(update.id, update.status, update.server_id, update.time, false,
                                           [&](int32_t code, const std::string&, const std::string&) {
                                             results.push_back(code);
                                           });
    release.Signal();
    Flush();
  }
  // Six times 200, including x, which has no row, and d, which was deleted already. A 200
  // therefore doesn't prove that a row changed.
  EXPECT_EQ(std::vector<int32_t>(std::size(updates), 200), results);
  for (const Expected& row : rows) {
    SCOPED_TRACE(row.id);
    MsgLog log;
    ASSERT_TRUE(store()->QueryLogByUUID(row.id, log));
    EXPECT_EQ(row.status, log.msg_status);
    EXPECT_EQ(row.server_id, log.backup_ext1);
    EXPECT_EQ(row.time, log.msg_time);
  }
  MsgLog none;
  EXPECT_FALSE(store()->QueryLogByUUID("x", none));
  // The session of the last message hears of it, by the session its row names.
  EXPECT_EQ((std::vector<std::string>{"status t1 c 6"}), follow_up_->calls);
}

// last_id stays empty here, so IsSessionLastMsg answers false throughout; the session is moved
// back all the same when messages are deleted.
TEST_F(HistoryManager, DeletingTheLastMessageMovesTheSessionBack) {
  Write(Row("first", "peer", "0", 10, 2));
  Write(Row("second", "peer", "0", 20, 2));
  // With -1 for both server id and time, only the status changes: the row keeps its time of 20, as
  // checked below.
  manager()->UpdateMsglogStatusAndTime("second", 3, -1, -1, true, nullptr);
  Flush();
  MsgLog log;
  ASSERT_TRUE(store()->QueryLogByUUID("second", log));
  EXPECT_EQ(3, log.msg_status);
  EXPECT_EQ(20, log.msg_time);
  manager()->UpdateMsglogStatusAndTime("first", 3, -1, -1, true, nullptr);
  Flush();
  // Deleting "second" hands the session the remaining message "first", but with the status 3 of
  // the deletion, not the 2 stored for "first". Once that one is deleted too nothing is left, and
  // the session is cleared.
  EXPECT_EQ((std::vector<std::string>{"update first 3", "clear peer 0"}), follow_up_->calls);
}

TEST_F(HistoryManager, DeletesByTimeRangeAndRecount) {
  // The times sit on and next to both limits of the range deleted below, to show whether the
  // limits themselves are included.
  for (int t : {100, 101, 300, 499, 500, 600})
    Write(Row("t" + std::to_string(t), "peer", "0", t, 1));
  follow_up_->last_read = 200;
  std::vector<std::pair<int32_t, std::string>> results;
  auto record = [&](int32_t code, const std::string& text) { results.emplace_back(code, text); };
  // The later time may come first. Both limits are excluded: 101, 300 and 499 go, while 100 and
  // 500 stay.
  manager()->BatchDeleteMsglogByTimeAsync("peer", "0", 500, 100, record);
  // Equal times and an empty session id are refused with 414. Neither refusal deletes or recounts
  // anything, so the follow-up hears of a single recount.
  manager()->BatchDeleteMsglogByTimeAsync("peer", "0", 100, 100, record);
  manager()->BatchDeleteMsglogByTimeAsync("", "0", 1, 2, record);
  Flush();
  ASSERT_EQ(3u, results.size());
  EXPECT_EQ(200, results[0].first);
  EXPECT_EQ(414, results[1].first);
  EXPECT_EQ("timestamp2 == timestamp1 or session_id is empty", results[1].second);
  EXPECT_EQ(414, results[2].first);
  MsgLog log;
  EXPECT_TRUE(store()->QueryLogByUUID("t100", log));
  EXPECT_FALSE(store()->QueryLogByUUID("t101", log));
  EXPECT_FALSE(store()->QueryLogByUUID("t499", log));
  EXPECT_TRUE(store()->QueryLogByUUID("t500", log));
  // Unread after time 200 that are left: 500 and 600.
  EXPECT_EQ((std::vector<std::string>{"unread peer 2"}), follow_up_->calls);
}

TEST_F(HistoryManager, SessionDeletesAndTheirFollowUps) {
  Write(Row("p", "peer", "0", 1, 2));
  Write(Row("t", "team", "1", 2, 2));
  Write(Row("s", "big", "5", 3, 2));
  std::vector<std::string> results;
  // Deleting one session only marks its rows: "p" can still be read afterwards, with status 3.
  manager()->BatchDeleteMsglogsAsync(
      "peer", "0", [&](int32_t code, const std::string& id, const std::string& type, const std::string&) {
        results.push_back(std::to_string(code) + " " + id + " " + type);
      });
  // The flag decides how a whole session type is deleted. With true the rows are removed and the
  // sessions dropped; with false the follow-up is told to mark the sessions instead.
  manager()->BatchDeleteAllMsglogsBySessionTypeAsync(
      true, "1", [&](int32_t code, const std::string& id, const std::string& type, const std::string&) {
        results.push_back(std::to_string(code) + " [" + id + "] " + type);
      });
  // A null callback is allowed, which is why only three results are expected for four deletes.
  manager()->BatchDeleteAllMsglogsBySessionTypeAsync(false, "5", nullptr);
  Flush();
  MsgLog log;
  ASSERT_TRUE(store()->QueryLogByUUID("p", log));
  EXPECT_EQ(3, log.msg_status);
  EXPECT_FALSE(store()->QueryLogByUUID("t", log));
  // Removing everything also takes away "p", which the earlier delete had only marked.
  manager()->BatchDeleteAllMsglogsAsync(true, [&](int32_t code, const std::string& text) {
    results.push_back(std::to_string(code) + " [" + text + "]");
  });
  Flush();
  EXPECT_FALSE(store()->QueryLogByUUID("p", log));
  // Deletes that cover a whole type or all messages have no session to name, so the brackets
  // around the id or text are empty.
  EXPECT_EQ((std::vector<std::string>{"200 peer 0", "200 [] 1", "200 []"}), results);
  EXPECT_EQ((std::vector<std::string>{"deleted peer 0", "drop type 1", "mark type 5", "drop all"}), follow_up_->calls);
}

TEST_F(HistoryManager, BatchWritesMarkRepeatsAndCountUnread) {
  // This row makes the first message of the batch a repeat. Its time of 1 differs from the 10 the
  // batch carries, so an overwrite would be noticed.
  Write(Row("old", "peer", "0", 1, 2, "peer"));
  std::list<base::core::Property> msgs(3);
  const char* ids[] = {"old", "new", "seen"};
  // The sender is also the session asked about, as the messages go to "me". The name "known" makes
  // the follow-up decline unread counting for the third message.
  const char* senders[] = {"peer", "peer", "known"};
  int i = 0;
  for (auto& msg : msgs) {
    msg.put_string(yub::kTalkTagClientMsgId, ids[i]);
    msg.put_string(yub::kTalkTagFromId, senders[i]);
    msg.put_string(yub::kTalkTagToAccid, "me");
    msg.put_string(yub::kTalkTagToType, "0");
    msg.put_uint64(yub::kTalkTagTime, 10 + i);
    msg.put_int32(yub::kTalkTagLogStatus, 2);
    ++i;
  }
  // Starts at a value the callback is not expected to give, so a callback that never ran fails the
  // check for 200.
  int32_t result = -1;
  std::list<base::core::Property> reported;
  manager()->WriteMsgsDBAsync(msgs, true, yub::kMsgFeatureRoamMsg,
                              [&](int32_t code, yub::MsgFeature feature, const std::list<base::core::Property>& out) {
                                result = code;
                                EXPECT_EQ(yub::kMsgFeatureRoamMsg, feature);
                                reported = out;
                              });
  Flush();
  EXPECT_EQ(200, result);
  ASSERT_EQ(3u, reported.size());
  EXPECT_EQ("1", reported.front().get_string(yub::kTalkTagRepeated));
  EXPECT_EQ("2", reported.back().get_string(yub::kTalkTagLogStatus));  // the unread change is not reported
  MsgLog log;
  ASSERT_TRUE(store()->QueryLogByUUID("old", log));
  // Still the old time, so a repeat is reported to the caller but not written again.
  EXPECT_EQ(1, log.msg_time);
  ASSERT_TRUE(store()->QueryLogByUUID("new", log));
  EXPECT_EQ(1, log.msg_status);
  // A batch message without a server id is stored with "0", whereas a row written from JSON and
  // never acknowledged has empty text, as in SendAckStatusTable.
  EXPECT_EQ("0", log.backup_ext1);
  ASSERT_TRUE(store()->QueryLogByUUID("seen", log));
  EXPECT_EQ(2, log.msg_status);
}

// Received batches that queue up behind a busy history thread share one
// commit with the writes around them, yet each batch is checked for repeats
// after the ones before it, fails alone, and hears its own result.
TEST_F(HistoryManager, QueuedBatchWritesShareACommitAndFailAlone) {
  {
    // The trigger is created directly on the connection, so the store's lock is held to keep other
    // users of the database out meanwhile.
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    // In SQLite, RAISE(ABORT) undoes only the failing statement and leaves the transaction open.
    // The row b1, inserted before "bad", therefore doesn't vanish by itself: the manager has to
    // undo the rest of that batch.
    ASSERT_EQ(0, store()->db().Query("CREATE TRIGGER refuse BEFORE INSERT ON msglog WHEN NEW.uuid = 'bad' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  }
  auto batch = [](std::vector<std::string> ids) {
    std::list<base::core::Property> msgs;
    for (const std::string& id : ids) {
      msgs.emplace_back();
      msgs.back().put_string(yub::kTalkTagClientMsgId, id);
      msgs.back().put_string(yub::kTalkTagFromId, "peer");
      msgs.back().put_string(yub::kTalkTagToAccid, "me");
      msgs.back().put_string(yub::kTalkTagToType, "0");
      // The size already includes the message just added, so times start at 101. "a1" has 101 in
      // the first batch but 102 as the second entry of batch c, which tells the two apart.
      msgs.back().put_uint64(yub::kTalkTagTime, 100 + msgs.size());
    }
    return msgs;
  };
  std::vector<std::string> results;
  // Builds a callback that records the batch name, its code and the ids flagged as repeats, such
  // as "c 200 a1". The name is copied into the callback, as it must outlast this call.
  auto report = [&results](std::string name) {
    return [&results, name](int32_t code, yub::MsgFeature, const std::list<base::core::Property>& out) {
      std::string repeats;
      for (const base::core::Property& msg : out)
        if (msg.get_int32(yub::kTalkTagRepeated) == 1)
          repeats += " " + msg.get_string(yub::kTalkTagClientMsgId);
      results.push_back(name + " " + std::to_string(code) + repeats);
    };
  };
  base::WaitableEvent release(false, false);
  nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [&release] { release.Wait(); });
  manager()->WriteMsgsDBAsync(batch({"a1", "a2"}), true, yub::kMsgFeatureLeaveMsg, report("a"));
  manager()->WriteMsgsDBAsync(batch({"b1", "bad"}), true, yub::kMsgFeatureLeaveMsg, report("b"));
  base::core::Property single = batch({"single"}).front();
  // Queued between the failing batch and the last one, this write must survive the undoing of
  // batch b.
  manager()->WriteMsgDBAsync(single, false);
  // Here "a1" repeats a message of the first batch, which was queued in the same group, so the
  // check for repeats has to see rows of earlier batches.
  manager()->WriteMsgsDBAsync(batch({"c1", "a1"}), true, yub::kMsgFeatureLeaveMsg, report("c"));
  release.Signal();
  Flush();
  EXPECT_EQ(results, (std::vector<std::string>{"a 200", "b 0", "c 200 a1"}));
  MsgLog log;
  for (const char* stored : {"a1", "a2", "single", "c1"})
    EXPECT_TRUE(store()->QueryLogByUUID(stored, log)) << stored;
  for (const char* undone : {"b1", "bad"})
    EXPECT_FALSE(store()->QueryLogByUUID(undone, log)) << undone;
  ASSERT_TRUE(store()->QueryLogByUUID("a1", log));
  EXPECT_EQ(101, log.msg_time) << "the repeat leaves the first row as it was";
}

TEST_F(HistoryManager, WriteOnlyOverwritesAndFillsTheSender) {
  std::vector<int32_t> results;
  auto record = [&](int32_t code, const std::string&, const std::string&) { results.push_back(code); };
  manager()->WriteDBOnlyAsync("peer", 0, "w1", R"({"msg_body":"one","time":5})", record);
  // The same id written again replaces the row, body and sender included, unlike the batch write,
  // which leaves an existing row alone.
  manager()->WriteDBOnlyAsync("peer", 0, "w1", R"({"msg_body":"two","time":6,"from_id":"x"})", record);
  // An empty message id, and below it a text that is a JSON array instead of an object, are each
  // answered with code 0.
  manager()->WriteDBOnlyAsync("peer", 0, "", R"({})", record);
  manager()->WriteDBOnlyAsync("peer", 0, "w2", "[1]", record);
  Flush();
  EXPECT_EQ((std::vector<int32_t>{200, 200, 0, 0}), results);
  MsgLog log;
  ASSERT_TRUE(store()->QueryLogByUUID("w1", log));
  EXPECT_EQ("two", log.msg_body);
  EXPECT_EQ("x", log.from_account);
}

TEST_F(HistoryManager, LocalQueriesReportJsonAndTeamReadCounts) {
  // The last argument of Row is the sender; the two messages come from different members of one
  // team session.
  Write(Row("a", "team", "1", 1, 2, "x"));
  Write(Row("b", "team", "1", 2, 2, "y"));
  std::string json;
  yub::service::QueryMsglogParams params;
  params.session_id = "team";
  params.session_type = "1";
  params.limit_count = 10;
  // The direction of 5 and the negative end time don't make the query fail: it still answers 200
  // with both rows.
  manager()->QueryLogsAsync(params, R"({"direction":5,"reverse":true,"endtime":-3})",
                            [&](int32_t code, const std::string& id, const std::string& type, const std::string& text,
                                const std::string&) {
                              EXPECT_EQ(200, code);
                              EXPECT_EQ("team", id);
                              EXPECT_EQ("1", type);
                              json = text;
                            });
  Flush();
  Json::Value parsed;
  ASSERT_TRUE(yub::ParseJsonString(json, parsed));
  EXPECT_EQ(2u, parsed["count"].asUInt());
  // Source 0 marks an answer from the local store; answers from the server carry 1.
  EXPECT_EQ(0, parsed["source"].asInt());
  EXPECT_EQ("a", parsed["content"][0]["client_msg_id"].asString());  // reverse: oldest first
  EXPECT_EQ((std::vector<std::string>{"team ack a", "team ack b"}), follow_up_->calls);

  params.session_id = "nobody";
  manager()->QueryLogsAsync(params, "", [&](int32_t, const std::string&, const std::string&, const std::string& text,
                                            const std::string&) { json = text; });
  std::string single;
  int32_t single_code = -1;
  manager()->QueryLogByMsgIDAsync("missing", [&](int32_t code, const std::string&, const std::string& text,
                                                 const std::string&) {
    single_code = code;
    single = text;
  });
  Flush();
  // With no match the answer has no "content" key at all, so readers must go by the count.
  EXPECT_EQ(R"({"count":0,"source":0})", json);
  EXPECT_EQ(0, single_code);
  // An unknown id gives code 0 and the text of a null JSON value, including the newline its writer
  // adds.
  EXPECT_EQ("null\n", single);
}

TEST_F(HistoryManager, OptionQueryRangesAndLimits) {
  // Rows get the times 1 to 120, more than the 100 that a query with limit 0 is expected to
  // return.
  for (int i = 0; i < 120; ++i)
    Write(Row("o" + std::to_string(i), "peer", "0", i + 1, 2));
  std::vector<std::string> replies;
  auto record = [&](int32_t, const std::string& id, const std::string& type, const std::string& text,
                    const std::string&) {
    Json::Value parsed;
    EXPECT_TRUE(yub::ParseJsonString(text, parsed));
    replies.push_back("[" + id + "][" + type + "] " + std::to_string(parsed["count"].asUInt()));
  };
  // A limit of 0 is not "no limit" and not "nothing": 100 of the 120 rows come back.
  manager()->QueryMsglogsByOptionsAsync(yub::service::kMsgLogQueryRangeP2P, R"(["peer"])", 0, 0, 0, "", false,
                                        yub::service::kMsgLogContentText, "", "", record);
  // A query over all sessions replies with empty id and type. The next one looks for "peer" among
  // super teams, finds nothing, and still names the session.
  manager()->QueryMsglogsByOptionsAsync(yub::service::kMsgLogQueryRangeAll, "peer", 5, 0, 0, "", false,
                                        yub::service::kMsgLogContentText, "", "", record);
  manager()->QueryMsglogsByOptionsAsync(yub::service::kMsgLogQueryRangeSuperTeam, R"(["peer"])", 5, 0, 0, "", false,
                                        yub::service::kMsgLogContentText, "", "", record);
  // This overload takes a list of content types. Called with 0 and "peer", it replies with type 0
  // and the 7 rows of its limit.
  manager()->QueryMsglogsByOptionsAsync(0, "peer", 7, 0, 0, "", true, {yub::service::kMsgLogContentText}, "", record);
  Flush();
  EXPECT_EQ((std::vector<std::string>{"[peer][0] 100", "[][] 5", "[peer][] 0", "[peer][0] 7"}), replies);
}

TEST(HistoryManagerBeforeLogin, ReportsFailureOrNothing) {
  std::unique_ptr<nbase::FrameworkThread> thread(
      base::extension::CreateFrameworkThread(yub::kMsglogThreadId, "msglog"));
  ASSERT_TRUE(thread->Start());
  thread->WaitUntilThreadStarted();
  std::vector<int32_t> results;
  {
    testing_support::ScopedCoreZero core("me");  // logged in, but no store registered
    auto* manager = MsglogManager::GetInstance();
    manager->SetMsglogStatusAsync("x", 2, [&](int32_t code, const std::string&, const std::string&) {
      results.push_back(code);
    });
    manager->ExportDBAsync("/tmp/x", [&](int32_t code, const std::string&) { results.push_back(code); });
    // Import has a failure code of its own, 10600, where the other calls made here report 0.
    manager->ImportDBAsync("/tmp/x", [&](int32_t code, const std::string&) { results.push_back(code); }, nullptr);
    // One message goes in, yet the callback gets an empty list along with the failure code.
    manager->WriteMsgsDBAsync({base::core::Property()}, true, yub::kMsgFeatureLeaveMsg,
                              [&](int32_t code, yub::MsgFeature, const std::list<base::core::Property>& out) {
                                results.push_back(code);
                                EXPECT_TRUE(out.empty());
                              });
    // Waiting inside the block lets the queued tasks finish while the core they run against still
    // exists.
    base::WaitableEvent done(false, false);
    nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [&done] { done.Signal(); });
    done.Wait();
  }
  EXPECT_EQ((std::vector<int32_t>{0, 0, 10600, 0}), results);
  thread->Stop();
}

// Without the history thread (a logout between stopping its threads and
// starting them again) each call is answered at once, once, with the answer
// of a missing store.
TEST(HistoryManagerWithoutItsThread, EachCallIsAnsweredOnceAtOnce) {
  // The rest depends on no history thread being registered, so a thread left running by an earlier
  // test is ruled out first.
  ASSERT_FALSE(nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [] {}));
  // Filled without waiting or locking: each callback has to run on this thread before the call
  // returns.
  std::vector<std::string> answers;
  auto* manager = MsglogManager::GetInstance();
  auto heard = [&answers](const char* name, int32_t code) {
    answers.push_back(std::string(name) + " " + std::to_string(code));
  };
  manager->SetMsglogStatusAsync("x", 2,
                                [&](int32_t code, const std::string&, const std::string&) { heard("status", code); });
  manager->BatchReadAllMsglogsAsync([&](int32_t code, const std::string&) { heard("read all", code); });
  manager->QueryLogByMsgIDAsync(
      "x", [&](int32_t code, const std::string&, const std::string&, const std::string&) { heard("by id", code); });
  manager->InnerQueryLogByMsgIDAsync("x", [&](int32_t code, const MsgLog&) { heard("inner by id", code); });
  yub::service::QueryMsglogParams params;
  params.session_id = "peer";
  params.session_type = "0";
  manager->QueryLogsAsync(params, "", [&](int32_t code, const std::string&, const std::string&, const std::string& json,
                                          const std::string&) {
    heard("logs", code);
    EXPECT_NE(json.find("\"count\":0"), std::string::npos) << json;
  });
  manager->QueryMsglogsByOptionsAsync(0, "peer", 7, 0, 0, "", true, {yub::service::kMsgLogContentText}, "",
                                      [&](int32_t code, const std::string&, const std::string&, const std::string&,
                                          const std::string&) { heard("options", code); });
  // List queries answer 200 with a count of 0, while the others report 0. One entry per call, in
  // call order, also shows that no callback ran twice.
  EXPECT_EQ((std::vector<std::string>{"status 0", "read all 0", "by id 0", "inner by id 0", "logs 200", "options 200"}),
            answers);
}

}  // namespace
}  // namespace msg_db_test
