/*
 * Exercises the table of login accounts on a real file in a temporary folder. Rows go in through
 * WriteLoginData, are changed by the setters and UpdateLoginData, and are read back to check what
 * was stored. The later tests cover HoldsAsCurrent, which compares an account with the rows last
 * read in full or, after a write or a reopening, with the file. Status 1 marks the current account
 * here and 2 an earlier one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "extension/file_util/path_util.h"
#include "support/scoped_temp_dir.h"
#include "yub_lib/login/login_db.h"

namespace yub {
namespace {

class LoginDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base::extension::SetLocalAppDataDir(temp_.path());
    ASSERT_TRUE(base::extension::CreateDirectoryRecursively(base::extension::GetAppDataPath()));
    ASSERT_TRUE(store_.Load());
  }
  void TearDown() override { store_.Close(); }

  // Builds an account marked current, with its name equal to its uid; type and remember keep the
  // values LoginData starts with.
  LoginData Row(const std::string& uid, const std::string& token) {
    LoginData data;
    data.uid = uid;
    data.name = uid;
    data.password = token;
    data.status = 1;
    data.autologin = 1;
    return data;
  }

  // Declared before store_, so it is destroyed after it and the folder outlasts the store.
  testing_support::ScopedTempDir temp_;
  LoginDB store_;
};

TEST_F(LoginDBTest, RowsRoundTripWithTheTokenEnciphered) {
  ASSERT_TRUE(store_.WriteLoginData(Row("o'neil", "token-1")));
  LoginData read;
  ASSERT_TRUE(store_.QueryLoginDataByUid("o'neil", read));
  EXPECT_EQ(read.name, "o'neil");
  EXPECT_EQ(read.password, "token-1");
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.autologin, 1);
  EXPECT_FALSE(store_.QueryLoginDataByUid("nobody", read));
  EXPECT_FALSE(store_.WriteLoginData(Row("o'neil", "again")));  // uid is the key

  // The stored column: whole AES blocks as lower-case hex, never the token.
  base::db::SQLiteStatement statement;
  ASSERT_EQ(store_.GetSQLiteDB().Query(statement, "SELECT password FROM logindata"), 0);
  // 100 is SQLite's code for a row being ready, as 0 above is its code for success.
  ASSERT_EQ(statement.NextRow(), 100);
  const std::string column = statement.GetTextField(0);
  // One AES block is 16 bytes, or 32 hex digits, so the length must be a multiple of 32.
  EXPECT_EQ(column.size() % 32, 0u);
  EXPECT_EQ(column.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(column.find("token"), std::string::npos);

  struct stat info {};
  ASSERT_EQ(stat((base::extension::GetAppDataPath() + "index.db").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(LoginDBTest, UpdatesStatusesAndWhatNeedsRewriting) {
  ASSERT_TRUE(store_.WriteLoginData(Row("a", "t1")));
  ASSERT_TRUE(store_.WriteLoginData(Row("b", "t2")));
  ASSERT_TRUE(store_.SetAllLoginDataDeleted());
  ASSERT_TRUE(store_.SetStatus("b", 1));
  ASSERT_TRUE(store_.SetRemember("b", 1));
  ASSERT_TRUE(store_.SetStatus("nobody", 1));  // no row: nothing changes, no failure
  std::vector<LoginData> rows;
  ASSERT_EQ(store_.QueryAllLoginData(rows), 2);
  // Row a still has the status 2 that SetAllLoginDataDeleted gave it; b was put back to 1.
  EXPECT_EQ(rows[0].status, 2);
  EXPECT_EQ(rows[1].status, 1);
  EXPECT_EQ(rows[1].remember, 1);

  LoginData changed = Row("a", "t9");
  bool password_changed = false;
  EXPECT_TRUE(LoginDB::IsNeedUpdateData(&rows[0], &changed, password_changed));
  EXPECT_TRUE(password_changed);
  // The flag set by the comparison decides whether the token is written: here t1 becomes t9.
  ASSERT_TRUE(store_.UpdateLoginData("a", &changed, 1, password_changed));
  LoginData read;
  ASSERT_TRUE(store_.QueryLoginDataByUid("a", read));
  EXPECT_EQ(read.password, "t9");
  EXPECT_EQ(read.status, 1);

  LoginData renamed = read;
  renamed.name = "A'";
  // password_changed is still true from the earlier comparison, so this also shows that the call
  // clears it when the tokens match.
  EXPECT_TRUE(LoginDB::IsNeedUpdateData(&read, &renamed, password_changed));
  EXPECT_FALSE(password_changed);
  renamed.password = "ignored";  // not rewritten without the flag
  ASSERT_TRUE(store_.UpdateLoginData("a", &renamed, 2, false));
  ASSERT_TRUE(store_.QueryLoginDataByUid("a", read));
  EXPECT_EQ(read.name, "A'");
  EXPECT_EQ(read.password, "t9");
  EXPECT_FALSE(LoginDB::IsNeedUpdateData(&read, &read, password_changed));
}

// What a save of the logged-in account would leave, already there or not:
// only when it is can the save skip its commit.
TEST_F(LoginDBTest, HoldsAsCurrentOnlyWhenASaveWouldChangeNothing) {
  LoginData b = Row("b", "t2");
  b.remember = 1;
  ASSERT_TRUE(store_.WriteLoginData(Row("a", "t1")));
  ASSERT_TRUE(store_.WriteLoginData(b));
  EXPECT_FALSE(store_.HoldsAsCurrent(b)) << "a still has status 1";
  ASSERT_TRUE(store_.SetStatus("a", 2));
  EXPECT_TRUE(store_.HoldsAsCurrent(b));

  struct Case {
    const char* what;
    void (*change)(LoginData&);
  };
  // Each case alters one field of a copy of b's stored account, so a comparison that skipped that
  // field would fail under its name.
  const Case cases[] = {
      {"new token", [](LoginData& d) { d.password = "t3"; }},
      {"new name", [](LoginData& d) { d.name = "B"; }},
      {"new type", [](LoginData& d) { d.type = 1; }},
      {"remember", [](LoginData& d) { d.remember = 0; }},
      {"autologin", [](LoginData& d) { d.autologin = 0; }},
      {"another account", [](LoginData& d) { d.uid = "a"; }},
      {"no row yet", [](LoginData& d) { d.uid = "c"; }},
  };
  for (const Case& c : cases) {
    LoginData current = b;
    c.change(current);
    EXPECT_FALSE(store_.HoldsAsCurrent(current)) << c.what;
  }

  ASSERT_TRUE(store_.SetStatus("b", 2));
  EXPECT_FALSE(store_.HoldsAsCurrent(b)) << "its row is not marked current";
  ASSERT_TRUE(store_.SetStatus("b", 1));
  // b is current again, but status 0 on a is not enough: a must have 2 before the save can be
  // skipped.
  ASSERT_TRUE(store_.SetStatus("a", 0));
  EXPECT_FALSE(store_.HoldsAsCurrent(b)) << "another row is not marked earlier";
}

// The store is index.db's only writer: the rows of its last full read (the
// login manager's at start) answer the save's comparison when the login
// succeeds, until the store writes or opens again.
TEST_F(LoginDBTest, RowsOfTheLastFullReadStayKnownUntilTheStoreWrites) {
  LoginData a = Row("a", "t1");
  ASSERT_TRUE(store_.WriteLoginData(a));
  std::vector<LoginData> rows;
  ASSERT_EQ(store_.QueryAllLoginData(rows), 1);
  // Changes the file through a second LoginDB, which store_ does not notice. It reaches the same
  // file because SetUp set the data folder for the whole process, not for one object.
  auto mark_earlier_behind = [] {
    LoginDB other;
    ASSERT_TRUE(other.Load());
    ASSERT_TRUE(other.SetStatus("a", 2));
    other.Close();
  };
  mark_earlier_behind();
  EXPECT_TRUE(store_.HoldsAsCurrent(a)) << "answered from the rows read";

  ASSERT_TRUE(store_.SetRemember("a", 0));
  // With remember matching again, the status 2 written by the other store is the only difference
  // left.
  a.remember = 0;
  EXPECT_FALSE(store_.HoldsAsCurrent(a)) << "after a write the file is read: status 2 there";
  ASSERT_TRUE(store_.SetStatus("a", 1));
  EXPECT_TRUE(store_.HoldsAsCurrent(a));

  mark_earlier_behind();
  store_.Close();
  ASSERT_TRUE(store_.Load());
  EXPECT_FALSE(store_.HoldsAsCurrent(a)) << "opened again: read again";
}

}  // namespace
}  // namespace yub
