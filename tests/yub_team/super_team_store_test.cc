// The super-team store against a real super_team.db in a temp folder, its
// helper on a real team thread shared with the team store's, and the wire
// bodies that differ from the team protocol's.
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
#include "yub_service/service/team/super_team_db.h"
#include "yub_service/service/team/super_team_protocol.h"
#include "yub_service/service/team/team_db.h"
#include "yub_service/service/team/team_db_helper.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using base::core::Property;
using yub::service::SuperTeamDB;
using yub::service::SuperTeamDBHelper;

// Tag numbers depend on the kind of row: tag 1 is the team id in both, but tag 3 is a team's name
// in one record and a member's account in another.
Property Record(std::map<uint32_t, std::string> tags) { return Property{Property::PropertyMap(tags.begin(), tags.end())}; }

// The join time is a number here but is stored as text under tag 10. Callers may leave `tid` empty
// when SaveUsersData is given the team id separately.
Property Member(const std::string& tid, const std::string& accid, uint64_t joined, const std::string& valid = "1") {
  return Record({{1, tid}, {3, accid}, {9, valid}, {10, std::to_string(joined)}});
}

// Keeps the order and any repeats of the list, since the page checks compare sequences and not
// sets.
std::vector<std::string> Accounts(const std::list<Property>& members) {
  std::vector<std::string> accids;
  for (const Property& member : members)
    accids.push_back(member.get_string(3));
  return accids;
}

class SuperTeamStore : public ::testing::Test {
 protected:
  // The core has to exist before SetUp opens the store, because super_team.db lies in the core's
  // user directory.
  SuperTeamStore() : core_(std::make_unique<testing_support::ScopedCoreZero>("me")) {}
  void SetUp() override { ASSERT_TRUE(SuperTeamDBHelper::GetInstance()->CreateDB()); }
  // The helper is a singleton that outlives the test, so it must let go of this test's file while
  // the core is still there; `core_` is destroyed only after TearDown.
  void TearDown() override { SuperTeamDBHelper::GetInstance()->CloseDB(); }

  static SuperTeamDB* store() { return SuperTeamDB::GetInstance(); }
  std::string Text(const std::string& sql) {
    // Declared before the statement, so the lock is released only after the statement is
    // destroyed.
    std::lock_guard<std::recursive_mutex> hold(store()->db_lock());
    base::db::SQLiteStatement statement;
    if (store()->db().Query(statement, sql.c_str()) != 0 || statement.NextRow() != 100)
      return "<none>";
    const char* text = statement.GetTextField(0);
    // A NULL column comes back as a null pointer, which std::string must not be built from.
    return text ? text : "<null>";
  }
  // Asks for the same page twice, as full records and as bare accounts, and requires both queries
  // to agree in content and order. The count returned must also match the list.
  std::vector<std::string> Page(uint64_t from, const std::string& anchor, int max, bool invalid = false) {
    std::list<Property> members;
    const uint32_t count = store()->GetTeamUserInfosEx("6001", members, from, anchor, max, invalid);
    EXPECT_EQ(count, members.size());
    std::list<std::string> accids;
    store()->GetTeamUsersEx("6001", accids, from, anchor, max, invalid);
    EXPECT_EQ(std::vector<std::string>(accids.begin(), accids.end()), Accounts(members));
    return Accounts(members);
  }

  std::unique_ptr<testing_support::ScopedCoreZero> core_;
};

TEST_F(SuperTeamStore, OwnFileAtVersionTwoWithoutInviters) {
  EXPECT_EQ(core_->user_directory() + "super_team.db", store()->GetDBPath());
  EXPECT_EQ("2", Text("SELECT version FROM version"));
  EXPECT_EQ("27", Text("SELECT COUNT(*) FROM pragma_table_info('team_info')"));
  EXPECT_EQ("15", Text("SELECT COUNT(*) FROM pragma_table_info('team_user')"));
  // `cid` is the column's position, so this checks that mute_type is the last column of the table.
  EXPECT_EQ("mute_type", Text("SELECT name FROM pragma_table_info('team_info') ORDER BY cid DESC LIMIT 1"));
  EXPECT_EQ("team_user_page", Text("SELECT name FROM sqlite_master WHERE name = 'team_user_page'"));

  // Saved without tag 9, the member still reads back, with "0" as its valid flag. The second save
  // has the same team and account, hence the same tid_uid key, and updates that flag to "1".
  ASSERT_TRUE(store()->SaveUserData(Record({{1, "6001"}, {3, "abc"}})));
  EXPECT_EQ("6001:abc", Text("SELECT tid_uid FROM team_user"));
  Property member;
  ASSERT_TRUE(store()->GetTeamUserInfo("6001", "abc", member));
  EXPECT_FALSE(member.has_tag(14)) << "a super-team member has no inviter account";
  EXPECT_EQ("0", member.get_string(9));
  ASSERT_TRUE(store()->SaveUserData(Record({{1, "6001"}, {3, "abc"}, {9, "1"}})));
  ASSERT_TRUE(store()->QueryUserData("6001", "abc", member));
  EXPECT_EQ("1", member.get_string(9));

  Property team;
  EXPECT_FALSE(yub::service::TeamDB::GetInstance()->GetTeamInfo("6001", team)) << "team.db is another file";
}

// A page goes on after its anchor in join order: a member that joined later
// than the anchor comes whatever its account, and the limit counts only the
// members kept.
TEST_F(SuperTeamStore, MemberPagesFollowJoinOrder) {
  // "b" and "m" share join time 10, so the account decides between them. "x" is invalid and joined
  // at 5; it comes first when invalid members are asked for, which shows times compare as numbers,
  // since as text "5" would sort after "10".
  ASSERT_TRUE(store()->SaveUsersData("6001", {Member("", "m", 10), Member("", "b", 10), Member("", "a", 20),
                                              Member("", "x", 5, "0"), Member("", "k", 30)}));
  struct Case {
    // Time and account form one position: a member follows if it joined after `from`, or at `from`
    // with a greater account than `anchor`. So {10, "m"} drops "b" and "m" but keeps "a", joined
    // at 20; {20, ""} still includes "a".
    uint64_t from;
    std::string anchor;
    // Zero means no limit.
    int max;
    bool invalid;
    std::vector<std::string> page;
  } cases[] = {
      {0, "", 0, false, {"b", "m", "a", "k"}},
      {0, "", 0, true, {"x", "b", "m", "a", "k"}},
      {0, "", 2, false, {"b", "m"}},
      {10, "m", 0, false, {"a", "k"}},
      {10, "b", 1, false, {"m"}},
      {20, "", 0, false, {"a", "k"}},
      {30, "k", 5, false, {}},
      {0, "' OR '1'='1", 0, false, {"b", "m", "a", "k"}},
  };
  // The anchor containing quotes gives the same page as an empty one: all four valid members
  // joined after 0, and the invalid "x" stays out.
  for (const Case& c : cases)
    EXPECT_EQ(c.page, Page(c.from, c.anchor, c.max, c.invalid)) << c.from << " " << c.anchor << " " << c.max;
}

TEST_F(SuperTeamStore, KeywordsBindLiterallyAndDeletesBindIds) {
  ASSERT_TRUE(store()->SaveTeamsData({Record({{1, "1"}, {3, "it's"}, {8, "1"}, {13, "1"}}),
                                      Record({{1, "2"}, {3, "xABy"}, {8, "1"}, {13, "1"}}),
                                      Record({{1, "3"}, {3, "50%"}, {8, "1"}, {13, "1"}})}));
  // Type 1 matches the team id, type 2 the name, and type 3 either of them. Each keyword below has
  // a single hit, so row order does not matter.
  auto names = [](const std::string& keyword, int32_t type) {
    std::list<Property> found;
    store()->GetTeamsInfoByKeyword(keyword, type, found);
    std::vector<std::string> out;
    for (const Property& team : found)
      out.push_back(team.get_string(3));
    return out;
  };
  EXPECT_EQ(std::vector<std::string>{"it's"}, names("it's", 2));
  // Matches a part of the name, ignoring ASCII case.
  EXPECT_EQ(std::vector<std::string>{"xABy"}, names("ab", 2));
  // As a wildcard, "%" would match all three names; only the one containing the character itself
  // may come back.
  EXPECT_EQ(std::vector<std::string>{"50%"}, names("%", 2));
  EXPECT_EQ(std::vector<std::string>{"xABy"}, names("2", 1));
  EXPECT_EQ(std::vector<std::string>{"xABy"}, names("2", 3));

  ASSERT_TRUE(store()->SaveUserData(Record({{1, "1"}, {3, "a"}, {9, "1"}})));
  // Pasted into the SQL text, the second id could close a bracket and match every row. Bound as a
  // value it matches none, and the call still succeeds.
  ASSERT_TRUE(store()->DeleteTeamsData({"1", "1) OR (1=1"}));
  Property team;
  EXPECT_FALSE(store()->GetTeamInfo("1", team));
  EXPECT_TRUE(store()->GetTeamInfo("2", team)) << "an id that is no number deletes nothing else";
  std::list<std::string> accids;
  EXPECT_EQ(1u, store()->GetTeamUsers("1", accids, true)) << "deleting a team keeps its members";

  // Cleaning marks teams invalid and keeps their rows: 2 and 3 vanish from the list of own teams,
  // yet are still returned when both flags are true.
  ASSERT_TRUE(store()->CleanAllTeams());
  std::list<std::string> mine;
  EXPECT_EQ(0u, store()->GetAllMyTeams(mine));
  std::list<Property> all;
  EXPECT_EQ(2u, store()->GetAllMyTeamsInfo(all, true, true));
  EXPECT_EQ(0u, store()->GetAllMyTeamsInfo(all, false, false));
}

TEST_F(SuperTeamStore, VersionOneFileGetsMuteType) {
  // SetUp has already created a current file, which must be closed and removed before an old one
  // can take its path.
  SuperTeamDBHelper::GetInstance()->CloseDB();
  const std::string path = store()->GetDBPath();
  ASSERT_EQ(0, std::remove(path.c_str()));
  {
    base::db::SQLiteDB old;
    ASSERT_TRUE(old.Open(path.c_str(), "", 0x00000002 | 0x00000004));  // read-write, create
    ASSERT_EQ(0, old.Query(testing_support::kVersionOneTeamInfoSql));
    ASSERT_EQ(0, old.Query("INSERT INTO team_info(tid, name) VALUES (7, 'old')"));
  }
  ASSERT_TRUE(SuperTeamDBHelper::GetInstance()->CreateDB());
  EXPECT_EQ("2", Text("SELECT version FROM version"));
  Property team;
  ASSERT_TRUE(store()->GetTeamInfo("7", team));
  // The row was written before the column existed, so it takes "0" as its mute type and keeps its
  // name.
  EXPECT_EQ("0", team.get_string(101));
  EXPECT_EQ("old", team.get_string(3));
}

// Both helpers post to one team thread: their operations run in posting
// order, each on its own file.
TEST_F(SuperTeamStore, HelperSharesTheTeamThreadInPostingOrder) {
  // The fixture opens and closes only the super-team store, so this test does both for the team
  // store itself.
  ASSERT_TRUE(yub::service::TeamDBHelper::GetInstance()->CreateDB());
  testing_support::NumberedThread team_thread(yub::service::kThreadTeamIO, "team");
  SuperTeamDBHelper* helper = SuperTeamDBHelper::GetInstance();
  // Empty input is refused with false.
  EXPECT_FALSE(helper->DeleteTeamsData({}, nullptr));
  EXPECT_FALSE(helper->SaveUsersData(SuperTeamDBHelper::MembersMap{}, nullptr));

  std::vector<std::string> order;
  EXPECT_TRUE(helper->SaveTeamData(Record({{1, "9"}, {8, "1"}, {13, "1"}}), true,
                                   [&order](bool ok) { order.push_back(ok ? "super" : "super failed"); }));
  EXPECT_TRUE(yub::service::TeamDBHelper::GetInstance()->SaveTeamData(
      Record({{1, "9"}, {3, "plain"}}), true, [&order](bool ok) { order.push_back(ok ? "team" : "team failed"); }));
  EXPECT_TRUE(helper->CleanAllTeams([&order](bool ok) { order.push_back(ok ? "clean" : "clean failed"); }));
  std::list<std::string> mine;
  EXPECT_TRUE(helper->GetAllMyTeams([&mine](uint32_t, const std::list<std::string>& tids) { mine = tids; }));
  // The callbacks write to locals by reference, so they must have finished before those are read
  // or go out of scope.
  team_thread.Flush();
  EXPECT_EQ((std::vector<std::string>{"super", "team", "clean"}), order);
  EXPECT_TRUE(mine.empty());
  Property team;
  // Both stores hold a team 9; cleaning the super teams left this one alone.
  ASSERT_TRUE(yub::service::TeamDB::GetInstance()->GetTeamInfo("9", team));
  EXPECT_EQ("plain", team.get_string(3));
  yub::service::TeamDBHelper::GetInstance()->CloseDB();
}

std::vector<uint8_t> Bytes(const nbase::Marshallable& body) {
  nbase::PackBuffer buffer;
  nbase::Pack pack(buffer);
  body.marshal(pack);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(pack.data());
  return std::vector<uint8_t>(data, data + pack.size());
}

TEST(SuperTeamBodies, RequestsAsTheWireWantsThem) {
  yub::service::InviteSuperUserRequest invite;
  invite.tid = "42";
  invite.accids = {"a"};
  invite.postscript = "p";
  // The id text "42" becomes an eight-byte little-endian number, 0x2A first. Then come the account
  // count 1, length 1 and 'a', and length 1 and 'p'.
  EXPECT_EQ((std::vector<uint8_t>{0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 1, 'a', 1, 'p'}), Bytes(invite));

  yub::service::SuperTeamMuteMemberRequest mute;
  mute.accids = {"b"};
  mute.mute = 1;
  // An unset team id packs as eight zero bytes, and the mute value takes four bytes, low byte
  // first, after the accounts.
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 'b', 1, 0, 0, 0}), Bytes(mute));

  yub::service::SuperTeamMsgAckRequest ack;
  ack.tid = "1";
  ack.read_time = 2;
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}), Bytes(ack));
}

}  // namespace
