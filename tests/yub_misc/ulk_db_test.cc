// The upload log `ulk.db` in a temp folder (real SQLite), and its front on
// the universal I/O thread.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_lib/http/ulklog_manager.h"
#include "yub_service/service/ulklog/ulklog_service.h"

namespace misc_test {
namespace {

using yub::service::UlkLog;
using yub::service::UlklogService;

// Builds a record with every text field the tests compare filled in. The ulk_info text holds the
// word "secret", which the token test looks for, and the account marks which of several writes to
// one uuid is the stored one.
UlkLog Row(const std::string& uuid, const std::string& account = "me") {
  UlkLog row;
  row.uuid = uuid;
  row.type = 1;
  row.status = yub::service::kUlkLogStatusUploading;
  row.time = 1700000000000;
  row.account = account;
  row.ulk_info = R"({"ulk_bucket":"b","ulk_object":"o","ulk_header_token":"secret","ulk_context":"c"})";
  row.json_exten = R"({"upload_url":"u","upload_file_path":"/f"})";
  return row;
}

// googletest builds a new fixture for each test, and each registers a new service with its own
// core, so row counts start from zero.
class UlkDb : public ::testing::Test {
 protected:
  UlkDb() {
    service_ = new UlklogService;
    EXPECT_TRUE(core_.core()->RegisterService(service_));
  }

  UlkLog Stored(const std::string& uuid) {
    UlkLog row;
    // Neither Row's type 1 nor the default 1000, so a type the query failed to fill in would show
    // up as -1.
    row.type = -1;
    EXPECT_TRUE(service_->QueryLogByUUID(uuid, row)) << uuid;
    return row;
  }

  testing_support::ScopedCoreZero core_{"me"};
  UlklogService* service_ = nullptr;  // owned by core 0
};

TEST_F(UlkDb, FileIsTheOwnersOnly) {
  struct stat info {};
  ASSERT_EQ(stat((core_.user_directory() + "ulk.db").c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode. 0600 is read and write for the owner, nothing
  // for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(UlkDb, WriteQueryAndUpdate) {
  UlkLog first = Row("a");
  ASSERT_TRUE(service_->WriteLog(first));
  // Same uuid, other account: reading the account back tells which of the two writes is stored.
  UlkLog again = Row("a", "other");
  EXPECT_FALSE(service_->WriteLog(again));  // never replaced
  EXPECT_EQ(Stored("a").account, "me");

  // A miss must leave the caller's record as it was; the marked account would show an overwrite.
  UlkLog untouched;
  untouched.account = "kept";
  EXPECT_FALSE(service_->QueryLogByUUID("missing", untouched));
  EXPECT_EQ(untouched.account, "kept");

  // With just the uuid set, the defaults must survive the round trip. Stored() presets -1, so the
  // 1000 read below comes from the row.
  UlkLog blank;
  blank.uuid = "blank";
  ASSERT_TRUE(service_->WriteLog(blank));
  const UlkLog read = Stored("blank");
  EXPECT_EQ(read.type, 1000);
  EXPECT_EQ(read.ulk_info, "");

  // The record's own uuid names the row; the argument only names it in the log.
  UlkLog rewritten = Row("a", "rewritten");
  EXPECT_TRUE(service_->UpdateLog("not-a", rewritten));
  EXPECT_EQ(Stored("a").account, "rewritten");

  // Setting the status of an unknown uuid still returns true, so true is no proof that a row
  // exists.
  EXPECT_TRUE(service_->SetUlklogStatus("missing", yub::service::kUlkLogStatusFailed));
  EXPECT_TRUE(service_->SetUlklogUlkInfo("a", "{\"ulk_context\":\"d\"}"));
  EXPECT_TRUE(service_->SetUlklogJsonExten("a", "j"));
  // The apostrophe ends a string literal in SQL, so it must reach the column as data.
  EXPECT_TRUE(service_->SetUlklogLocalExten("a", "it's"));
  // One read after all three setters also shows that none of them undid another's column.
  const UlkLog updated = Stored("a");
  EXPECT_EQ(updated.ulk_info, "{\"ulk_context\":\"d\"}");
  EXPECT_EQ(updated.json_exten, "j");
  EXPECT_EQ(updated.local_ext, "it's");
}

TEST_F(UlkDb, TheTokenLeavesWithACompletedUpload) {
  const struct {
    yub::service::UlkLogStatus status;
    bool token_kept;
  } cases[] = {
      {yub::service::kUlkLogStatusFailed, true},
      {yub::service::kUlkLogStatusStopped, true},
      {yub::service::kUlkLogStatusCompleted, false},
  };
  for (const auto& c : cases) {
    // A uuid per status gives each case its own row, as a second write to the same uuid would be
    // refused. Stopped, which is 4, uses "s4".
    UlkLog row = Row("s" + std::to_string(c.status));
    ASSERT_TRUE(service_->WriteLog(row));
    ASSERT_TRUE(service_->SetUlklogStatus(row.uuid, c.status));
    const UlkLog stored = Stored(row.uuid);
    EXPECT_EQ(stored.status, c.status);
    // Comparing the search result with the flag checks both directions: the token must be gone
    // after completion and still there after a failure or stop.
    EXPECT_EQ(stored.ulk_info.find("secret") != std::string::npos, c.token_kept) << c.status;
  }
}

TEST_F(UlkDb, BatchesAndLists) {
  UlkLog existing = Row("x", "first");
  ASSERT_TRUE(service_->WriteLog(existing));
  // Unlike WriteLog, a batch holding a known uuid still succeeds: "x" keeps its first account
  // while "y" and "z" are added.
  ASSERT_TRUE(service_->WriteLogs({Row("x", "second"), Row("y", "o'brien"), Row("z")}));
  EXPECT_EQ(Stored("x").account, "first");
  EXPECT_EQ(Stored("y").account, "o'brien");
  EXPECT_TRUE(service_->WriteLogs({}));

  // The list starts with a leftover row to show that a query for no uuids empties it instead of
  // leaving old results.
  std::list<UlkLog> rows = {Row("stale")};
  EXPECT_EQ(service_->QueryLogs({}, rows), 0);
  EXPECT_TRUE(rows.empty());
  // The last uuid would match every row if it were pasted into the statement as text. Bound as
  // data it matches none, leaving "x" and "z".
  EXPECT_EQ(service_->QueryLogs({"x", "z", "nowhere", "') OR 1=1 --"}, rows), 2);
  std::set<std::string> many;
  for (int i = 0; i < 450; ++i)
    many.insert("m" + std::to_string(i));
  std::list<UlkLog> batch;
  for (const std::string& uuid : many)
    batch.push_back(Row(uuid));
  ASSERT_TRUE(service_->WriteLogs(batch));
  EXPECT_EQ(service_->QueryLogs(many, rows), 450);

  uint64_t count = 0;
  service_->DoQueryLogCount(count);
  // The 450 rows of the batch plus "x", "y" and "z".
  EXPECT_EQ(count, 453u);
  EXPECT_TRUE(service_->ClearUlkLog());
  service_->DoQueryLogCount(count);
  EXPECT_EQ(count, 0u);
}

TEST_F(UlkDb, AClearThatFailsSaysSoAndKeepsTheRows) {
  ASSERT_TRUE(service_->WriteLogs({Row("kept")}));
  // With query_only on, SQLite refuses changes on this connection, so the clear has to fail while
  // the table stays intact.
  ASSERT_EQ(service_->db().Query("PRAGMA query_only = 1"), 0);
  EXPECT_FALSE(service_->ClearUlkLog());
  ASSERT_EQ(service_->db().Query("PRAGMA query_only = 0"), 0);
  uint64_t count = 0;
  service_->DoQueryLogCount(count);
  EXPECT_EQ(count, 1u);
}

TEST_F(UlkDb, FailedBatchReportsFailureAndStoresNothing) {
  // A full file: the batch fails part-way and is rolled back whole.
  ASSERT_EQ(service_->db().Query("PRAGMA max_page_count = 1"), 0);
  // SQLite does not lower the page limit below the file's current size, so the existing tables
  // stay usable but the file cannot grow. Fifty rows of 4000 characters need about 200,000 bytes.
  std::list<UlkLog> big;
  for (int i = 0; i < 50; ++i) {
    UlkLog row = Row("big" + std::to_string(i));
    row.json_exten.assign(4000, 'j');
    big.push_back(row);
  }
  EXPECT_FALSE(service_->WriteLogs(big));
  std::list<UlkLog> rows;
  // These two lead the batch and would be the first rows written, so finding neither shows the
  // rollback.
  EXPECT_EQ(service_->QueryLogs({"big0", "big1"}, rows), 0);
}

TEST_F(UlkDb, ManagerAnswersOnTheUniversalThread) {
  testing_support::NumberedThread io(yub::service::kThreadUniversalIO, "universal io");
  std::mutex lock;
  std::condition_variable changed;
  std::list<std::string> answers;
  // Runs inside the manager's callbacks, on another thread than the test's wait, hence the lock
  // around the shared list.
  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> hold(lock);
    answers.push_back(what);
    changed.notify_all();
  };
  yub::UlklogManager* manager = yub::UlklogManager::GetInstance();
  manager->WriteLogAsync(Row("q"), [&](int code, const std::unique_ptr<std::string>& uuid) {
    note("write " + std::to_string(code) + " " + *uuid);
  });
  // Without a callback this adds no answer; the query after it shows the effect by reading status
  // 4.
  manager->SetUlklogStatusAsync("q", yub::service::kUlkLogStatusStopped, nullptr);
  manager->QueryLogByUUIDAsync("q", [&](int code, const std::unique_ptr<std::string>&,
                                        const std::unique_ptr<UlkLog>& row) {
    note("query " + std::to_string(code) + " " + std::to_string(row->status));
  });
  // A miss gives code 0 but still passes a record, with the default type 1000, so the callback can
  // read it.
  manager->QueryLogByUUIDAsync("none", [&](int code, const std::unique_ptr<std::string>&,
                                           const std::unique_ptr<UlkLog>& row) {
    note("query " + std::to_string(code) + " " + std::to_string(row->type));
  });
  // No uuid is set, and the write is answered with code 0 instead of 200.
  UlkLog nameless;
  manager->WriteLogAsync(nameless, [&](int code, const std::unique_ptr<std::string>&) {
    note("nameless " + std::to_string(code));
  });
  manager->QueryLogsAsync({"q", "none", "other"}, [&](int code, const std::unique_ptr<std::list<UlkLog>>& rows) {
    note("list " + std::to_string(code) + " " + std::to_string(rows->size()));
  });
  std::unique_lock<std::mutex> hold(lock);
  // Six calls were made, but the status change has no callback, so five answers are due. The
  // predicate also counts those that came before the wait began.
  ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(10), [&] { return answers.size() == 5; }));
  // The list is compared in order, so the calls must also be answered in the order they were made.
  EXPECT_EQ(answers, (std::list<std::string>{"write 200 q", "query 200 4", "query 0 1000", "nameless 0",
                                             "list 200 1"}));
}

}  // namespace
}  // namespace misc_test
