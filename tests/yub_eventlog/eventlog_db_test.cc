/*
 * Drives the event store directly, without a server, and checks how events are merged, marked as
 * reported, listed and kept. Each test initialises the library and loads the store, and the
 * clean-up unloads the store before the library goes down. Events go in through AddEvent, and
 * results are read back through the store's own query or by plain SQL under the store's lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <list>
#include <string>
#include <vector>

#include "extension/db/sqlite_statement.h"
#include "extension/file_util/path_util.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/eventlog/eventlog_db.h"
#include "yub_service/db/store_failure.h"

namespace {

using yub::EventLogDB;
using yub::REPORT_EVENT_INFO;

// Two events from here with the same line and account differ only in their time, which is what
// lets the store count them as repeats.
REPORT_EVENT_INFO Event(int64_t timestamp, uint16_t line = 47, const std::string& account = "alice") {
  REPORT_EVENT_INFO event;
  event.uuid = account;
  event.module = "Login";
  event.file = "login_callback.cc";
  event.line = line;
  event.code = 408;
  event.timestamp = timestamp;
  return event;
}

// eventlog.db of an initialised library (core 0 exists, so the store opens).
class EventLogStore : public testing_support::YubInitFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Init());
    ASSERT_TRUE(store()->OnLoad());
  }
  void TearDown() override {
    // A test may have set a callback that captures its own local variables. Those are gone by now,
    // so the callback is removed before anything else runs.
    yub::service::SetStoreFullReporter(nullptr);
    store()->OnUnLoad();
    YubInitFixture::TearDown();
  }
  static EventLogDB* store() { return EventLogDB::GetInstance(); }

  // (timestamp, times, status) of every row, in row order.
  std::vector<std::vector<int64_t>> Rows() {
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    base::db::SQLiteStatement statement;
    // The line is selected as a fourth value, so that rows of the same account can be told apart.
    EXPECT_EQ(0, store()->db().Query(statement, "SELECT timestamp, times, status, line FROM eventlogs ORDER BY eventid"));
    std::vector<std::vector<int64_t>> rows;
    while (statement.NextRow() == 100)
      rows.push_back({statement.GetInt64Field(0), statement.GetInt64Field(1), statement.GetInt64Field(2),
                      statement.GetInt64Field(3)});
    return rows;
  }
};

TEST_F(EventLogStore, RepeatsCountUpUntilReported) {
  // Three equal events end up in one row with times 3 and the latest time, 3000. The dereferenced
  // temporary is an lvalue that lives until the statement ends.
  for (int64_t time : {1000, 2000, 3000})
    ASSERT_TRUE(store()->AddEvent(*std::make_unique<REPORT_EVENT_INFO>(Event(time))));
  EXPECT_EQ(Rows(), (std::vector<std::vector<int64_t>>{{3000, 3, 2, 47}}));

  // Another line or another account is enough for a row of its own.
  ASSERT_TRUE(store()->AddEvent(*std::make_unique<REPORT_EVENT_INFO>(Event(3500, 48))));
  ASSERT_TRUE(store()->AddEvent(*std::make_unique<REPORT_EVENT_INFO>(Event(3600, 47, "bob"))));
  // Marks by time: the rows at 3000 and 3500 get status 1, the one at 3600 keeps status 2.
  ASSERT_TRUE(store()->ResetEvent(3500));
  EXPECT_EQ(Rows(), (std::vector<std::vector<int64_t>>{{3000, 3, 1, 47}, {3500, 1, 1, 48}, {3600, 1, 2, 47}}))
      << "older rows are marked reported too, later ones stay";

  ASSERT_TRUE(store()->AddEvent(*std::make_unique<REPORT_EVENT_INFO>(Event(4000))));
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], (std::vector<int64_t>{4000, 1, 2, 47})) << "a reported event starts a new row";
}

TEST_F(EventLogStore, UnreportedEventsComeNewestFirst) {
  std::list<REPORT_EVENT_INFO> events;
  // With nothing to report the query returns false, so callers can tell this from a filled list.
  EXPECT_FALSE(store()->QueryUnreportedEvents(events));
  EXPECT_TRUE(events.empty());
  int line = 1;
  for (int64_t time : {1000, 3000, 2000})
    ASSERT_TRUE(store()->AddEvent(*std::make_unique<REPORT_EVENT_INFO>(Event(time, static_cast<uint16_t>(line++)))));
  ASSERT_TRUE(store()->QueryUnreportedEvents(events));
  std::vector<int64_t> order;
  for (const auto& event : events)
    order.push_back(event.timestamp);
  EXPECT_EQ(order, (std::vector<int64_t>{3000, 2000, 1000}));
  EXPECT_EQ(events.front().uuid, "alice");
  EXPECT_EQ(events.front().module, "Login");
  EXPECT_EQ(events.front().file, "login_callback.cc");
  EXPECT_EQ(events.front().line, 2);
  EXPECT_EQ(events.front().code, 408);
  EXPECT_EQ(events.front().times, 1);
}

TEST_F(EventLogStore, FileLiesInTheDataFolder) {
  EXPECT_EQ(store()->GetDBPath(), base::extension::GetAppDataPath() + "eventlog.db");
  ASSERT_TRUE(store()->AddEvent(*std::make_unique<REPORT_EVENT_INFO>(Event(1))));
  // Unloading and loading again within one process plays the part of a restart.
  store()->OnUnLoad();
  ASSERT_TRUE(store()->OnLoad());
  EXPECT_EQ(Rows().size(), 1u) << "events stay across runs";
}

TEST_F(EventLogStore, FullDatabaseIsLoggedAndReported) {
  std::atomic<int> reports{0};
  yub::service::SetStoreFullReporter([&reports] { ++reports; });
  {
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    // SQLite does not set this limit below the current size of the file, so 1 means that the
    // database cannot grow any more.
    ASSERT_EQ(0, store()->db().Query("PRAGMA max_page_count = 1"));
  }
  REPORT_EVENT_INFO big = Event(1);
  // Far too long for the space left in the existing pages, so the insert needs new ones and fails.
  big.file = std::string(100000, 'f');
  EXPECT_FALSE(store()->AddEvent(big));
  EXPECT_EQ(reports.load(), 1);
  // The failed insert leaves no partial row behind.
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "Failed to insert event log to databases, uuid = alice"), 1);
}

}  // namespace
