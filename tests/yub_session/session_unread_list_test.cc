// A session's unread messages (those a read acknowledgement from another
// device will cover) can number thousands: the cache keeps how many were
// counted at each time, bounded, every update adds its own time in place,
// and the times stay exactly what one update at a time builds.
// The unread check reads the sessions' last-read times without the cache
// lock and still answers as the cache does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "extension/db/sqlite_db.h"
#include "tests/yub_session/session_fixture.h"

namespace session_test {
namespace {

using yub::service::SessionData;

class SessionLastRead : public SessionTest {};

class SessionUnreadList : public SessionTest {
 protected:
  // The cached unread times of a session, one per counted message, oldest first.
  std::vector<int64_t> Listed(const std::string& id, const std::string& type) {
    SessionData cached;
    EXPECT_TRUE(manager()->FetchSessionData(type, id, cached));
    std::vector<int64_t> out;
    for (const auto& [time, count] : cached.unread_times.counts())
      out.insert(out.end(), count, time);
    return out;
  }
  static std::vector<int64_t> Sorted(std::vector<int64_t> times) {
    std::sort(times.begin(), times.end());
    return times;
  }
  uint32_t CachedUnread(const std::string& id) {
    int32_t unread = -1;
    EXPECT_TRUE(manager()->QuerySessionUnreadCounts("0", id, unread));
    return static_cast<uint32_t>(unread);
  }
};

TEST_F(SessionUnreadList, LongListKeepsEveryCountedMessageOnceInOrder) {
  constexpr int kMessages = 3000;
  std::vector<int64_t> bob;    // what bob's times must hold
  std::vector<int64_t> carol;  // a second session in the same batches
  std::vector<int64_t> bob_times;
  auto stream = [&](int from, int to) {
    for (int n = from; n < to; ++n) {
      const std::string client_id = "m" + std::to_string(n);
      const int64_t time = 1000 + n * 10;
      switch (n % 10) {
        case 3:  // sent by this account: the last message, not unread
          manager()->UpdateRecentSession(Msg(client_id, "0", "bob", "me", time, 0, 4), 0, true, 4);
          break;
        case 5:  // carol's session
          manager()->UpdateRecentSession(Msg(client_id, "0", "me", "carol", time), 1, n % 4 != 0, 1);
          carol.push_back(time);
          break;
        case 7:  // not counted by the talk road: no entry
          manager()->UpdateRecentSession(Msg(client_id, "0", "me", "bob", time), 0, true, 1);
          break;
        case 8:  // older than the last message, newer than what was read: counted
          manager()->UpdateRecentSession(Msg(client_id, "0", "me", "bob", time - 25), 1, true, 1);
          bob.push_back(time - 25);
          bob_times.push_back(time - 25);
          break;
        case 9:  // older than what was read: no change at all
          manager()->UpdateRecentSession(Msg(client_id, "0", "me", "bob", 10), 1, true, 1);
          break;
        default:
          manager()->UpdateRecentSession(Msg(client_id, "0", "me", "bob", time), 1, n % 3 != 0, 1);
          bob.push_back(time);
          bob_times.push_back(time);
          break;
      }
    }
  };
  {
    // The first half queues up behind a held session thread (full batches,
    // later updates of a session planned on what earlier ones wrote), the
    // second half runs as it comes.
    HeldSessionThread held;
    stream(0, kMessages / 2);
  }
  stream(kMessages / 2, kMessages);
  Flush();
  TakeReports();
  ASSERT_EQ(Sorted(bob), Listed("bob", "0"));
  ASSERT_EQ(Sorted(carol), Listed("carol", "0"));
  EXPECT_EQ(bob.size(), CachedUnread("bob"));
  EXPECT_EQ(bob.size(), Stored("bob", "0").unread_count);
  EXPECT_EQ(bob.size() + carol.size(), manager()->GetTotalUnreadCounts());

  // A read acknowledgement from another device removes exactly the times it
  // covers (the counted order is not the time order) and keeps the rest.
  const int64_t ack = 1000 + (kMessages / 2) * 10 + 3;
  std::vector<int64_t> left;
  for (size_t i = 0; i < bob.size(); ++i) {
    if (bob_times[i] > ack)
      left.push_back(bob[i]);
  }
  ASSERT_LT(left.size(), bob.size());
  manager()->UpdateAckSession("0", "bob", ack, nullptr);
  Flush();
  std::vector<Report> reports = TakeReports();
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(left.size(), reports[0].json["unread_count"].asUInt());
  EXPECT_EQ(Sorted(left), Listed("bob", "0"));
  EXPECT_EQ(left.size(), Stored("bob", "0").unread_count);
  EXPECT_EQ(left.size() + carol.size(), manager()->GetTotalUnreadCounts());

  // A batch that is not committed adds nothing to the list.
  base::db::SQLiteDB other;
  ASSERT_TRUE(other.Open((core_.user_directory() + "session_data.db").c_str(), "", 0x2 /* read-write */));
  ASSERT_EQ(0, other.Query("CREATE TRIGGER poison BEFORE UPDATE ON sessiondata WHEN NEW.msg_body = 'body of bad' "
                           "BEGIN SELECT RAISE(ROLLBACK, 'poisoned'); END;"));
  {
    HeldSessionThread held;
    manager()->UpdateRecentSession(Msg("lost", "0", "me", "bob", 900000), 1, true, 1);
    manager()->UpdateRecentSession(Msg("bad", "0", "me", "bob", 900010), 1, true, 1);
  }
  Flush();
  for (const Report& report : TakeReports())
    EXPECT_EQ(0, report.code);
  EXPECT_EQ(Sorted(left), Listed("bob", "0"));
  EXPECT_EQ(left.size(), CachedUnread("bob"));
  ASSERT_EQ(0, other.Query("DROP TRIGGER poison"));

  // Marked read here: the list empties, and the next message starts it anew.
  manager()->ResetRecentSessionUnreadCounts("0", "bob", false, nullptr);
  manager()->UpdateRecentSession(Msg("next", "0", "me", "bob", 900020), 1, true, 1);
  Flush();
  EXPECT_EQ(std::vector<int64_t>{900020}, Listed("bob", "0"));
  EXPECT_EQ(1u, CachedUnread("bob"));
  EXPECT_EQ(1u + carol.size(), manager()->GetTotalUnreadCounts());
}

// The unread check of received messages reads the last-read times without
// the cache lock: after every kind of change to the cached sessions it still
// answers as the cache does.
TEST_F(SessionLastRead, UnreadCheckFollowsEveryChangeOfTheCache) {
  SessionData stored("stored", "0");
  stored.msg_type = 0;
  stored.msg_time = 60;
  stored.last_readed_msg_timetag = 50;
  ASSERT_TRUE(store_->WriteSessionData(stored));
  const std::vector<std::pair<std::string, std::string>> sessions = {
      {"stored", "0"}, {"bob", "0"}, {"carol", "0"}, {"zed", "0"}, {"team1", "1"}, {"nobody", "0"}};
  auto expect_as_cached = [&](const std::string& step) {
    SCOPED_TRACE(step);
    for (const auto& session : sessions) {
      SCOPED_TRACE(session.first);
      SessionData cached;
      if (manager()->FetchSessionData(session.second, session.first, cached)) {
        const int64_t read = cached.last_readed_msg_timetag;
        EXPECT_FALSE(manager()->CheckRecentSessionNeedCountUnreadBlock(session.second, session.first, read));
        EXPECT_TRUE(manager()->CheckRecentSessionNeedCountUnreadBlock(session.second, session.first, read + 1));
      } else {
        EXPECT_TRUE(manager()->CheckRecentSessionNeedCountUnreadBlock(session.second, session.first, -1000000));
      }
    }
  };
  expect_as_cached("before the cache is loaded");
  manager()->UpdateRecentSession(Msg("b1", "0", "me", "bob", 100), 1, true, 1);
  manager()->UpdateRecentSession(Msg("c1", "0", "me", "carol", 200), 1, true, 1);
  manager()->UpdateRecentSession(Msg("t1", "1", "team1", "carol", 300), 1, true, 1);
  manager()->UpdateRecentSession(Msg("b2", "0", "me", "bob", 400), 1, true, 1);
  Flush();
  expect_as_cached("loaded and updated");
  manager()->UpdateAckSession("0", "bob", 150, nullptr);
  manager()->UpdateAckSession("0", "zed", 70, nullptr);
  Flush();
  expect_as_cached("acknowledged, also an uncached session");
  manager()->ResetRecentSessionUnreadCounts("0", "bob", false, nullptr);
  manager()->ClearRecentSession("carol", "0");
  Flush();
  expect_as_cached("marked read and cleared");
  manager()->QueryAllRecentSessionAsync(nullptr, yub::service::kSessionNoLastMsgType);
  Flush();
  expect_as_cached("list composed from the history");
  manager()->DeleteRecentSession("0", "bob", nullptr);
  manager()->DeleteAllRecentSessionByType("1", nullptr);
  Flush();
  expect_as_cached("deleted");
  manager()->DeleteAllRecentSession(nullptr);
  Flush();
  expect_as_cached("all deleted");
  manager()->UpdateRecentSession(Msg("b3", "0", "me", "bob", 500), 1, true, 1);
  Flush();
  manager()->Init();
  expect_as_cached("emptied by a logout, then loaded again");
}

// A read acknowledgement has the history mark the session's unread messages
// up to its time read, in one write, and leaves later ones and other
// sessions unread.
TEST_F(SessionUnreadList, AcknowledgementMarksTheHistoryReadUpToItsTime) {
  const struct {
    const char* id;
    const char* session;
    int64_t time;
    int32_t status;
    int32_t after;
  } rows[] = {
      {"h1", "bob", 100, 1, 2},  {"h2", "bob", 200, 1, 2},   {"h3", "bob", 300, 1, 1},
      {"h4", "bob", 150, 6, 6},  {"h5", "carol", 100, 1, 1},
  };
  for (const auto& row : rows) {
    yub::service::MsgLog log;
    log.uuid = row.id;
    log.to_type = "0";
    log.to_account = row.session;
    log.from_account = row.status == 1 ? row.session : "me";
    log.msg_time = row.time;
    log.msg_status = row.status;
    ASSERT_TRUE(history_->WriteLog(log)) << row.id;
    if (row.status == 1)
      manager()->UpdateRecentSession(Msg(row.id, "0", "me", row.session, row.time), 1, true, 1);
  }
  Flush();
  manager()->UpdateAckSession("0", "bob", 200, nullptr);
  Flush();
  EXPECT_EQ(1u, CachedUnread("bob"));
  EXPECT_EQ(1u, CachedUnread("carol"));
  for (const auto& row : rows) {
    yub::service::MsgLog stored;
    ASSERT_TRUE(history_->QueryLogByUUID(row.id, stored)) << row.id;
    EXPECT_EQ(row.after, stored.msg_status) << row.id;
  }
}

// The times a session keeps are bounded: past the limit the oldest two become
// one at the later time, so an acknowledgement lowers the count for them only
// once it covers both, never for a message it did not cover.
TEST(UnreadTimes, CountsEachTimeAndStaysWithinItsLimit) {
  const struct {
    const char* name;
    std::vector<int64_t> added;
    int64_t ack;
    uint32_t taken;
    std::vector<std::pair<int64_t, uint32_t>> left;
  } cases[] = {
      {"nothing counted", {}, 100, 0, {}},
      {"equal times count each", {10, 10, 20}, 10, 2, {{20, 1}}},
      {"order of arrival does not matter", {30, 10, 20}, 25, 2, {{30, 1}}},
      {"an ack before every time", {10, 20}, 5, 0, {{10, 1}, {20, 1}}},
      {"past the limit the oldest merge later", {10, 20, 30, 40}, 15, 0, {{20, 2}, {30, 1}, {40, 1}}},
      {"a merged time is taken whole", {10, 20, 30, 40}, 20, 2, {{30, 1}, {40, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    yub::service::UnreadTimes times(3);
    for (int64_t time : c.added)
      times.Add(time);
    EXPECT_LE(times.times(), 3u);
    EXPECT_EQ(c.added.size(), times.messages());
    EXPECT_EQ(c.taken, times.TakeUpTo(c.ack));
    const std::vector<std::pair<int64_t, uint32_t>> left(times.counts().begin(), times.counts().end());
    EXPECT_EQ(c.left, left);
  }
  yub::service::UnreadTimes busy;
  for (int64_t time = 0; time < 3 * static_cast<int64_t>(yub::service::UnreadTimes::kDefaultLimit); ++time)
    busy.Add(time);
  EXPECT_EQ(yub::service::UnreadTimes::kDefaultLimit, busy.times());
  EXPECT_EQ(3 * yub::service::UnreadTimes::kDefaultLimit, busy.messages());
}

}  // namespace
}  // namespace session_test
