// The team store against a real team.db in a temp folder, and its helper on
// a real team thread.
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <cstdio>
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "old_team_tables.h"
#include "support/numbered_thread.h"
#include "support/scoped_core_zero.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_db_helper.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using base::core::Property;
using yub::service::TeamDB;
using yub::service::TeamDBHelper;

// The id is set after the map is copied, so it wins over a tag 1 in the map. Tags that are not
// given are absent from the record, which is what lets the tests show that a save merges.
Property Team(const std::string& tid, std::map<uint32_t, std::string> tags = {}) {
  Property team{Property::PropertyMap(tags.begin(), tags.end())};
  team.put_string(1, tid);
  return team;
}

// Sets tags 1 and 3 last, as Team does with its id. Tests pass "" for either one where the batch
// call supplies the team or the accounts itself.
Property Member(const std::string& tid, const std::string& accid, std::map<uint32_t, std::string> tags = {}) {
  Property member{Property::PropertyMap(tags.begin(), tags.end())};
  member.put_string(1, tid);
  member.put_string(3, accid);
  return member;
}

// Keeps the order of the records, so comparing the result also checks the order in which the store
// returned them.
std::vector<std::string> Names(const std::list<Property>& records, uint32_t tag) {
  std::vector<std::string> names;
  for (const Property& record : records)
    names.push_back(record.get_string(tag));
  return names;
}

// The store and its helper are singletons, so SetUp opens the database and TearDown closes it
// around each test. The core is created in the constructor because the path of team.db lies in its
// user directory, and it is destroyed after TearDown, when the file is closed.
class TeamStore : public ::testing::Test {
 protected:
  TeamStore() : core_(std::make_unique<testing_support::ScopedCoreZero>("me")) {}
  void SetUp() override { ASSERT_TRUE(TeamDBHelper::GetInstance()->CreateDB()); }
  void TearDown() override {
    TeamDBHelper::GetInstance()->CloseDB();
    // The reporter set by FailedBatchesAnswerFalseAndRollBack refers to a local variable of that
    // test, so it must not outlive it.
    yub::service::SetStoreFullReporter(nullptr);
  }

  static TeamDB* store() { return TeamDB::GetInstance(); }
  // Runs SQL straight on the store's connection, so it takes the store's own lock first.
  void Exec(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    ASSERT_EQ(0, store()->db().Query(sql.c_str())) << sql;
  }
  std::string Text(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    base::db::SQLiteStatement statement;
    if (store()->db().Query(statement, sql.c_str()) != 0 || statement.NextRow() != 100)
      return "<none>";
    const char* text = statement.GetTextField(0);
    return text ? text : "<null>";
  }
  std::vector<std::string> Keyword(const std::string& keyword, int32_t type = yub::service::kTeamQueryByName) {
    std::list<Property> found;
    store()->GetTeamsInfoByKeyword(keyword, type, found);
    return Names(found, 3);
  }

  std::unique_ptr<testing_support::ScopedCoreZero> core_;
};

TEST_F(TeamStore, NewFileHasBothTablesAtVersionThree) {
  EXPECT_EQ(core_->user_directory() + "team.db", store()->GetDBPath());
  EXPECT_EQ("3", Text("SELECT version FROM version"));
  // The last column's name and the column count together pin the layout: a column added at the end
  // changes the name, and one missing further up changes the count.
  EXPECT_EQ("mute_type", Text("SELECT name FROM pragma_table_info('team_info') ORDER BY cid DESC LIMIT 1"));
  EXPECT_EQ("invitor_accid", Text("SELECT name FROM pragma_table_info('team_user') ORDER BY cid DESC LIMIT 1"));
  EXPECT_EQ("27", Text("SELECT COUNT(*) FROM pragma_table_info('team_info')"));
  EXPECT_EQ("16", Text("SELECT COUNT(*) FROM pragma_table_info('team_user')"));
}

TEST_F(TeamStore, TeamWritesMergeAndReadsFilter) {
  ASSERT_TRUE(store()->SaveTeamData(Team("1", {{3, "it's"}, {8, "1"}, {13, "1"}, {10, "50"}})));
  ASSERT_TRUE(store()->SaveTeamData(Team("1", {{15, "news"}})));  // merges
  // Each of these teams fails one condition: 2 has tag 13 at "0", 3 has tag 8 at "0", and "0" has
  // both flags set but an id that is left out of the results. Just team 1 is therefore one of mine
  // below.
  ASSERT_TRUE(store()->SaveTeamsData({Team("2", {{3, "left"}, {8, "1"}, {13, "0"}}),
                                      Team("3", {{3, "gone"}, {8, "0"}, {13, "1"}}), Team("0", {{8, "1"}, {13, "1"}})}));
  Property one;
  ASSERT_TRUE(store()->GetTeamInfo("1", one));
  EXPECT_EQ("it's", one.get_string(3));
  EXPECT_EQ("news", one.get_string(15));
  // Tags that were never saved still come back with a value: the empty text for a text column and
  // "0" for a number.
  EXPECT_EQ("", one.get_string(5));
  EXPECT_EQ("0", one.get_string(6));
  EXPECT_FALSE(store()->GetTeamInfo("99", one));

  std::list<std::string> mine;
  EXPECT_EQ(1u, store()->GetAllMyTeams(mine));
  EXPECT_EQ(std::list<std::string>{"1"}, mine);
  std::list<Property> infos;
  // Each flag widens the result by one team, from 1 to 2 to 3. Team "0" is not counted even with
  // both set.
  EXPECT_EQ(1u, store()->GetAllMyTeamsInfo(infos, false, false));
  EXPECT_EQ(2u, store()->GetAllMyTeamsInfo(infos, true, false));
  EXPECT_EQ(3u, store()->GetAllMyTeamsInfo(infos, true, true));

  // Tag 10 is the remote timetag; the local one changes only by its setter.
  EXPECT_EQ(50u, store()->QueryTimetagForTeamUserList("1", false));
  EXPECT_EQ(0u, store()->QueryTimetagForTeamUserList("1", true));
  ASSERT_TRUE(store()->SetTimetagForTeamUserList("1", 70, true));
  // Saving tag 10 moves the remote timetag from 50 to 60 and leaves the local one at 70. If a save
  // touched both, a list that is out of date would look current.
  ASSERT_TRUE(store()->SaveTeamData(Team("1", {{10, "60"}})));
  EXPECT_EQ(60u, store()->QueryTimetagForTeamUserList("1", false));
  EXPECT_EQ(70u, store()->QueryTimetagForTeamUserList("1", true));
  ASSERT_TRUE(store()->SetTimetagForTeamUserLists({{"1", 80}, {"2", 81}}, false));
  EXPECT_EQ(81u, store()->QueryTimetagForTeamUserList("2", false));
  // A team without a row is not created.
  EXPECT_TRUE(store()->SetTimetagForTeamUserList("77", 1, true));
  EXPECT_FALSE(store()->GetTeamInfo("77", one));

  // Cleaning clears tag 13, and tag 8 follows the record given: team 1 brings "1" and keeps it,
  // while team 2 brings none and drops to "0".
  ASSERT_TRUE(store()->CleanTeams({Team("1", {{8, "1"}}), Team("2")}));
  ASSERT_TRUE(store()->GetTeamInfo("1", one));
  EXPECT_EQ("0", one.get_string(13));
  EXPECT_EQ("1", one.get_string(8));
  ASSERT_TRUE(store()->GetTeamInfo("2", one));
  EXPECT_EQ("0", one.get_string(8));
  ASSERT_TRUE(store()->CleanTeam("3", false));
  ASSERT_TRUE(store()->DeleteTeamsData({"2", "3"}));
  EXPECT_FALSE(store()->GetTeamInfo("2", one));
  ASSERT_TRUE(store()->DeleteTeamData("1"));
  EXPECT_FALSE(store()->GetTeamInfo("1", one));
}

TEST_F(TeamStore, KeywordSearchMatchesLiterally) {
  // The names come in near pairs. As LIKE wildcards, "%" would find every team and "a_b" would
  // also find "axb", so a keyword that is not escaped shows up as an extra name.
  ASSERT_TRUE(store()->SaveTeamsData({Team("11", {{3, "100% sure"}}), Team("12", {{3, "100 sure"}}),
                                      Team("13", {{3, "a_b"}}), Team("14", {{3, "axb"}}),
                                      Team("15", {{3, "o'neil"}}), Team("16", {{3, "back\\slash"}})}));
  struct Case {
    std::string keyword;
    std::vector<std::string> names;
  } cases[] = {
      {"%", {"100% sure"}},
      {"0%", {"100% sure"}},
      {"_", {"a_b"}},
      {"a_b", {"a_b"}},
      {"'", {"o'neil"}},
      {"o'n", {"o'neil"}},
      {"\\", {"back\\slash"}},
      {"') OR 1=1 --", {}},
      {"", {"100% sure", "100 sure", "a_b", "axb", "o'neil", "back\\slash"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.names, Keyword(c.keyword)) << c.keyword;
  // The type picks the field: by id, "13" finds the team named a_b. Type 0 looks at both, since
  // "14" matches an id and "100 " a name.
  EXPECT_EQ(std::vector<std::string>{"a_b"}, Keyword("13", yub::service::kTeamQueryById));
  EXPECT_EQ(std::vector<std::string>{"axb"}, Keyword("14", 0));
  EXPECT_EQ(std::vector<std::string>{"100 sure"}, Keyword("100 ", 0));
}

TEST_F(TeamStore, MembersMergeAndValidFlags) {
  // The members leave tag 1 empty because the batch call names the team. The account "b:c"
  // contains the colon that also separates team and account in the row key, so it must survive as
  // an account name.
  ASSERT_TRUE(store()->SaveUsersData("5", {Member("", "a", {{4, "1"}, {9, "1"}, {5, "nick"}}),
                                           Member("", "b:c", {{9, "1"}}), Member("", "d", {{9, "0"}})}));
  ASSERT_TRUE(store()->SaveUserData(Member("5", "a", {{4, "2"}})));  // keeps nick
  // One record serves as the pattern for several accounts: e and f both get its valid flag and
  // inviter, under their own names.
  ASSERT_TRUE(store()->SaveUsersData(std::list<std::string>{"e", "f"}, Member("5", "", {{9, "1"}, {14, "a"}})));
  ASSERT_TRUE(store()->SaveUsersData({{"6", {Member("", "me", {{9, "1"}})}}, {"7", {Member("", "me")}}}));

  Property a;
  ASSERT_TRUE(store()->GetTeamUserInfo("5", "a", a));
  EXPECT_EQ("2", a.get_string(4));
  EXPECT_EQ("nick", a.get_string(5));
  EXPECT_EQ("", a.get_string(14)) << "a new member without an inviter stores the empty text";
  EXPECT_TRUE(a.has_tag(14));
  ASSERT_TRUE(store()->GetTeamUserInfo("5", "e", a));
  EXPECT_EQ("a", a.get_string(14));

  std::list<std::string> accids;
  // Of the five members d is the invalid one, which leaves a, b:c, e and f. The call with true
  // counts it too.
  EXPECT_EQ(4u, store()->GetTeamUsers("5", accids, false));
  EXPECT_EQ(5u, store()->GetTeamUsers("5", accids, true));
  std::list<Property> members;
  EXPECT_EQ(4u, store()->GetTeamUserInfos("5", members, false));
  // Finds the account's own record in teams 6 and 7, though the one in team 7 was saved without a
  // valid flag.
  EXPECT_EQ(2u, store()->GetMyAllMemberInfos(members));

  // Invalidating a list drops the inviter to the not-yet-learned marker.
  ASSERT_TRUE(store()->SetUsersValidFlag("5", {"e"}, 0));
  ASSERT_TRUE(store()->GetTeamUserInfo("5", "e", a));
  EXPECT_EQ("0", a.get_string(9));
  EXPECT_FALSE(a.has_tag(14));
  ASSERT_TRUE(store()->SetUsersValidFlag({{"5", {"f"}}}, 0));
  ASSERT_TRUE(store()->GetTeamUserInfo("5", "f", a));
  EXPECT_EQ("a", a.get_string(14)) << "the map form keeps the inviter";
  ASSERT_TRUE(store()->SetUserValidFlag("5", "b:c", 0));
  EXPECT_EQ(1u, store()->GetTeamUsers("5", accids, false));
  EXPECT_EQ(std::list<std::string>{"a"}, accids);

  // Another team has a member with the same nick, so the search has to filter by team as well.
  ASSERT_TRUE(store()->SaveUserData(Member("66", "nicked", {{5, "nick"}})));
  EXPECT_EQ(store()->GetTeamUsersByNick("5", "nick"), std::list<std::string>{"a"});
  EXPECT_TRUE(store()->GetTeamUsersByNick("5", "' OR '1'='1").empty());

  ASSERT_TRUE(store()->DeleteUsersData("5"));
  EXPECT_EQ(0u, store()->GetTeamUsers("5", accids, true));
  EXPECT_EQ(1u, store()->GetTeamUsers("6", accids, true));
}

// The batch's own team id and accounts stand in for the members' tags: a
// member naming another team, or a team id with leading zeros, lands under
// the batch's team, keyed the same as a single save of it.
TEST_F(TeamStore, BatchTeamAndAccountsStandInForTheMembersOwn) {
  // The team becomes 12 despite the zeros, and the member's own 99 is ignored. If the key were
  // built from the text "0012", the next save would add a second row for a and not update this
  // one.
  ASSERT_TRUE(store()->SaveUsersData("0012", {Member("99", "a", {{9, "1"}, {5, "first"}})}));
  ASSERT_TRUE(store()->SaveUserData(Member("12", "a", {{5, "second"}})));
  ASSERT_TRUE(store()->SaveUsersData(std::list<std::string>{"b"}, Member("12", "zz", {{9, "1"}})));
  std::list<std::string> accids;
  EXPECT_EQ(0u, store()->GetTeamUsers("99", accids, true));
  EXPECT_EQ(2u, store()->GetTeamUsers("12", accids, true));
  EXPECT_EQ((std::list<std::string>{"a", "b"}), accids);
  Property a;
  ASSERT_TRUE(store()->GetTeamUserInfo("12", "a", a));
  EXPECT_EQ("12", a.get_string(1));
  EXPECT_EQ("second", a.get_string(5)) << "one row per team and account";
}

TEST_F(TeamStore, FailedBatchesAnswerFalseAndRollBack) {
  int reports = 0;
  yub::service::SetStoreFullReporter([&reports] { ++reports; });
  ASSERT_TRUE(store()->SaveTeamData(Team("1", {{3, "before"}})));
  // SQLite does not set this limit below the file's present size, so the effect is that the file
  // can no longer grow. The 200 members with 200 characters each do not fit in the pages it has,
  // and the batch fails partway.
  Exec("PRAGMA max_page_count = 1");
  std::list<Property> many;
  for (int i = 0; i < 200; ++i)
    many.push_back(Member("1", "user" + std::to_string(i), {{5, std::string(200, 'x')}}));
  EXPECT_FALSE(store()->SaveUsersData("1", many));
  EXPECT_GE(reports, 1);
  std::list<std::string> accids;
  EXPECT_EQ(0u, store()->GetTeamUsers("1", accids, true)) << "nothing of a failed batch lands";
  Exec("PRAGMA max_page_count = 1073741823");

  // With the database closed, writes and reads answer false and the caller gets no other sign.
  TeamDBHelper::GetInstance()->CloseDB();
  EXPECT_FALSE(store()->SaveTeamData(Team("2"))) << "closed store";
  Property team;
  EXPECT_FALSE(store()->GetTeamInfo("1", team));
  ASSERT_TRUE(TeamDBHelper::GetInstance()->CreateDB());
}

// Writes run together share one transaction, yet each stands or falls as it
// would alone; only a transaction SQLite ends early, or one that does not
// commit, takes every write of it along.
TEST_F(TeamStore, WritesTogetherStandOrFallEach) {
  using Write = std::function<bool(yub::service::TeamStore*, int)>;
  const Write save = [](yub::service::TeamStore* s, int i) {
    return s->SaveUserData(Member("1", "m" + std::to_string(i), {{9, "1"}}));
  };
  // The row is really written before the write answers false, so the case shows that it is undone
  // and not merely reported.
  const Write save_then_fail = [save](yub::service::TeamStore* s, int i) { return save(s, i) && false; };
  // What SQLite does after some failures: the whole transaction is gone.
  const Write end_transaction = [save](yub::service::TeamStore* s, int i) {
    (void)save(s, i);
    (void)s->db().Query("ROLLBACK");
    return false;
  };
  struct Case {
    const char* name;
    std::vector<Write> writes;
    bool reader_holds_file;  // a second connection's read keeps the commit out
    std::vector<bool> answered;
  };
  // In the lost transaction the second write ends it, which also removes the first, so both answer
  // false. The third and fourth still stand, so the writes after the loss must run in a
  // transaction of their own or alone.
  const std::vector<Case> cases = {
      {"all stand", {save, save, save}, false, {true, true, true}},
      {"a failed write is undone alone", {save, save_then_fail, save}, false, {true, false, true}},
      {"a lost transaction takes the writes before", {save, end_transaction, save, save}, false,
       {false, false, true, true}},
      {"a refused commit takes every write", {save, save}, true, {false, false}},
      {"a lone write runs as it would alone", {save}, false, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse the accounts m0, m1 and so on, so rows left from the case before would pass
    // for successful writes.
    ASSERT_TRUE(store()->DeleteUsersData("1"));
    base::db::SQLiteDB reader;
    base::db::SQLiteStatement read;
    if (c.reader_holds_file) {
      ASSERT_TRUE(reader.Open(store()->GetDBPath().c_str(), "", 0x00000002));
      // BEGIN alone takes no lock in SQLite. The first step of the SELECT takes the shared one,
      // and the open transaction keeps it even when the table has no rows.
      ASSERT_EQ(0, reader.Query("BEGIN"));
      ASSERT_EQ(0, reader.Query(read, "SELECT tid FROM team_info"));
      (void)read.NextRow();
    }
    const std::vector<bool> answered = store()->WriteTogether(
        c.writes.size(), [&](size_t i) { return c.writes[i](store(), static_cast<int>(i)); });
    // The statement is finalized before the rollback so that the reader lets go of the file and
    // the store can be used again. The result is ignored because most cases never opened the
    // reader.
    read.Finalize();
    (void)reader.Query("ROLLBACK");
    EXPECT_EQ(c.answered, answered);
    EXPECT_FALSE(store()->db().InTransaction());
    for (size_t i = 0; i < answered.size(); ++i) {
      Property member;
      // Compares each answer with the store: true must mean that the row is there and false that
      // it is not.
      EXPECT_EQ(answered[i], store()->GetTeamUserInfo("1", "m" + std::to_string(i), member)) << i;
    }
  }
}

TEST_F(TeamStore, OldFileIsUpgradedAndItsMembersHaveNoInviter) {
  // The file must be closed before it is removed. The old tables are then built at the same path,
  // so that CreateDB finds an existing file and has to upgrade it.
  TeamDBHelper::GetInstance()->CloseDB();
  const std::string path = store()->GetDBPath();
  ASSERT_EQ(0, std::remove(path.c_str()));
  {
    base::db::SQLiteDB old;
    ASSERT_TRUE(old.Open(path.c_str(), "", 0x00000002 | 0x00000004));  // read-write, create
    ASSERT_EQ(0, old.Query(testing_support::kVersionOneTeamInfoSql));
    ASSERT_EQ(0, old.Query(testing_support::kVersionOneTeamUserSql));
    ASSERT_EQ(0, old.Query("INSERT INTO team_user(tid_uid, tid, acc_id, valid_flag) VALUES ('9:old', 9, 'old', 1)"));
  }
  ASSERT_TRUE(TeamDBHelper::GetInstance()->CreateDB());
  EXPECT_EQ("3", Text("SELECT version FROM version"));
  Property old;
  ASSERT_TRUE(store()->GetTeamUserInfo("9", "old", old));
  // The inviter of an old member is unknown, which reads as no tag 14 at all. A member saved
  // without an inviter has the tag with an empty text, so the two can be told apart.
  EXPECT_FALSE(old.has_tag(14));
  ASSERT_TRUE(store()->SaveTeamData(Team("9", {{101, "2"}})));
}

TEST_F(TeamStore, HelperRefusesEmptyListsAndRunsInPostingOrder) {
  testing_support::NumberedThread team_thread(yub::service::kThreadTeamIO, "team");
  TeamDBHelper* helper = TeamDBHelper::GetInstance();
  bool called = false;
  auto note = [&called](bool) { called = true; };
  // An empty list is refused at once with false. The later check that called is still false covers
  // these calls too, as they share the same completion.
  EXPECT_FALSE(helper->SaveTeamsData({}, note));
  EXPECT_FALSE(helper->SaveUsersData("1", {}, true, note));
  EXPECT_FALSE(helper->SaveUsersData(std::list<std::string>{}, Member("1", ""), true, note));
  EXPECT_FALSE(helper->SetUsersValidFlag("1", {}, 0, true, note));
  EXPECT_FALSE(helper->DeleteTeamsData({}, note));
  EXPECT_FALSE(helper->SaveUsersData(TeamDBHelper::MembersMap{}, note));

  // Synchronous: the store's result at once, no completion.
  EXPECT_TRUE(helper->SaveUsersData("1", {Member("", "a", {{9, "1"}})}, false, note));
  EXPECT_FALSE(called);

  std::list<std::string> seen;
  bool wrote = false;
  EXPECT_TRUE(helper->SaveUserData(Member("1", "b", {{9, "1"}}), [&wrote](bool ok) { wrote = ok; }));
  // Posted without waiting for the save before it. Seeing b in the list shows that the team thread
  // runs the jobs in posting order; a was already stored by the synchronous save.
  EXPECT_TRUE(helper->GetTeamUsers("1", [&](uint32_t, const std::list<std::string>& accids) {
    seen = accids;
  }));
  team_thread.Flush();
  EXPECT_TRUE(wrote);
  EXPECT_EQ((std::list<std::string>{"a", "b"}), seen);
}

}  // namespace
