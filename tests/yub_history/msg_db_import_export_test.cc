/*
 * Imports a second message database into the store and exports the store to a file, judging both
 * by what is on disk afterwards. An import is checked by its boolean, its result code and, where a
 * callback is passed, its progress calls. Row counts are read through a separate connection, which
 * sees only committed data. Where success is expected, the code starts as a failure value, so a
 * 200 must have been written by the import.
 */
#include "tests/yub_history/msg_db_fixture.h"

#include <fstream>

#include "extension/db/sqlite_auto_transaction.h"
#include "extension/db/sqlite_statement.h"
#include "yub_service/service/msglog/msglog_row.h"

namespace msg_db_test {
namespace {

using yub::service::MsgLog;
using MsgDbImportExport = MsgDbTest;

// A message database of another installation with `count` rows s0, s1, ...;
// every tenth row is marked deleted.
void MakeSource(const std::string& path, int count) {
  base::db::SQLiteDB db;
  ASSERT_TRUE(db.Open(path.c_str(), std::string(), 2 | 4 | 65536));
  ASSERT_EQ(0, db.Query(yub::service::kMsglogCreateTable));
  {
    // One transaction for the whole loop spares SQLite a commit per row; without the Commit below,
    // the rows would not be kept.
    base::db::SQLiteAutoTransaction transaction(&db);
    base::db::SQLiteStatement insert;
    ASSERT_EQ(0, db.Query(insert, yub::service::kMsglogInsertOrIgnore));
    for (int i = 0; i < count; ++i) {
      MsgLog log = Row("s" + std::to_string(i), "peer", "0", 1000 + i, i % 10 == 9 ? 3 : 2);
      log.msg_body = "remote";
      yub::service::BindMsglogColumns(insert, 1, log);
      ASSERT_EQ(101, insert.NextRow());
      // The same prepared insert serves each row, and SQLite takes new bindings only once the
      // statement has been reset.
      insert.Rewind();
    }
    insert.Finalize();
    ASSERT_TRUE(transaction.Commit());
  }
  ASSERT_TRUE(db.Close());
}

// A local row wins over an imported one with the same uuid, and rows marked deleted are dropped on
// both sides. The source shows 25000 - 2500 = 22500 rows, one of them s5, whose place the local s5
// keeps; deleted-here goes, so the total is 22500.
TEST_F(MsgDbImportExport, MergesPagesKeepsLocalRowsAndReportsProgress) {
  const std::string source = core_.data_directory() + "/source.db";
  MakeSource(source, 25000);
  MsgLog local = Row("s5", "peer", "0", 1, 2);
  local.msg_body = "local";
  ASSERT_TRUE(store()->WriteLog(local));
  MsgLog gone = Row("deleted-here", "peer", "0", 2, 3);
  ASSERT_TRUE(store()->WriteLog(gone));

  std::vector<std::pair<uint64_t, uint64_t>> progress;
  yub::service::ImportDBResCode code = yub::service::kImportDBResPageFailed;
  EXPECT_TRUE(store()->ImportDB(
      source,
      [&](base::core::IAsynCallbackParam* param) {
        auto* p = dynamic_cast<yub::service::ImportDBProgressCallbackParam*>(param);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(200, p->res_code);
        progress.emplace_back(p->imported_count, p->total_count);
      },
      code, true));
  EXPECT_EQ(200, code);
  ASSERT_EQ(25u, progress.size());
  // Progress counts the source's rows marked deleted too, so it ends at 25000 although fewer rows
  // are stored. Each call adds one page of 1000.
  for (size_t i = 0; i < progress.size(); ++i)
    EXPECT_EQ((std::pair<uint64_t, uint64_t>(1000 * (i + 1), 25000)), progress[i]);

  auto db = OpenFile(db_path());
  EXPECT_EQ("22500", Scalar(*db, "SELECT count(*) FROM msglog"));  // s5 is the local row
  EXPECT_EQ("local", Scalar(*db, "SELECT msg_body FROM msglog WHERE uuid='s5'"));
  EXPECT_EQ("0", Scalar(*db, "SELECT count(*) FROM msglog WHERE msg_status=3"));
  EXPECT_EQ("0", Scalar(*db, "SELECT count(*) FROM pragma_database_list WHERE name='import_db'"));
}

// A source whose table order is not its time order, with runs of equal times
// and row ids left free by rows removed from it: every shown row arrives once,
// in the source's table order, across every page boundary.
TEST_F(MsgDbImportExport, ImportIsCompleteInTableOrderWithEqualTimesAndGaps) {
  const std::string source = core_.data_directory() + "/source.db";
  constexpr int kRows = 12345;
  {
    base::db::SQLiteDB db;
    ASSERT_TRUE(db.Open(source.c_str(), std::string(), 2 | 4 | 65536));
    ASSERT_EQ(0, db.Query(yub::service::kMsglogCreateTable));
    base::db::SQLiteAutoTransaction transaction(&db);
    base::db::SQLiteStatement insert;
    ASSERT_EQ(0, db.Query(insert, yub::service::kMsglogInsertOrIgnore));
    for (int i = 0; i < kRows; ++i) {
      // Times fall as serials grow: rows 0 to 999 alternate between 9000 and 9001, rows 1000 to
      // 1999 between 8990 and 8991. Paging by time would visit the rows in another order.
      MsgLog log = Row("q" + std::to_string(i), "peer" + std::to_string(i % 5), "0", 9000 - (i / 1000) * 10 + i % 2,
                       i % 10 == 9 ? 3 : 2);
      yub::service::BindMsglogColumns(insert, 1, log);
      ASSERT_EQ(101, insert.NextRow());
      insert.Rewind();
    }
    insert.Finalize();
    // Row i has serial i + 1, so this removes q96, q193 and so on, 127 rows in all.
    ASSERT_EQ(0, db.Query("DELETE FROM msglog WHERE serial % 97 = 0"));
    ASSERT_TRUE(transaction.Commit());
    ASSERT_TRUE(db.Close());
  }
  std::vector<std::string> expected;  // the source's shown rows in table order
  for (int i = 0; i < kRows; ++i) {
    if ((i + 1) % 97 != 0 && i % 10 != 9)
      expected.push_back("q" + std::to_string(i));
  }
  // Removed rows do not count, rows marked deleted do: 12345 - 127 = 12218. That makes 13 progress
  // calls, the last for a page of 218.
  const uint64_t total = kRows - kRows / 97;
  const std::string cache_size = Scalar(store()->db(), "PRAGMA main.cache_size");
  std::vector<uint64_t> imported;
  yub::service::ImportDBResCode code = yub::service::kImportDBResPageFailed;
  ASSERT_TRUE(store()->ImportDB(
      source,
      [&](base::core::IAsynCallbackParam* param) {
        auto* p = dynamic_cast<yub::service::ImportDBProgressCallbackParam*>(param);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(total, p->total_count);
        imported.push_back(p->imported_count);
      },
      code, false));
  EXPECT_EQ(200, code);
  ASSERT_EQ((total + 999) / 1000, imported.size());
  EXPECT_EQ(total, imported.back());
  EXPECT_EQ(cache_size, Scalar(store()->db(), "PRAGMA main.cache_size")) << "the store's own cache size is back";

  auto db = OpenFile(db_path());
  base::db::SQLiteStatement rows;
  // The store was empty before, so its serials show the order in which the import wrote the rows.
  ASSERT_EQ(0, db->Query(rows, "SELECT uuid FROM msglog ORDER BY serial"));
  std::vector<std::string> got;
  while (rows.NextRow() == 100)
    got.push_back(rows.GetTextField(0));
  EXPECT_EQ(expected, got);
}

// A text file and a path without a file both give 10600. An empty path is refused as well, but the
// code then reads 200, so a caller has to go by the boolean.
TEST_F(MsgDbImportExport, RefusesFilesThatAreNotMessageDatabases) {
  const std::string text = core_.data_directory() + "/notes.txt";
  // The temporary stream dies at the end of this statement, which flushes and closes the file
  // before the import opens it.
  std::ofstream(text) << "this is not a database, just some text that is long enough to look like a header";
  for (const std::string& path : {text, core_.data_directory() + "/missing.db"}) {
    yub::service::ImportDBResCode code = yub::service::kImportDBResOk;
    EXPECT_FALSE(store()->ImportDB(path, nullptr, code, true)) << path;
    EXPECT_EQ(10600, code) << path;
  }
  yub::service::ImportDBResCode code = yub::service::kImportDBResOk;
  EXPECT_FALSE(store()->ImportDB("", nullptr, code, true));
  EXPECT_EQ(200, code);
}

TEST_F(MsgDbImportExport, FailedCommitReportsFailureAndLosesNothing) {
  const std::string source = core_.data_directory() + "/source.db";
  MakeSource(source, 300);
  MsgLog local = Row("mine", "peer", "0", 1, 2);
  ASSERT_TRUE(store()->WriteLog(local));
  MsgLog hidden = Row("hidden", "peer", "0", 2, 3);
  ASSERT_TRUE(store()->WriteLog(hidden));

  // A reader that holds its read lock: the import's commit cannot take the
  // file, as when another process reads it at that moment.
  auto reader = OpenFile(db_path());
  // BEGIN alone takes no lock in SQLite; the count on the next line takes the read lock, and the
  // open transaction holds it until END.
  ASSERT_EQ(0, reader->Query("BEGIN"));
  EXPECT_EQ("2", Scalar(*reader, "SELECT count(*) FROM msglog"));

  int progress_calls = 0;
  yub::service::ImportDBResCode code = yub::service::kImportDBResOk;
  EXPECT_FALSE(store()->ImportDB(
      source, [&](base::core::IAsynCallbackParam*) { ++progress_calls; }, code, true));
  EXPECT_EQ(10601, code);
  // The 300 rows fit in one page, and a page that was not committed is not reported.
  EXPECT_EQ(0, progress_calls);
  ASSERT_EQ(0, reader->Query("END"));

  EXPECT_EQ("2", Scalar(*reader, "SELECT count(*) FROM msglog"));
  MsgLog back;
  EXPECT_TRUE(store()->QueryLogByUUID("hidden", back));

  code = yub::service::kImportDBResPageFailed;
  EXPECT_TRUE(store()->ImportDB(source, nullptr, code, true));
  EXPECT_EQ(200, code);
  // Of the 300 rows 30 are marked deleted. The other 270 arrive, mine stays and hidden goes, which
  // makes 271.
  EXPECT_EQ("271", Scalar(*reader, "SELECT count(*) FROM msglog"));
}

// The copy must open as a database of its own and hold the stored row. A target in a folder that
// does not exist makes ExportDB answer false.
TEST_F(MsgDbImportExport, ExportCopiesTheFile) {
  MsgLog log = Row("e", "peer", "0", 1, 2);
  ASSERT_TRUE(store()->WriteLog(log));
  const std::string copy = core_.data_directory() + "/copy.db";
  EXPECT_TRUE(store()->ExportDB(copy));
  auto db = OpenFile(copy);
  EXPECT_EQ("1", Scalar(*db, "SELECT count(*) FROM msglog"));
  EXPECT_FALSE(store()->ExportDB(core_.data_directory() + "/no/such/folder/copy.db"));
}

}  // namespace
}  // namespace msg_db_test
