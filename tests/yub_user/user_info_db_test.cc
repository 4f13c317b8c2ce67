/*
 * Exercises the local card store on a real SQLite file, first directly and, in the last two tests,
 * through the helper that runs the same operations on a numbered store thread. Cards are bags of
 * numbered tags with text values, and tag 1 holds the account that names the row. Store and helper
 * are singletons that work on the file of the current core 0, so a core must exist before the file
 * is opened, and the file is closed before that core goes. Tests that switch accounts repeat this
 * order by hand.
 */
#include <atomic>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/synchronization/waitable_event.h"
#include "extension/db/sqlite_statement.h"
#include "support/scoped_core_zero.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/user/uinfo_db_helper.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/yub_service_core_manager.h"
#include "tests/yub_user/store_thread.h"

namespace {

using base::core::Property;
using yub::service::UInfoDB;
using yub::service::UInfoDBHelper;

// The account is put in last, so it wins over a tag 1 in the list: Card("a", {{3, "Ann"}}) gives
// {1: "a", 3: "Ann"}.
Property Card(const std::string& accid, std::initializer_list<std::pair<const uint32_t, std::string>> tags = {}) {
  Property card{Property::PropertyMap(tags)};
  card.put_string(1, accid);
  return card;
}

// A set hides duplicates and order, so the tests compare the count the query returned as well.
std::set<std::string> Accids(const std::list<Property>& cards) {
  std::set<std::string> accids;
  for (const Property& card : cards)
    accids.insert(card.get_string(1));
  return accids;
}

// Core 0 with a fresh user folder and user_info.db open in it.
class UserInfoDb : public ::testing::Test {
 protected:
  // The core is made before SetUp runs because CreateDB fails without one.
  UserInfoDb() : core_(std::make_unique<testing_support::ScopedCoreZero>("alice")) {}
  void SetUp() override { ASSERT_TRUE(UInfoDBHelper::GetInstance()->CreateDB()); }
  void TearDown() override {
    UInfoDBHelper::GetInstance()->CloseDB();
    // The reporter and the retry delay are not fixture members and would outlast the test. The
    // full-database test's reporter also refers to a local variable of that test, so it must not
    // stay registered.
    yub::service::SetStoreFullReporter(nullptr);
    UInfoDBHelper::SetOpenRetryDelayForTesting(-1);
  }

  static UInfoDB* store() { return UInfoDB::GetInstance(); }
  // A missing row is recorded as a failure, yet the test goes on with an empty card, since ASSERT
  // cannot be used in a function that returns a value.
  Property Stored(const std::string& accid) {
    Property card;
    EXPECT_TRUE(store()->QueryUserInfo(accid, card)) << accid;
    return card;
  }
  // A closed store gives 0 as well, so 0 alone does not prove that the file is empty.
  int RowCount() {
    std::list<Property> cards;
    return static_cast<int>(store()->QueryAllUserInfo(cards));
  }
  // Runs a statement of the test's own on the store's connection.
  void Exec(const std::string& sql) {
    // The mutex is recursive, so a store method that takes it again on this thread does not
    // deadlock.
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    ASSERT_EQ(0, store()->db().Query(sql.c_str())) << sql;
  }

  std::unique_ptr<testing_support::ScopedCoreZero> core_;
};

TEST_F(UserInfoDb, FileHoldsTheCardTableTimetagsAndIndex) {
  std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
  // Declared after the lock, so the statement is destroyed before the lock is released.
  base::db::SQLiteStatement columns;
  ASSERT_EQ(0, store()->db().Query(columns, "SELECT name, type FROM pragma_table_info('uinfo')"));
  std::vector<std::string> names;
  // Any result other than 100 ends the loop, an error included; a list cut short then fails the
  // comparison.
  while (columns.NextRow() == 100)
    names.push_back(std::string(columns.GetTextField(0)) + " " + columns.GetTextField(1));
  const std::vector<std::string> expected = {
      "accid TEXT",        "uid INTEGER",         "appid INTEGER",     "name TEXT",           "icon TEXT",
      "sign TEXT",         "gender INTEGER",      "email TEXT",        "birth TEXT",          "mobile TEXT",
      "ex TEXT",           "createtime INTEGER",  "updatetime INTEGER", "locallongex INTEGER", "localtextex TEXT",
      "locallongex1 INTEGER", "localtextex1 TEXT", "locallongex2 INTEGER", "localtextex2 TEXT"};
  EXPECT_EQ(expected, names);
  EXPECT_TRUE(store()->db().DoesTableExist("uinfo_timetag"));
  EXPECT_TRUE(store()->db().DoesIndexExist("accidindex"));
  EXPECT_TRUE(store()->db().DoesTableExist("version"));
  EXPECT_TRUE(store()->db().DoesTableExist("runtime_data"));
  EXPECT_EQ(core_->user_directory() + "user_info.db", store()->GetDBPath());
}

TEST_F(UserInfoDb, SaveCreatesFullRowsAndLaterSavesChangeOnlyTheirTags) {
  ASSERT_TRUE(store()->SaveUInfo(Card("a", {{3, "Ann"}})));
  Property card = Stored("a");
  // The table has 19 columns and the last four are the reserve ones, which leaves 15: the account,
  // the name, the seven text tags and the six number tags checked below.
  EXPECT_EQ(15u, card.size()) << "every tag but the reserve columns";
  EXPECT_EQ("Ann", card.get_string(3));
  for (uint32_t text_tag : {4u, 5u, 7u, 8u, 9u, 10u, 1001u})
    EXPECT_EQ("", card.get_string(text_tag)) << text_tag;
  for (uint32_t number_tag : {2u, 6u, 11u, 12u, 13u, 1000u})
    EXPECT_EQ("0", card.get_string(number_tag)) << number_tag;

  // This card carries no name. A save that replaced the whole row would reset "Ann" to an empty
  // text.
  ASSERT_TRUE(store()->SaveUInfo(Card("a", {{4, "http://icon/a.png"}})));
  card = Stored("a");
  EXPECT_EQ("Ann", card.get_string(3));
  EXPECT_EQ("http://icon/a.png", card.get_string(4));

  // A tag present with an empty value clears its column.
  ASSERT_TRUE(store()->SaveUInfo(Card("a", {{3, ""}})));
  EXPECT_EQ("", Stored("a").get_string(3));

  // A card of the account alone creates the row once and changes nothing.
  ASSERT_TRUE(store()->SaveUInfo(Card("b")));
  ASSERT_TRUE(store()->SaveUInfo(Card("b")));
  ASSERT_TRUE(store()->SaveUInfo(Card("a")));
  EXPECT_EQ(2, RowCount());
  EXPECT_EQ("http://icon/a.png", Stored("a").get_string(4));
}

TEST_F(UserInfoDb, NumbersKeepTheirFullRange) {
  // The first value is beyond SQLite's signed 64-bit integers, and 9007199254740993 is 2^53 + 1,
  // which a double rounds to 9007199254740992. A conversion through floating point on either the
  // write or the read would therefore show up here.
  ASSERT_TRUE(store()->SaveUInfo(Card("n", {{2, "18446744073709551615"},
                                            {6, "4294967295"},
                                            {11, "9007199254740993"},
                                            {12, "1700000000123"},
                                            {13, "1700000000456"},
                                            {1000, "42"}})));
  const Property card = Stored("n");
  EXPECT_EQ(18446744073709551615ull, card.get_uint64(2));
  EXPECT_EQ(4294967295u, card.get_uint32(6));
  EXPECT_EQ(9007199254740993ull, card.get_uint64(11));
  EXPECT_EQ(1700000000123ull, card.get_uint64(12));
  EXPECT_EQ(1700000000456ull, card.get_uint64(13));
  EXPECT_EQ(42u, card.get_uint64(1000));
}

TEST_F(UserInfoDb, QuotesAndStatementTextAreStoredLiterallyByEverySavePath) {
  // The last text needs its explicit length of 8: built from the bare literal, the string would
  // end at the zero byte after "nul". It also fails if a save or a read treats the value as
  // zero-terminated.
  const std::vector<std::string> hostile = {"O'Neil", "');DROP TABLE uinfo;--", "a\"b\\c", "100%_", std::string("nul\0byte", 8)};
  int n = 0;
  for (const std::string& text : hostile) {
    const std::string one = "one" + std::to_string(n), many = "many" + std::to_string(n), upd = "upd" + std::to_string(n);
    ++n;
    ASSERT_TRUE(store()->SaveUInfo(Card(one, {{3, text}, {10, text}})));
    ASSERT_TRUE(store()->SaveUInfos({Card(many, {{3, text}})}));
    // The row has to exist first, because an update does not create it.
    ASSERT_TRUE(store()->SaveUInfo(Card(upd)));
    ASSERT_TRUE(store()->UpdateUInfo(upd, Card(upd, {{5, text}})));
    EXPECT_EQ(text, Stored(one).get_string(3));
    EXPECT_EQ(text, Stored(one).get_string(10));
    EXPECT_EQ(text, Stored(many).get_string(3));
    EXPECT_EQ(text, Stored(upd).get_string(5));
  }
  // Account ids with quotes are keys like any other.
  ASSERT_TRUE(store()->SaveUInfo(Card("it's", {{3, "q"}})));
  EXPECT_EQ("q", Stored("it's").get_string(3));
  // Five texts with three rows each, plus "it's", make 16. The count also shows that the DROP
  // TABLE text was not run as a statement.
  EXPECT_EQ(static_cast<int>(hostile.size()) * 3 + 1, RowCount());
}

TEST_F(UserInfoDb, UpdateChangesOnlyTheCarriedColumnsOfAnExistingRow) {
  ASSERT_TRUE(store()->SaveUInfo(Card("a", {{3, "Ann"}, {5, "hi"}})));
  // A card with the account alone names a row but no column to set, and that counts as a failure,
  // unlike the same card given to SaveUInfo.
  EXPECT_FALSE(store()->UpdateUInfo("a", Card("a"))) << "nothing to change";
  ASSERT_TRUE(store()->UpdateUInfo("a", Card("a", {{5, "bye"}, {13, "77"}})));
  Property card = Stored("a");
  EXPECT_EQ("Ann", card.get_string(3));
  EXPECT_EQ("bye", card.get_string(5));
  EXPECT_EQ(77u, card.get_uint64(13));
  // An update never creates a row; the card's own account names the row.
  ASSERT_TRUE(store()->UpdateUInfo("ghost", Card("ghost", {{3, "G"}})));
  Property none;
  EXPECT_FALSE(store()->QueryUserInfo("ghost", none));
  EXPECT_EQ(1, RowCount());
}

// The send road asks for one card per message; whatever it is answered from,
// a card asked again after any write or reopen is the stored one.
TEST_F(UserInfoDb, RepeatedCardQuerySeesEveryWriteAndReopen) {
  Property card;
  // Asked twice, so that a remembered miss, if the store keeps one, would hide the row saved next.
  EXPECT_FALSE(store()->QueryUserInfo("a", card));
  EXPECT_FALSE(store()->QueryUserInfo("a", card));
  ASSERT_TRUE(store()->SaveUInfo(Card("a", {{13, "1"}})));
  EXPECT_EQ(1u, Stored("a").get_uint64(13));
  EXPECT_EQ(1u, Stored("a").get_uint64(13));
  ASSERT_TRUE(store()->UpdateUInfo("a", Card("a", {{13, "2"}})));
  EXPECT_EQ(2u, Stored("a").get_uint64(13));
  // "a" is second in the list, so a batch that refreshed a remembered card for its first entry
  // alone would still show 2 here.
  ASSERT_TRUE(store()->SaveUInfos({Card("b"), Card("a", {{13, "3"}})}));
  EXPECT_EQ(3u, Stored("a").get_uint64(13));
  EXPECT_EQ("b", Stored("b").get_string(1));

  UInfoDBHelper::GetInstance()->CloseDB();
  // "b" was the last card read, so this fails if an answer from before the close is still given
  // out.
  EXPECT_FALSE(store()->QueryUserInfo("b", card));
  // The old core is dropped in its own step: a plain assignment would build the new core while the
  // old one still exists.
  core_.reset();
  core_ = std::make_unique<testing_support::ScopedCoreZero>("bob");
  ASSERT_TRUE(UInfoDBHelper::GetInstance()->CreateDB());
  EXPECT_FALSE(store()->QueryUserInfo("b", card)) << "another account's file";
}

TEST_F(UserInfoDb, PointQueriesAndSetQueries) {
  ASSERT_TRUE(store()->SaveUInfos({Card("a", {{3, "Ann"}}), Card("b", {{3, "Bob"}})}));
  Property untouched;
  // A single-card query that finds nothing leaves the caller's card as it was. The list queries
  // below differ: they drop what the list held before.
  untouched.put_string(99, "keep");
  EXPECT_FALSE(store()->QueryUserInfo("zz", untouched));
  EXPECT_EQ("keep", untouched.get_string(99));
  EXPECT_EQ(1u, untouched.size());

  std::list<Property> cards = {Card("stale")};
  // An empty id set means no cards, not every card.
  EXPECT_EQ(0u, store()->QueryUsersInfo({}, cards));
  EXPECT_TRUE(cards.empty());
  EXPECT_EQ(2u, store()->QueryUsersInfo({"a", "b", "c"}, cards));
  EXPECT_EQ((std::set<std::string>{"a", "b"}), Accids(cards));

  // More ids than one statement binds.
  std::list<Property> many;
  std::set<std::string> ids;
  for (int i = 0; i < 1200; ++i) {
    many.push_back(Card("u" + std::to_string(i)));
    ids.insert("u" + std::to_string(i));
  }
  ASSERT_TRUE(store()->SaveUInfos(many));
  ids.insert("missing");
  // 1201 ids are asked for and one is not stored. The two cards already in the list must be
  // replaced; appending would make the size 1202.
  EXPECT_EQ(1200u, store()->QueryUsersInfo(ids, cards));
  EXPECT_EQ(1200u, cards.size());
  EXPECT_EQ(1202u, store()->QueryAllUserInfo(cards));
}

TEST_F(UserInfoDb, KeywordSearchMatchesTheKeywordLiterally) {
  // Several rows are decoys. "1000 sure" would match "0%" and "axb" would match "a_b" if the
  // wildcards were active, and xanx holds "an" in its account but not in its name. "JOAN" checks
  // that letter case is ignored.
  ASSERT_TRUE(store()->SaveUInfos({Card("ann01", {{3, "Ann"}}), Card("joan", {{3, "JOAN"}}),
                                   Card("xanx", {{3, "Zed"}}), Card("p1", {{3, "100% sure"}}),
                                   Card("p2", {{3, "1000 sure"}}), Card("u1", {{3, "a_b"}}),
                                   Card("u2", {{3, "axb"}}), Card("b1", {{3, "back\\slash"}}),
                                   Card("q1", {{3, "O'Neil"}})}));
  struct Case {
    std::string keyword;
    yub::service::UserQueryType type;
    std::set<std::string> found;
  };
  // The type 0 case below must find xanx, whose name "Zed" lacks the keyword, so a search by name
  // alone is not enough.
  const yub::service::UserQueryType kBoth = static_cast<yub::service::UserQueryType>(0);
  const std::vector<Case> cases = {
      {"an", yub::service::kUserQueryByName, {"ann01", "joan"}},
      {"AN", yub::service::kUserQueryByAccid, {"ann01", "joan", "xanx"}},
      {"an", kBoth, {"ann01", "joan", "xanx"}},
      {"%", yub::service::kUserQueryByName, {"p1"}},
      {"0%", yub::service::kUserQueryByName, {"p1"}},
      {"_", yub::service::kUserQueryByName, {"u1"}},
      {"a_b", yub::service::kUserQueryByName, {"u1"}},
      {"\\", yub::service::kUserQueryByName, {"b1"}},
      {"'", yub::service::kUserQueryByName, {"q1"}},
      {"'; DROP TABLE uinfo; --", kBoth, {}},
  };
  for (const Case& c : cases) {
    // The stale card must vanish even when the keyword finds nothing, as in the last case.
    std::list<Property> cards = {Card("stale")};
    EXPECT_EQ(c.found.size(), store()->QueryUsersInfoByKeyword(c.keyword, c.type, cards)) << c.keyword;
    EXPECT_EQ(c.found, Accids(cards)) << c.keyword << " type " << c.type;
  }
  EXPECT_EQ(9, RowCount());
}

TEST_F(UserInfoDb, SyncTimetagsKeepOneRowPerName) {
  uint64_t timetag = 5;
  // A timetag that is not stored sets the output to 0, where a missing card leaves its output
  // alone.
  EXPECT_FALSE(store()->QueryUInfoSyncTimetag(yub::service::kMyUInfoTimetag, timetag));
  EXPECT_EQ(0u, timetag);
  ASSERT_TRUE(store()->SaveUInfoSyncTimetag(yub::service::kMyUInfoTimetag, 100));
  ASSERT_TRUE(store()->SaveUInfoSyncTimetag(yub::service::kMyUInfoTimetag, 18446744073709551615ull));
  ASSERT_TRUE(store()->SaveUInfoSyncTimetag(yub::service::kFriendUInfoTimetag, 7));
  ASSERT_TRUE(store()->QueryUInfoSyncTimetag(yub::service::kMyUInfoTimetag, timetag));
  EXPECT_EQ(18446744073709551615ull, timetag);
  ASSERT_TRUE(store()->QueryUInfoSyncTimetag(yub::service::kFriendUInfoTimetag, timetag));
  EXPECT_EQ(7u, timetag);
  std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
  base::db::SQLiteStatement rows;
  // Three saves under two names must leave two rows, and the two columns that the saves are not
  // given must stay at 0 and empty.
  ASSERT_EQ(0, store()->db().Query(rows, "SELECT COUNT(*), SUM(longex), MAX(textex) FROM uinfo_timetag"));
  ASSERT_EQ(100, rows.NextRow());
  EXPECT_EQ(2, rows.GetIntField(0));
  EXPECT_EQ(0, rows.GetIntField(1));
  EXPECT_STREQ("", rows.GetTextField(2));
}

TEST_F(UserInfoDb, FailedBatchStoresNothing) {
  ASSERT_TRUE(store()->SaveUInfo(Card("kept", {{3, "before"}})));
  // RAISE(ABORT) undoes the failing statement but keeps earlier changes of the same transaction.
  // The batch below puts its bad card last, so "kept" and "new" are already written by then, and
  // the store itself has to roll them back.
  Exec("CREATE TRIGGER refuse BEFORE INSERT ON uinfo WHEN NEW.name = 'boom' BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_FALSE(store()->SaveUInfos({Card("kept", {{3, "after"}}), Card("new"), Card("bad", {{3, "boom"}})}));
  EXPECT_EQ("before", Stored("kept").get_string(3));
  EXPECT_EQ(1, RowCount());
  EXPECT_FALSE(store()->SaveUInfo(Card("bad2", {{3, "boom"}})));
  // The store stays usable after a failure.
  EXPECT_TRUE(store()->SaveUInfos({Card("fine")}));
  // An empty batch is a success that adds nothing, so the count below is "kept" and "fine".
  EXPECT_TRUE(store()->SaveUInfos({}));
  EXPECT_EQ(2, RowCount());
}

TEST_F(UserInfoDb, FullDatabaseIsReportedOnceAndStoresNothing) {
  std::atomic<int> reports{0};
  yub::service::SetStoreFullReporter([&reports] { ++reports; });
  Exec("PRAGMA max_page_count = 1");  // no more pages than the file has
  std::list<Property> cards;
  // 200 texts of 500 bytes are about 100,000 bytes, far more than the room left in the existing
  // pages.
  for (int i = 0; i < 200; ++i)
    cards.push_back(Card("f" + std::to_string(i), {{5, std::string(500, 'x')}}));
  EXPECT_FALSE(store()->SaveUInfos(cards));
  // Reports count failed calls, not cards: the whole batch adds one and the single save below adds
  // the second.
  EXPECT_EQ(1, reports.load());
  EXPECT_FALSE(store()->SaveUInfo(Card("g", {{5, std::string(5000, 'y')}})));
  EXPECT_EQ(2, reports.load());
  // Cards that still fitted before the limit was hit must be gone as well.
  EXPECT_EQ(0, RowCount());
}

TEST_F(UserInfoDb, ClosedStoreFailsAndReopenKeepsTheData) {
  ASSERT_TRUE(store()->SaveUInfo(Card("a", {{3, "Ann"}})));
  ASSERT_TRUE(store()->SaveUInfoSyncTimetag(yub::service::kMyUInfoTimetag, 9));
  UInfoDBHelper::GetInstance()->CloseDB();
  EXPECT_FALSE(store()->IsOpen());
  EXPECT_FALSE(store()->SaveUInfo(Card("b")));
  EXPECT_FALSE(store()->SaveUInfos({Card("b")}));
  // The refused value 10 differs from the stored 9, so the read after the reopen shows whether it
  // slipped through.
  EXPECT_FALSE(store()->SaveUInfoSyncTimetag(yub::service::kMyUInfoTimetag, 10));
  EXPECT_EQ(0, RowCount());

  ASSERT_TRUE(UInfoDBHelper::GetInstance()->CreateDB());
  EXPECT_TRUE(store()->IsOpen());
  EXPECT_EQ("Ann", Stored("a").get_string(3));
  uint64_t timetag = 0;
  EXPECT_TRUE(store()->QueryUInfoSyncTimetag(yub::service::kMyUInfoTimetag, timetag));
  EXPECT_EQ(9u, timetag);
}

TEST_F(UserInfoDb, EachAccountHasItsOwnFileAndNoCoreOpensNothing) {
  ASSERT_TRUE(store()->SaveUInfo(Card("a")));
  UInfoDBHelper::GetInstance()->CloseDB();
  core_.reset();  // one core 0 at a time
  core_ = std::make_unique<testing_support::ScopedCoreZero>("bob");
  ASSERT_TRUE(UInfoDBHelper::GetInstance()->CreateDB());
  EXPECT_EQ(0, RowCount());
  UInfoDBHelper::GetInstance()->CloseDB();
  core_.reset();
  EXPECT_EQ("", store()->GetDBPath());
  // The store stays closed and without a core from here on, so the CloseDB in TearDown has to cope
  // with that state.
  EXPECT_FALSE(UInfoDBHelper::GetInstance()->CreateDB());
  EXPECT_FALSE(store()->IsOpen());
}

TEST_F(UserInfoDb, HelperRunsEveryOperationOnTheUserInfoThread) {
  yub_user_test::StoreThread thread(yub::service::kThreadUInfoIO, "uinfo");
  UInfoDBHelper* helper = UInfoDBHelper::GetInstance();
  // Needs no lock: the answers append on the store thread, and the test reads after Flush. An
  // answer on another thread would show as "@elsewhere".
  std::vector<std::string> seen;
  auto on_thread = [&](const std::string& what) { seen.push_back(what + (thread.IsCurrent() ? "@106" : "@elsewhere")); };

  // The returned true says that the work was accepted; the outcome comes through the callback.
  EXPECT_TRUE(helper->SaveUInfo(Card("a", {{3, "Ann"}}), [&](bool ok) { on_thread(ok ? "save" : "save failed"); }));
  EXPECT_TRUE(helper->SaveUInfos({Card("b"), Card("c")}, [&](bool ok) { on_thread(ok ? "saves" : "saves failed"); }));
  EXPECT_TRUE(helper->UpdateUInfo("b", Card("b", {{3, "Bob"}}), [&](bool ok) { on_thread(ok ? "update" : "x"); }));
  EXPECT_TRUE(helper->SaveUInfoSyncTimetag(yub::service::kFriendUInfoTimetag, 3, [&](bool ok) { on_thread(ok ? "tt" : "x"); }));
  EXPECT_TRUE(helper->SaveUInfo(Card("d"), nullptr));  // no answer wanted
  EXPECT_TRUE(helper->QueryUserInfo("b", [&](bool found, const Property& card) {
    on_thread(found ? "found " + card.get_string(3) : "x");
  }));
  EXPECT_TRUE(helper->QueryUserInfo("zz", [&](bool found, const Property& card) {
    on_thread(!found && card.empty() ? "absent" : "x");
  }));
  EXPECT_TRUE(helper->QueryUsersInfo({}, [&](uint32_t count, const std::list<Property>& cards) {
    on_thread(count == 0 && cards.empty() ? "none" : "x");
  }));
  EXPECT_TRUE(helper->QueryUsersInfo({"a", "c", "q"}, [&](uint32_t count, const std::list<Property>& cards) {
    on_thread(std::to_string(count) + " of " + std::to_string(cards.size()));
  }));
  // Counts a, b, c and d, so the save of "d" without a callback was carried out too.
  EXPECT_TRUE(helper->QueryAllUserInfo([&](uint32_t count, const std::list<Property>&) {
    on_thread("all " + std::to_string(count));
  }));
  thread.Flush();
  // Ten calls give nine entries, as the save without a callback leaves none. The fixed order also
  // checks that work runs in the order it was posted; "found Bob" depends on the update having run
  // first.
  const std::vector<std::string> expected = {"save@106",  "saves@106",  "update@106",  "tt@106",     "found Bob@106",
                                             "absent@106", "none@106", "2 of 2@106", "all 4@106"};
  EXPECT_EQ(expected, seen);
}

TEST_F(UserInfoDb, SingleSaveWaitsOnceForTheStoreToOpen) {
  yub_user_test::StoreThread thread(yub::service::kThreadUInfoIO, "uinfo");
  UInfoDBHelper::SetOpenRetryDelayForTesting(1);
  UInfoDBHelper* helper = UInfoDBHelper::GetInstance();

  // The first pass opens the store before the retry and expects success; the second leaves it
  // closed and expects failure. This order also leaves the store closed for the checks after the
  // loop.
  for (bool open_meanwhile : {true, false}) {
    helper->CloseDB();
    base::WaitableEvent held(false, false), release(false, false);
    base::WaitableEvent checked(false, false), go_on(false, false), answered(false, false);
    // Starts as the opposite of the expected answer, so the check at the end of the pass cannot
    // succeed by default.
    bool result = !open_meanwhile;
    // The store thread is held while the save and the task after it queue up,
    // so both run in one round, before the save's delayed retry can be due
    // however slowly this thread posts.
    ASSERT_TRUE(nbase::ThreadManager::PostTask(yub::service::kThreadUInfoIO, [&] {
      held.Signal();
      release.Wait();
    }));
    held.Wait();
    helper->SaveUInfo(Card("late", {{3, "L"}}), [&](bool ok) {
      result = ok;
      answered.Signal();
    });
    // Runs after the save found the store closed and before its one retry.
    ASSERT_TRUE(nbase::ThreadManager::PostTask(yub::service::kThreadUInfoIO, [&] {
      checked.Signal();
      go_on.Wait();
    }));
    release.Signal();
    checked.Wait();
    if (open_meanwhile) {
      // The store thread is parked in go_on.Wait() here, so the retry cannot run until the file is
      // open.
      ASSERT_TRUE(helper->CreateDB());
    }
    go_on.Signal();
    // The tasks and the callback refer to this pass's local variables, so the pass must not end
    // before the answer has come.
    answered.Wait();
    EXPECT_EQ(open_meanwhile, result);
  }
  // A list or timetag save does not wait: before the open it fails.
  bool saves = true, timetag = true;
  // Both flags start as true, so a callback that is not called fails the test as surely as a wrong
  // answer. Flush must come before they are read.
  helper->SaveUInfos({Card("x")}, [&](bool ok) { saves = ok; });
  helper->SaveUInfoSyncTimetag(yub::service::kMyUInfoTimetag, 1, [&](bool ok) { timetag = ok; });
  thread.Flush();
  EXPECT_FALSE(saves);
  EXPECT_FALSE(timetag);
  ASSERT_TRUE(helper->CreateDB());
  EXPECT_EQ("L", Stored("late").get_string(3));
  // The one row is from the first pass; neither the second pass nor the refused list save left
  // anything behind.
  EXPECT_EQ(1, RowCount());
}

}  // namespace
