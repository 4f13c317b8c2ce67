/*
 * Exercises the friend store on a real friend.db: table layout, partial saves, search, batch
 * rollback, and full or closed databases, then the helper that runs the same operations on the
 * friend thread. The fixture creates core 0, opens the database before each test and closes it
 * afterwards. Tests reach the store directly through store() or post work through FriendDBHelper.
 * Records are Property bags keyed by number: tag 4 is the account, 8 the alias, 10 the ex text,
 * and a 0 in tag 5 keeps a friend out of the listings.
 */
#include <atomic>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extension/db/sqlite_statement.h"
#include "support/scoped_core_zero.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/friend/friend_db.h"
#include "yub_service/service/friend/friend_db_helper.h"
#include "yub_service/yub_service_core_manager.h"
#include "tests/yub_user/store_thread.h"

namespace {

using base::core::Property;
using yub::service::FriendDB;
using yub::service::FriendDBHelper;

// The account is put in after the given tags, so tag 4 holds accid even if tags contains another
// value for it.
Property Friend(const std::string& accid, std::initializer_list<std::pair<const uint32_t, std::string>> tags = {}) {
  Property record{Property::PropertyMap(tags)};
  record.put_string(4, accid);
  return record;
}

// A friend on both sides, as a sync hands it over.
Property Listed(const std::string& accid, const std::string& alias = "") {
  return Friend(accid, {{2, "alice"}, {5, "1"}, {6, "1"}, {8, alias}});
}

// Returning a set makes comparisons independent of row order. It also hides duplicates, which is
// why the listing tests check the returned count as well.
std::set<std::string> Accids(const std::list<Property>& records) {
  std::set<std::string> accids;
  for (const Property& record : records)
    accids.insert(record.get_string(4));
  return accids;
}

// Core 0 with a fresh user folder and friend.db open in it.
class FriendDb : public ::testing::Test {
 protected:
  // The core comes first because CreateDB in SetUp fails without one, as the end of
  // ClosedStoreFailsAndReopenKeepsTheData shows.
  FriendDb() : core_(std::make_unique<testing_support::ScopedCoreZero>("alice")) {}
  void SetUp() override { ASSERT_TRUE(FriendDBHelper::GetInstance()->CreateDB()); }
  // The database is closed while core_ still exists, since members are destroyed only after
  // TearDown. The reporter is dropped because FullDatabaseIsReported installs one that refers to a
  // local variable of the test.
  void TearDown() override {
    FriendDBHelper::GetInstance()->CloseDB();
    yub::service::SetStoreFullReporter(nullptr);
  }

  static FriendDB* store() { return FriendDB::GetInstance(); }
  // A missing row is recorded as a failure but does not stop the test; the caller then works on
  // with an empty record.
  Property Stored(const std::string& accid) {
    Property record;
    EXPECT_TRUE(store()->GetFriendInfo(accid, record)) << accid;
    return record;
  }
  // Counts flagged and unflagged friends alike. A failed query or a missing result row gives -1,
  // which no expected count can equal; 100 is SQLite's code for a row being ready.
  int RowCount() {
    // The lock is taken before the statement is declared, so the statement is destroyed first,
    // while the lock is still held.
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    base::db::SQLiteStatement count;
    if (store()->db().Query(count, "SELECT COUNT(*) FROM friend_list") != 0 || count.NextRow() != 100)
      return -1;
    return count.GetIntField(0);
  }
  void Exec(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    ASSERT_EQ(0, store()->db().Query(sql.c_str())) << sql;
  }

  // Held by pointer so that a test can destroy the core early and see how the helper behaves
  // without it.
  std::unique_ptr<testing_support::ScopedCoreZero> core_;
};

TEST_F(FriendDb, FileHoldsTheFriendTableTimetagsAndIndex) {
  std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
  base::db::SQLiteStatement columns;
  ASSERT_EQ(0, store()->db().Query(columns, "SELECT name, type, pk FROM pragma_table_info('friend_list')"));
  std::vector<std::string> names;
  // Each column becomes its name, its type and, for the primary key, " key", as in "friend_id TEXT
  // key". Comparing vectors also pins the order of the columns.
  while (columns.NextRow() == 100)
    names.push_back(std::string(columns.GetTextField(0)) + " " + columns.GetTextField(1) +
                    (columns.GetIntField(2) ? " key" : ""));
  const std::vector<std::string> expected = {
      "uid TEXT",      "friend_id TEXT key", "flag INTEGER",        "beflag INTEGER",
      "source INTEGER", "alias TEXT",        "bits INTEGER",        "ex TEXT",
      "create_time INTEGER", "update_time INTEGER", "locallongex TEXT", "localtextex TEXT"};
  EXPECT_EQ(expected, names);
  EXPECT_TRUE(store()->db().DoesTableExist("friend_timetag"));
  EXPECT_TRUE(store()->db().DoesIndexExist("fidindex"));
  EXPECT_EQ(core_->user_directory() + "friend.db", store()->GetDBPath());
}

TEST_F(FriendDb, SaveCreatesFullRowsAndLaterSavesChangeOnlyTheirTags) {
  ASSERT_TRUE(store()->SaveFriendData(Friend("bob")));
  Property record = Stored("bob");
  // Only the account was saved, yet eleven tags come back: columns without a value read as "" for
  // text and "0" for numbers, never as absent tags.
  EXPECT_EQ(11u, record.size()) << "tags 2, 4 to 12 and 10010";
  for (uint32_t text_tag : {2u, 8u, 10u, 10010u})
    EXPECT_EQ("", record.get_string(text_tag)) << text_tag;
  for (uint32_t number_tag : {5u, 6u, 7u, 9u, 11u, 12u})
    EXPECT_EQ("0", record.get_string(number_tag)) << number_tag;

  // Three saves to one account: the first sets uid, flags and alias, the second only ex, the third
  // nothing but the account. All earlier values must survive, so a save may not replace the whole
  // row.
  ASSERT_TRUE(store()->SaveFriendData(Listed("bob", "Bobby")));
  ASSERT_TRUE(store()->SaveFriendData(Friend("bob", {{10, "client ex"}})));
  ASSERT_TRUE(store()->SaveFriendData(Friend("bob")));
  record = Stored("bob");
  EXPECT_EQ("alice", record.get_string(2));
  EXPECT_EQ("Bobby", record.get_string(8));
  EXPECT_EQ("client ex", record.get_string(10));
  EXPECT_EQ(1, record.get_int32(5));
  EXPECT_EQ(1, RowCount());

  // Edge values: 300 reads as 300 - 256 = 44 when taken as a byte. SQLite integers are signed
  // 64-bit, so 18446744073709551615, the largest unsigned value, has to survive the round trip,
  // and -1 has to keep its sign.
  ASSERT_TRUE(store()->SaveFriendData(Friend("big", {{7, "300"}, {9, "18446744073709551615"}, {11, "1700000000001"},
                                                      {12, "1700000000002"}, {5, "-1"}})));
  record = Stored("big");
  EXPECT_EQ(44u, record.get_uint8(7)) << "the low 8 bits";
  EXPECT_EQ(18446744073709551615ull, record.get_uint64(9));
  EXPECT_EQ(1700000000001ull, record.get_uint64(11));
  EXPECT_EQ(1700000000002ull, record.get_uint64(12));
  EXPECT_EQ(-1, record.get_int32(5));
}

TEST_F(FriendDb, UnflaggedFriendsAreKeptButNotListed) {
  ASSERT_TRUE(store()->SaveFriendsData({Listed("bob", "B"), Listed("carl", "C"), Friend("dan", {{5, "0"}, {6, "1"}})}));
  // The update carries only tag 5 = 0, so carl leaves the listing while his alias "C" stays
  // stored. For dan, tag 6 alone is not enough to be listed.
  ASSERT_TRUE(store()->SaveFriendData(Friend("carl", {{5, "0"}})));
  // The stale entry must be gone afterwards: the call replaces the contents of the list instead of
  // appending to it.
  std::list<Property> records = {Friend("stale")};
  EXPECT_EQ(1u, store()->GetFriendInfoList(records));
  EXPECT_EQ((std::set<std::string>{"bob"}), Accids(records));
  EXPECT_EQ(yub::service::kFriendFlagNormal, store()->GetFriendFlagType("bob"));
  EXPECT_EQ(yub::service::kFriendFlagNone, store()->GetFriendFlagType("carl"));
  // An unknown account gets the same answer as an unflagged one, so this call cannot tell the two
  // apart.
  EXPECT_EQ(yub::service::kFriendFlagNone, store()->GetFriendFlagType("nobody"));
  EXPECT_EQ("C", Stored("carl").get_string(8));
  EXPECT_EQ(1, Stored("dan").get_int32(6));

  // A lookup without a hit leaves the caller's record as it was; tag 99 is still its only entry.
  Property untouched;
  untouched.put_string(99, "keep");
  EXPECT_FALSE(store()->GetFriendInfo("nobody", untouched));
  EXPECT_EQ(1u, untouched.size());
}

TEST_F(FriendDb, QuotesAndStatementTextAreStoredLiterally) {
  const std::string server_ex = "{\"server_ex\":\"it's \\\"x\\\"\"}";
  ASSERT_TRUE(store()->SaveFriendData(Friend("o'neil", {{5, "1"}, {8, "O'Neil"}, {10010, server_ex}})));
  // The batch save is given SQL text too, as it is a separate call from the single save above.
  ASSERT_TRUE(store()->SaveFriendsData({Friend("x", {{8, "');DROP TABLE friend_list;--"}})}));
  EXPECT_EQ("O'Neil", Stored("o'neil").get_string(8));
  EXPECT_EQ(server_ex, Stored("o'neil").get_string(10010));
  EXPECT_EQ("');DROP TABLE friend_list;--", Stored("x").get_string(8));
  // The quote in the account must match on delete as well. The one row left is "x", which also
  // shows that the table still exists.
  ASSERT_TRUE(store()->DelFriendData("o'neil"));
  EXPECT_EQ(1, RowCount());
}

TEST_F(FriendDb, KeywordSearchMatchesListedFriendsLiterally) {
  ASSERT_TRUE(store()->SaveFriendsData({Listed("ann01", "Ann"), Listed("joan", "JOAN"), Listed("xanx", "Zed"),
                                        Listed("p1", "100% sure"), Listed("p2", "1000 sure"), Listed("u1", "a_b"),
                                        Listed("u2", "axb"), Listed("b1", "back\\slash"), Listed("q1", "O'Neil"),
                                        Friend("hidden", {{5, "0"}, {8, "Anne"}})}));
  struct Case {
    std::string keyword;
    int32_t type;
    std::set<std::string> found;
  };
  // Letter case does not matter: "an" finds the aliases Ann and JOAN. The account xanx is found by
  // account and by type 0, but not by its alias Zed. The characters %, _ and backslash stand for
  // themselves, so % finds "100% sure" but not "1000 sure", and _ finds "a_b" but not "axb". An
  // empty keyword returns all nine listed friends; "hidden" is left out because its tag 5 is 0.
  const std::vector<Case> cases = {
      {"an", yub::service::kFriendQueryByAlias, {"ann01", "joan"}},
      {"AN", yub::service::kFriendQueryByAccid, {"ann01", "joan", "xanx"}},
      {"an", 0, {"ann01", "joan", "xanx"}},
      {"%", yub::service::kFriendQueryByAlias, {"p1"}},
      {"_", yub::service::kFriendQueryByAlias, {"u1"}},
      {"\\", yub::service::kFriendQueryByAlias, {"b1"}},
      {"'", yub::service::kFriendQueryByAlias, {"q1"}},
      {"", 0, {"ann01", "joan", "xanx", "p1", "p2", "u1", "u2", "b1", "q1"}},
      {"') OR 1=1 --", 0, {}},
  };
  for (const Case& c : cases) {
    std::list<Property> records = {Friend("stale")};
    EXPECT_EQ(c.found.size(), store()->GetFriendInfoListByKeyword(c.keyword, c.type, records)) << c.keyword;
    EXPECT_EQ(c.found, Accids(records)) << c.keyword << " type " << c.type;
  }
}

TEST_F(FriendDb, ListTimetagKeepsOneRowPerName) {
  // The 3 is there to be overwritten: a query that finds nothing returns false and sets the output
  // to 0, unlike GetFriendInfo, which leaves its output alone.
  uint64_t timetag = 3;
  EXPECT_FALSE(store()->QueryFriendListSyncTimetag(yub::service::kFriendListTimetag, timetag));
  EXPECT_EQ(0u, timetag);
  ASSERT_TRUE(store()->SaveFriendListSyncTimetag(yub::service::kFriendListTimetag, 1234));
  ASSERT_TRUE(store()->SaveFriendListSyncTimetag(yub::service::kFriendListTimetag, 5678));
  ASSERT_TRUE(store()->QueryFriendListSyncTimetag(yub::service::kFriendListTimetag, timetag));
  EXPECT_EQ(5678u, timetag);
}

TEST_F(FriendDb, DeletesRemoveOnlyTheNamedAccounts) {
  std::list<Property> records;
  std::list<std::string> gone;
  // Stores 1200 friends and picks the 600 with even numbers for one batch delete, which leaves
  // 600; deleting f1 afterwards leaves 599.
  for (int i = 0; i < 1200; ++i) {
    records.push_back(Listed("f" + std::to_string(i)));
    if (i % 2 == 0)
      gone.push_back("f" + std::to_string(i));
  }
  ASSERT_TRUE(store()->SaveFriendsData(records));
  // Deleting an account that has no row counts as success, here within a batch and below when f1
  // is deleted a second time.
  gone.push_back("never-stored");
  ASSERT_TRUE(store()->DelFriendsData(gone));
  EXPECT_EQ(600, RowCount());
  ASSERT_TRUE(store()->DelFriendData("f1"));
  ASSERT_TRUE(store()->DelFriendData("f1"));
  EXPECT_EQ(599, RowCount());
  Property record;
  EXPECT_FALSE(store()->GetFriendInfo("f0", record));
  EXPECT_TRUE(store()->GetFriendInfo("f3", record));
}

TEST_F(FriendDb, FailedBatchReportsFailureAndStoresNothing) {
  ASSERT_TRUE(store()->SaveFriendData(Listed("kept", "before")));
  // The trigger makes SQLite abort the insert of one particular alias. That record comes last in
  // the batch, so the changes to "kept" and "new" before it must be undone as well: "kept" still
  // reads "before" and the count stays 1.
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON friend_list WHEN NEW.alias = 'boom' BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_FALSE(store()->SaveFriendsData({Listed("kept", "after"), Listed("new"), Listed("bad", "boom")}));
  EXPECT_EQ("before", Stored("kept").get_string(8));
  EXPECT_EQ(1, RowCount());
  EXPECT_FALSE(store()->SaveFriendData(Listed("bad", "boom")));
  // The same idea for deletes: "other" is named ahead of the refused "kept", and both rows must
  // still be there after the failure.
  Exec("CREATE TRIGGER keep BEFORE DELETE ON friend_list WHEN OLD.friend_id = 'kept' BEGIN SELECT RAISE(ABORT, 'no'); END");
  ASSERT_TRUE(store()->SaveFriendData(Listed("other")));
  EXPECT_FALSE(store()->DelFriendsData({"other", "kept"}));
  EXPECT_FALSE(store()->DelFriendData("kept"));
  EXPECT_EQ(2, RowCount()) << "a failed delete batch removes nothing";
}

TEST_F(FriendDb, FullDatabaseIsReported) {
  std::atomic<int> reports{0};
  yub::service::SetStoreFullReporter([&reports] { ++reports; });
  // SQLite does not lower the limit below the current size of the database, so a limit of 1 in
  // effect stops the file from growing while its existing tables stay usable.
  Exec("PRAGMA max_page_count = 1");
  std::list<Property> records;
  for (int i = 0; i < 200; ++i)
    records.push_back(Friend("f" + std::to_string(i), {{10, std::string(500, 'x')}}));
  EXPECT_FALSE(store()->SaveFriendsData(records));
  EXPECT_FALSE(store()->SaveFriendData(Friend("g", {{10, std::string(5000, 'y')}})));
  // One report for each failed call, not for each record: the batch of 200 and the single save
  // make two.
  EXPECT_EQ(2, reports.load());
  EXPECT_EQ(0, RowCount());
}

TEST_F(FriendDb, ClosedStoreFailsAndReopenKeepsTheData) {
  ASSERT_TRUE(store()->SaveFriendData(Listed("bob")));
  FriendDBHelper::GetInstance()->CloseDB();
  // While closed, writes return false and the listing returns 0, so a caller of the listing cannot
  // tell a closed store from an empty one.
  EXPECT_FALSE(store()->SaveFriendData(Listed("carl")));
  EXPECT_FALSE(store()->DelFriendData("bob"));
  EXPECT_FALSE(store()->SaveFriendListSyncTimetag(yub::service::kFriendListTimetag, 1));
  std::list<Property> records;
  EXPECT_EQ(0u, store()->GetFriendInfoList(records));
  ASSERT_TRUE(FriendDBHelper::GetInstance()->CreateDB());
  EXPECT_EQ(1u, store()->GetFriendInfoList(records));
  // Once the core is gone the database can still be closed, but not created again. TearDown then
  // calls CloseDB on a store that is already closed.
  core_.reset();
  FriendDBHelper::GetInstance()->CloseDB();
  EXPECT_FALSE(FriendDBHelper::GetInstance()->CreateDB()) << "no core, no file";
}

TEST_F(FriendDb, HelperRunsWritesOnTheFriendThreadInPostingOrder) {
  // Provides the thread that the helper posts to under the id kThreadFriendIO, so it is set up
  // before the first helper call.
  yub_user_test::StoreThread thread(yub::service::kThreadFriendIO, "friend");
  FriendDBHelper* helper = FriendDBHelper::GetInstance();
  std::vector<std::string> seen;
  // Notes each callback together with where it ran. "@107" is only the label for the friend
  // thread; a callback run anywhere else would fail the final comparison.
  auto on_thread = [&](const std::string& what) { seen.push_back(what + (thread.IsCurrent() ? "@107" : "@elsewhere")); };
  // The text is captured by copy because the parameter is gone once result returns. The rest is
  // captured by reference, so those locals must live until the posted callbacks have run.
  auto result = [&](const std::string& what) { return [&, what](bool ok) { on_thread(what + (ok ? "" : " failed")); }; };

  // An empty batch is refused at once with false and its callback does not run: neither "empty"
  // text appears in the expected list.
  EXPECT_FALSE(helper->SaveFriendsData({}, result("empty saves")));
  EXPECT_FALSE(helper->DelFriendsData({}, result("empty deletes")));
  EXPECT_TRUE(helper->SaveFriendsData({Listed("a"), Listed("b"), Listed("c")}, result("saves")));
  EXPECT_TRUE(helper->DelFriendsData({"a"}, result("deletes")));
  EXPECT_TRUE(helper->SaveFriendData(Friend("b", {{8, "Bee"}}), result("save")));
  // A null callback is accepted and the delete still happens; the listing at the end finds only b.
  EXPECT_TRUE(helper->DelFriendData("c", nullptr));
  EXPECT_TRUE(helper->SaveFriendListSyncTimetag(yub::service::kFriendListTimetag, 42, result("timetag")));
  EXPECT_TRUE(helper->GetFriendFlagType("b", [&](yub::service::FriendFlag flag) {
    on_thread("flag " + std::to_string(flag));
  }));
  EXPECT_TRUE(helper->GetFriendInfo("b", [&](bool found, const Property& record) {
    on_thread(found ? "alias " + record.get_string(8) : "x");
  }));
  EXPECT_TRUE(helper->GetFriendInfo("a", [&](bool found, const Property& record) {
    on_thread(!found && record.empty() ? "a gone" : "x");
  }));
  EXPECT_TRUE(helper->GetFriendInfoList([&](uint32_t count, const std::list<Property>& records) {
    on_thread("list " + std::to_string(count) + " " + *Accids(records).begin());
  }));
  // Lets the posted work finish, so that seen is complete before this thread reads it.
  thread.Flush();
  const std::vector<std::string> expected = {"saves@107", "deletes@107", "save@107", "timetag@107", "flag 1@107",
                                             "alias Bee@107", "a gone@107", "list 1 b@107"};
  EXPECT_EQ(expected, seen);
  uint64_t timetag = 0;
  EXPECT_TRUE(store()->QueryFriendListSyncTimetag(yub::service::kFriendListTimetag, timetag));
  EXPECT_EQ(42u, timetag);
}

}  // namespace
