/*
 * Opens SQLite stores on disk through BizServiceDatabaseSingleton and checks what an open does:
 * creating tables, moving the version forward, backing up, restoring a damaged file, and keeping
 * runtime data. TeamStore records the hooks the base class calls and can make its file copies
 * fail. The fixture must have core 0 registered before a store is opened, because path and key
 * come from it. A case usually prepares a file, sets the global switches, opens and closes a
 * store, then reads the file and its backup through a separate read-only connection, so that the
 * store's own answers are not the only evidence.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/core/global_config.h"
#include "core/core/yub_core_registry.h"
#include "extension/db/sqlite_db.h"
#include "extension/db/sqlite_statement.h"
#include "extension/encrypt/encrypt_impl.h"
#include "extension/file_util/file_util.h"
#include "extension/thread/thread_manager.h"
#include "support/numbered_thread.h"
#include "support/scoped_temp_dir.h"
#include "yub_service/db/biz_service_database.h"
#include "yub_service/db/store_backups.h"

namespace yub {
namespace service {
namespace {

// IF NOT EXISTS lets the statement pass on a file that already has the table, such as one a test
// built by hand.
constexpr char kTeamTableSql[] = "CREATE TABLE IF NOT EXISTS team(id TEXT PRIMARY KEY, name TEXT)";

// A per-user store with one table of its own, upgrade steps that record
// their calls, and a copy that can be made to fail.
class TeamStore : public BizServiceDatabaseSingleton<TeamStore> {
 public:
  // `upgrades` maps a version to the answer its step will give; a false stands for a failed
  // upgrade. Versions left out get no step.
  TeamStore(int base_version, int newest_version, std::map<int, bool> upgrades = {})
      : BizServiceDatabaseSingleton(base_version, newest_version, "team.db"), upgrades_(std::move(upgrades)) {}

  bool OnBeforCreateDatabase(PretreatmentConfig& config) override {
    (void)config;
    ++before_create_calls;
    AddCreateDBSql(kTeamTableSql);
    for (const auto& [version, result] : upgrades_) {
      // A structured binding cannot portably be captured by a lambda in C++17, so the answer is
      // copied into a plain local first. The lambda also holds `this`, so the step must not
      // outlive the store.
      const bool answer = result;
      AddUpdateFunction(version, [this, answer](int v) {
        upgrade_calls.push_back(v);
        return answer;
      });
    }
    return true;
  }
  void OnNoVersionToBaseVersion() override { ++no_version_calls; }
  // One entry is added for each call, so an empty vector also tells that the hook was not reached,
  // as after an upgrade that stopped early.
  void OnOpenDB(bool is_new_file) override { opened_new.push_back(is_new_file); }
  bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) override {
    // Fails before touching either path, so whatever is on disk afterwards is the work of the
    // caller's own clean-up.
    if (fail_copies)
      return false;
    return BizServiceDatabaseSingleton::CopyFile(from, to, fail_if_exists);
  }

  // Adds one row under the store's lock, which makes it usable from other threads while the store
  // is closed and reopened. False when the statement cannot be prepared, as on a closed store, or
  // when the row is not taken, as for an id already present, since `id` is the primary key.
  bool InsertTeam(const std::string& id) {
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    // Declared after the lock and so destroyed before the lock is released: the statement never
    // outlives the protected section.
    base::db::SQLiteStatement statement;
    if (db().Query(statement, "INSERT INTO team(id, name) VALUES (?, 'n')") != 0)
      return false;
    statement.BindText(1, id.c_str(), static_cast<int>(id.size()));
    return statement.NextRow() == 101;
  }

  int before_create_calls = 0;
  int no_version_calls = 0;
  std::vector<int> upgrade_calls;
  std::vector<bool> opened_new;
  bool fail_copies = false;

 private:
  std::map<int, bool> upgrades_;
};

// What an inspecting connection finds in a database file.
struct FileFacts {
  bool opened = false;
  std::vector<int> versions;  // rows of `version`
  std::vector<std::string> tables;
  std::vector<std::string> teams;
};

// First column of the result as text, with NULL given as an empty string. A query that cannot be
// prepared, for instance on a missing table, gives an empty list, so callers cannot tell a missing
// table from an empty one.
std::vector<std::string> Column(base::db::SQLiteDB& db, const char* sql) {
  std::vector<std::string> out;
  base::db::SQLiteStatement statement;
  if (db.Query(statement, sql) != 0)
    return out;
  while (statement.NextRow() == 100)
    out.push_back(statement.GetTextField(0) ? statement.GetTextField(0) : "");
  return out;
}

// Reads the file through its own read-only connection, so that looking at it does not change it. A
// missing or unreadable file gives empty facts instead of a failure; a test that expects rows then
// fails on the comparison.
FileFacts Inspect(const std::string& path) {
  FileFacts facts;
  base::db::SQLiteDB db;
  if (!nbase::FilePathIsExist(path, false) || !db.Open(path.c_str(), "", 1 /* read-only */))
    return facts;
  facts.tables = Column(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  facts.opened = !facts.tables.empty();
  // Rows must hold numbers: std::stoi throws on other text, and on the empty string that Column
  // gives for NULL.
  for (const std::string& v : Column(db, "SELECT version FROM version"))
    facts.versions.push_back(std::stoi(v));
  facts.teams = Column(db, "SELECT id FROM team ORDER BY id");
  (void)db.Close();
  return facts;
}

// Permission bits only, without the file type. A file that cannot be examined gives -1, which
// equals no real mode.
int ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

std::string ReadAll(const std::string& path) {
  std::string data;
  (void)nbase::ReadFileToString(path, data);
  return data;
}

// Core 0 registered with a user folder inside a temporary folder, and the
// global backup switches restored after each case.
class DBTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    base::core::GlobalConfig* config = base::core::GlobalConfig::GetInstance();
    // Copied before the first switch is changed; taken later, TearDown would put back this
    // fixture's values and leak them into other tests.
    saved_ = *config;
    config->enable_user_datafile_backup_ = true;
    config->enable_user_datafile_restore_ = false;
    config->enable_user_datafile_defrestoreproc_ = false;
    config->user_datafile_localbackup_folder_.clear();
    config->db_encrypt_key_.clear();
    core_ = base::core::IYubCore_Create(0, "yub core thread", {});
    core_->SetAppDataDirectory(dir_.path());
    core_->SetUid(std::string("alice"));
    base::core::IYubCore_Put(0, core_);
    // Asked for only after the data folder and the user are set. File names are appended to it
    // directly, so it has to end with a separator.
    user_dir_ = core_->GetUserDirectory();
    ASSERT_TRUE(nbase::CreateDirectory(user_dir_));
    db_path_ = user_dir_ + "team.db";
    // Where the backup goes when no folder is configured. The same name with a further "_bk" is
    // the old copy set aside during a copy, and must be gone when the open is over.
    backup_path_ = user_dir_ + "db_file.back/team.db.bk";
  }
  void TearDown() override {
    // A test may already have removed core 0 itself, as PathAndKeyFollowCoreZero does, so this can
    // be the second removal.
    base::core::IYubCore_Remove(0);
    *base::core::GlobalConfig::GetInstance() = saved_;
  }
  // Sets the three switches that together decide on a restore; a damaged file is replaced only
  // with all three on.
  void SetSwitches(bool backup, bool restore, bool default_restore) {
    base::core::GlobalConfig* config = base::core::GlobalConfig::GetInstance();
    config->enable_user_datafile_backup_ = backup;
    config->enable_user_datafile_restore_ = restore;
    config->enable_user_datafile_defrestoreproc_ = default_restore;
  }
  // A file at `version` holding the team "t1", with its backup.
  void MakeFileAtVersion(int version) {
    TeamStore store(1, version);
    // A fatal assertion returns only from this helper; the calling test goes on.
    ASSERT_TRUE(store.CreateDB());
    // The backup was taken while the store opened, before this row exists. The file therefore
    // holds "t1" and its backup does not, which is how later tests tell the two apart.
    ASSERT_TRUE(store.InsertTeam("t1"));
    store.CloseDB();
  }

  // Declared first and so destroyed last, after the core that was given its path.
  testing_support::ScopedTempDir dir_;
  base::core::GlobalConfig saved_;
  std::shared_ptr<base::core::IYubCore> core_;
  std::string user_dir_;
  std::string db_path_;
  std::string backup_path_;
};

TEST_F(DBTemplate, NewFileGetsTablesNewestVersionAndBackup) {
  // Steps 2 and 3 are offered although neither may run: the new file is stamped with 3 straight
  // away.
  TeamStore store(1, 3, {{2, true}, {3, true}});
  ASSERT_TRUE(store.CreateDB());
  EXPECT_TRUE(store.upgrade_calls.empty()) << "a new file is created at the newest version";
  EXPECT_EQ(store.opened_new, std::vector<bool>{true});
  EXPECT_EQ(store.GetDBPath(), db_path_);
  store.CloseDB();

  const FileFacts facts = Inspect(db_path_);
  // Only `team` is the test's own; the base class adds the other two. The list is in the name
  // order that Inspect asks for.
  EXPECT_EQ(facts.tables, (std::vector<std::string>{"runtime_data", "team", "version"}));
  EXPECT_EQ(facts.versions, std::vector<int>{3});
  const FileFacts backup = Inspect(backup_path_);
  EXPECT_EQ(backup.versions, std::vector<int>{3});
  EXPECT_FALSE(nbase::FilePathIsExist(backup_path_ + "_bk", false));
  EXPECT_EQ(ModeOf(db_path_), 0600);
  EXPECT_EQ(ModeOf(backup_path_), 0600);
  EXPECT_EQ(ModeOf(user_dir_ + "db_file.back"), 0700);
}

TEST_F(DBTemplate, OpenWithBackupOffMakesNoBackupAndReopenKeepsData) {
  // Restore stays on, so this also shows that opening a sound file does not need a backup to
  // exist.
  SetSwitches(false, true, true);
  MakeFileAtVersion(1);
  EXPECT_FALSE(nbase::FilePathIsExist(backup_path_, false));
  TeamStore store(1, 1);
  ASSERT_TRUE(store.CreateDB());
  EXPECT_EQ(store.opened_new, std::vector<bool>{false});
  store.CloseDB();
  EXPECT_EQ(Inspect(db_path_).teams, std::vector<std::string>{"t1"});
}

TEST_F(DBTemplate, UpgradesRunInOrderAndStopAtTheFirstFalse) {
  const struct {
    const char* name;
    std::map<int, bool> upgrades;
    std::vector<int> calls;
    // The last version whose step answered true. With 2 true and 3 false, the calls are 2 and 3
    // but the file stays at 2, and step 4 is not tried.
    int version;
    bool backed_up;  // the backup is refreshed only at the newest version
  } cases[] = {
      {"all succeed", {{2, true}, {3, true}, {4, true}}, {2, 3, 4}, 4, true},
      {"second fails", {{2, true}, {3, false}, {4, true}}, {2, 3}, 2, false},
      {"first fails", {{2, false}, {3, true}, {4, true}}, {2}, 1, false},
      {"steps beyond the newest are skipped", {{2, true}, {4, true}, {5, true}}, {2, 4}, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh folder; otherwise the file an earlier case left at version 4 would
    // need no upgrade.
    nbase::DeleteFile(user_dir_);
    ASSERT_TRUE(nbase::CreateDirectory(user_dir_));
    MakeFileAtVersion(1);
    TeamStore store(1, 4, c.upgrades);
    ASSERT_TRUE(store.CreateDB()) << "a failed upgrade leaves the store open";
    EXPECT_EQ(store.upgrade_calls, c.calls);
    // An upgrade that stops short does not reach OnOpenDB, though CreateDB still answers true.
    EXPECT_EQ(store.opened_new, c.backed_up ? std::vector<bool>{false} : std::vector<bool>{});
    store.CloseDB();
    EXPECT_EQ(Inspect(db_path_).versions, std::vector<int>{c.version});
    // The 1 is the backup MakeFileAtVersion left; a file stuck halfway must not replace it.
    EXPECT_EQ(Inspect(backup_path_).versions, std::vector<int>{c.backed_up ? 4 : 1});
  }
}

TEST_F(DBTemplate, FileWithoutVersionTableStartsAtTheBaseVersion) {
  {
    base::db::SQLiteDB db;
    ASSERT_TRUE(db.Open(db_path_.c_str(), "", base::db::kPrivateDatabaseOpenFlags));
    ASSERT_EQ(db.Query("CREATE TABLE team(id TEXT PRIMARY KEY, name TEXT); INSERT INTO team VALUES('old','n');"), 0);
    ASSERT_TRUE(db.Close());
  }
  // The file has tables but no version, so it counts as being at the base version, 2. Step 2 is
  // therefore passed over and only step 3 runs.
  TeamStore store(2, 3, {{2, true}, {3, true}});
  ASSERT_TRUE(store.CreateDB());
  EXPECT_EQ(store.no_version_calls, 1);
  EXPECT_EQ(store.upgrade_calls, std::vector<int>{3});
  store.CloseDB();
  const FileFacts facts = Inspect(db_path_);
  EXPECT_EQ(facts.versions, std::vector<int>{3});
  EXPECT_EQ(facts.teams, std::vector<std::string>{"old"});
  EXPECT_EQ(facts.tables, (std::vector<std::string>{"runtime_data", "team", "version"}));
}

TEST_F(DBTemplate, EmptyVersionTableRunsEveryUpgradeAndStaysEmpty) {
  {
    base::db::SQLiteDB db;
    ASSERT_TRUE(db.Open(db_path_.c_str(), "", base::db::kPrivateDatabaseOpenFlags));
    ASSERT_EQ(db.Query("CREATE TABLE version(version INTEGER);"), 0);
    ASSERT_TRUE(db.Close());
  }
  // Unlike a missing table, an empty one does not put the file at the base version: with base 1,
  // even step 1 runs, and OnNoVersionToBaseVersion is not called.
  TeamStore store(1, 3, {{1, true}, {2, true}, {3, true}});
  ASSERT_TRUE(store.CreateDB());
  EXPECT_EQ(store.no_version_calls, 0);
  EXPECT_EQ(store.upgrade_calls, (std::vector<int>{1, 2, 3}));
  store.CloseDB();
  EXPECT_TRUE(Inspect(db_path_).versions.empty());
}

TEST_F(DBTemplate, DamagedFileIsRestoredOnlyWhenBackupAndRestoreAreOn) {
  const struct {
    bool backup, restore, default_restore, restored;
  } cases[] = {
      {true, true, true, true},
      {true, true, false, false},
      {true, false, true, false},
      {false, true, true, false},
  };
  // Has no SQLite header, so it cannot be opened as a database.
  const std::string garbage(8192, '\x5a');
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.backup << c.restore << c.default_restore);
    nbase::DeleteFile(user_dir_);
    ASSERT_TRUE(nbase::CreateDirectory(user_dir_));
    // The backup has to be on here whatever the case says, since the case needs a good backup to
    // start from. Its own switches are set only after the file is damaged.
    SetSwitches(true, false, false);
    MakeFileAtVersion(1);  // the backup holds the table, not yet the row
    ASSERT_EQ(nbase::WriteFile(db_path_, garbage), static_cast<int>(garbage.size()));

    SetSwitches(c.backup, c.restore, c.default_restore);
    TeamStore store(1, 1);
    EXPECT_EQ(store.CreateDB(), c.restored);
    store.CloseDB();
    if (c.restored) {
      const FileFacts facts = Inspect(db_path_);
      EXPECT_EQ(facts.versions, std::vector<int>{1});
      // The restored file comes from the backup, which was taken before "t1" was added, so the
      // table is there and empty.
      EXPECT_TRUE(facts.teams.empty());
    } else {
      EXPECT_EQ(ReadAll(db_path_), garbage) << "a broken file is left for the owner";
    }
    EXPECT_FALSE(nbase::FilePathIsExist(db_path_ + "_bk", false));
    // Also guards against the reverse copy: the damaged file must not be backed up over the good
    // one.
    EXPECT_EQ(Inspect(backup_path_).versions, std::vector<int>{1}) << "the good backup is kept";
  }
}

TEST_F(DBTemplate, BackupSetsTheOldCopyAsideAndPutsItBackWhenTheCopyFails) {
  MakeFileAtVersion(1);  // backup without the row "t1"
  {
    TeamStore store(1, 1);
    // Set before the open, because the backup is taken during CreateDB. The copy is attempted at
    // all only because "t1" made the file differ from its backup.
    store.fail_copies = true;
    ASSERT_TRUE(store.CreateDB()) << "a failed backup does not fail the open";
    store.CloseDB();
  }
  EXPECT_TRUE(Inspect(backup_path_).teams.empty()) << "the earlier backup is back in place";
  EXPECT_FALSE(nbase::FilePathIsExist(backup_path_ + "_bk", false));
  {
    TeamStore store(1, 1);
    ASSERT_TRUE(store.CreateDB());
    store.CloseDB();
  }
  // The same open with working copies now brings the row over, so the failure before left nothing
  // that blocks a later backup.
  EXPECT_EQ(Inspect(backup_path_).teams, std::vector<std::string>{"t1"});
  EXPECT_FALSE(nbase::FilePathIsExist(backup_path_ + "_bk", false));
}

TEST_F(DBTemplate, RestoreSetsTheBrokenFileAsideAndPutsItBackWhenTheCopyFails) {
  MakeFileAtVersion(1);
  const std::string garbage(4096, '\x01');
  ASSERT_EQ(nbase::WriteFile(db_path_, garbage), static_cast<int>(garbage.size()));
  SetSwitches(true, true, true);
  TeamStore store(1, 1);
  // The restore goes through CopyFile too, so the open has nothing to fall back on and must fail
  // with the file's bytes as they were.
  store.fail_copies = true;
  EXPECT_FALSE(store.CreateDB());
  store.CloseDB();
  EXPECT_EQ(ReadAll(db_path_), garbage);
  EXPECT_FALSE(nbase::FilePathIsExist(db_path_ + "_bk", false));
}

// Identity of a file's current copy: a fresh copy has a new inode (the old
// backup is moved aside and a new file made) and a new change time.
std::string CopyIdentity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0)
    return "missing";
  // An inode number may be used again once the old file is deleted, so the change time is joined
  // to it.
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

TEST_F(DBTemplate, BackupIsSkippedWhileTheFileIsUnchangedAndTakenOnceItChanged) {
  const struct {
    const char* name;
    // Runs on an open store, after that open has taken its backup.
    std::function<void(TeamStore&)> change;
    bool copied;
  } cases[] = {
      {"unchanged", [](TeamStore&) {}, false},
      {"a row added", [](TeamStore& store) { ASSERT_TRUE(store.InsertTeam("t2")); }, true},
      {"a row changed in place, same size",
       [](TeamStore& store) {
         std::lock_guard<std::recursive_mutex> hold(store.db_lock());
         // One letter for another keeps the row, and so the file, at the same size.
         ASSERT_EQ(0, store.db().Query("UPDATE team SET name = 'm' WHERE id = 't1'"));
       },
       true},
      {"a commit that keeps the size and the time",
       [this](TeamStore& store) {
         struct stat st {};
         ASSERT_EQ(0, stat(db_path_.c_str(), &st));
         {
           std::lock_guard<std::recursive_mutex> hold(store.db_lock());
           ASSERT_EQ(0, store.db().Query("UPDATE team SET name = 'k' WHERE id = 't1'"));
         }
         // Puts the old modification time back after the commit. Size and time now match the
         // earlier state, so a check on these two alone would miss the change.
         const struct timespec old_times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(0, utimensat(AT_FDCWD, db_path_.c_str(), old_times, 0));
       },
       true},
      {"modified after the backup without a commit",
       [this](TeamStore&) {
         // The access time is left alone and the modification time is set five seconds ahead,
         // clearly later than the backup just made. The contents are unchanged, yet a copy is
         // expected.
         struct timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
         ASSERT_EQ(0, clock_gettime(CLOCK_REALTIME, &later[1]));
         later[1].tv_sec += 5;
         ASSERT_EQ(0, utimensat(AT_FDCWD, db_path_.c_str(), later, 0));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nbase::DeleteFile(user_dir_);
    ASSERT_TRUE(nbase::CreateDirectory(user_dir_));
    MakeFileAtVersion(1);
    {
      TeamStore store(1, 1);
      // This open brings the backup level with the file, which has held "t1" since after its first
      // backup. Without it even the "unchanged" case would be copied.
      ASSERT_TRUE(store.CreateDB());
      c.change(store);
      store.CloseDB();
    }
    // Taken before the second open, which is the one under test.
    const std::string before = CopyIdentity(backup_path_);
    std::vector<std::string> teams_before = Inspect(db_path_).teams;
    TeamStore store(1, 1);
    ASSERT_TRUE(store.CreateDB());
    store.CloseDB();
    EXPECT_EQ(c.copied, CopyIdentity(backup_path_) != before);
    EXPECT_EQ(teams_before, Inspect(backup_path_).teams) << "the backup holds the file as it is";
    EXPECT_EQ(ReadAll(db_path_), ReadAll(backup_path_));
    EXPECT_FALSE(nbase::FilePathIsExist(backup_path_ + "_bk", false));
  }
}

// While a login's stores open, a store's backup waits; once the login's
// answer is out it is taken on the store's own thread, and a store that goes
// away first drops it.
TEST_F(DBTemplate, BackupWaitsForTheLoginsAnswerThenRunsOnTheStoresThread) {
  constexpr int64_t kStoreThread = 104;
  testing_support::NumberedThread thread(kStoreThread, "store thread");
  MakeFileAtVersion(1);
  {
    TeamStore store(1, 1);
    ASSERT_TRUE(store.CreateDB());
    // Leaves the file with "t1" and "t2" and the backup with "t1" only, so there is a backup due
    // at the next open.
    ASSERT_TRUE(store.InsertTeam("t2"));
    store.CloseDB();
  }
  class ThreadNotingStore : public TeamStore {
   public:
    ThreadNotingStore() : TeamStore(1, 1) {}
    bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) override {
      // Noted at the moment of the copy, so it tells which thread does the work and not which one
      // asked for it.
      copied_on = nbase::ThreadManager::QueryThreadId(nbase::ThreadManager::CurrentThread());
      return TeamStore::CopyFile(from, to, fail_if_exists);
    }
    // The start value means that no copy was made. Atomic because the store thread writes it and
    // the test thread reads it.
    std::atomic<int64_t> copied_on{-2};
  };
  ThreadNotingStore store;
  // Must come before the open, since that is when the backup would otherwise be taken.
  StoreBackups::HoldForLogin();
  thread.Run([&] { ASSERT_TRUE(store.CreateDB()); });
  // Lets anything already posted to the store thread run, so that a copy made too early would show
  // in the next check.
  thread.Flush();
  EXPECT_EQ(store.copied_on.load(), -2) << "no copy while the login's stores open";
  EXPECT_EQ(Inspect(backup_path_).teams, std::vector<std::string>{"t1"});
  StoreBackups::ReleaseAfterLogin();
  thread.Flush();
  EXPECT_EQ(store.copied_on.load(), kStoreThread);
  EXPECT_EQ(Inspect(backup_path_).teams, (std::vector<std::string>{"t1", "t2"}));
  thread.Run([&] { store.CloseDB(); });

  {
    ThreadNotingStore gone;
    StoreBackups::HoldForLogin();
    thread.Run([&] { ASSERT_TRUE(gone.CreateDB()); });
    // Makes the file differ from its backup again: if the waiting backup ran after all, "t3" would
    // appear in it.
    ASSERT_TRUE(gone.InsertTeam("t3"));
    // Closed, and then destroyed, before the release, which must not reach a store that is gone.
    thread.Run([&] { gone.CloseDB(); });
  }
  StoreBackups::ReleaseAfterLogin();
  thread.Flush();
  EXPECT_EQ(Inspect(backup_path_).teams, (std::vector<std::string>{"t1", "t2"})) << "a closed store's backup is dropped";

  // The restore from a backup taken after a login gives that backup back.
  const std::string garbage(4096, '\x07');
  ASSERT_EQ(nbase::WriteFile(db_path_, garbage), static_cast<int>(garbage.size()));
  SetSwitches(true, true, true);
  TeamStore restored(1, 1);
  ASSERT_TRUE(restored.CreateDB());
  restored.CloseDB();
  // "t3" was only in the damaged file, so the restore ends at the last backup's two rows.
  EXPECT_EQ(Inspect(db_path_).teams, (std::vector<std::string>{"t1", "t2"}));
}

TEST_F(DBTemplate, ConfiguredBackupFolderIsUsedAsGiven) {
  // Neither the user's folder nor "db_file.back" is put in between: the backup's name follows this
  // text directly.
  const std::string folder = dir_.path() + "/backups/";
  base::core::GlobalConfig::GetInstance()->user_datafile_localbackup_folder_ = folder;
  MakeFileAtVersion(1);
  EXPECT_EQ(Inspect(folder + "team.db.bk").versions, std::vector<int>{1});
  EXPECT_FALSE(nbase::FilePathIsExist(backup_path_, false));
}

TEST_F(DBTemplate, RuntimeDataIsBoundStoredAndReplaced) {
  // Would end the statement and drop the table if it were pasted into SQL; bound as a value, it is
  // just an odd key.
  const std::string hostile = "k'); DROP TABLE team; --";
  {
    TeamStore store(1, 1);
    ASSERT_TRUE(store.CreateDB());
    RunTimeData* data = store.runtime_data();
    ASSERT_NE(data, nullptr);
    // The last argument asks for the item to be written to the table as well; with false it lives
    // in memory until the store is reopened.
    EXPECT_TRUE(data->UpdateData(RunTimeDataItem(hostile, "it's", true), true));
    EXPECT_TRUE(data->UpdateData(RunTimeDataItem("off", "hidden", false), true));
    EXPECT_TRUE(data->UpdateData(RunTimeDataItem(hostile, "second", true), true));
    RunTimeDataItem item(hostile);
    ASSERT_TRUE(data->GetData(item));
    EXPECT_EQ(item.value, "second");
    EXPECT_TRUE(data->UpdateData(RunTimeDataItem("memory only", "v"), false));
    store.CloseDB();
  }
  // A second store has to load from the file, so what it finds was really saved.
  TeamStore store(1, 1);
  ASSERT_TRUE(store.CreateDB());
  RunTimeData* data = store.runtime_data();
  RunTimeDataItem item(hostile);
  ASSERT_TRUE(data->GetData(item));
  EXPECT_EQ(item.value, "second");
  EXPECT_TRUE(data->IsKeyValid(hostile));
  EXPECT_TRUE(data->HasKey("off"));
  EXPECT_FALSE(data->IsKeyValid("off"));
  RunTimeDataItem off("off");
  ASSERT_TRUE(data->GetData(off));
  EXPECT_EQ(off.value, "") << "an invalid item's value is not loaded";
  EXPECT_FALSE(data->HasKey("memory only"));
  store.CloseDB();
  EXPECT_EQ(Inspect(db_path_).tables, (std::vector<std::string>{"runtime_data", "team", "version"}));
}

TEST_F(DBTemplate, PathAndKeyFollowCoreZero) {
  base::core::GlobalConfig::GetInstance()->db_encrypt_key_ = "secret";
  TeamStore store(1, 1);
  // The digest is taken over the user id followed by the configured key, in that order.
  EXPECT_EQ(store.GetEncryptKey(), base::extension::GetMD5("alice" + std::string("secret")));
  ASSERT_TRUE(store.CreateDB()) << "the key is accepted and not applied";
  store.CloseDB();
  // A plain SQLite file begins with these 16 bytes, the last of them a NUL. The explicit length
  // keeps that NUL; without it the string would end at 15 characters and the comparison would
  // fail.
  EXPECT_EQ(ReadAll(db_path_).compare(0, 16, std::string("SQLite format 3\0", 16)), 0);

  base::core::GlobalConfig::GetInstance()->db_encrypt_key_.clear();
  EXPECT_EQ(store.GetEncryptKey(), "");

  // The path is worked out when asked for, so a store built while core 0 existed loses its path as
  // soon as the core is removed.
  base::core::IYubCore_Remove(0);
  EXPECT_EQ(store.GetDBPath(), "");
  EXPECT_EQ(store.GetEncryptKey(), "");
  EXPECT_FALSE(store.CreateDB());
  EXPECT_EQ(store.before_create_calls, 1) << "no path: the hook is not asked";
}

TEST_F(DBTemplate, CloseThenOpenAgainAsksTheHooksAfresh) {
  TeamStore store(1, 1);
  ASSERT_TRUE(store.CreateDB());
  ASSERT_TRUE(store.CreateDB()) << "a second open of an open store";
  // The second CreateDB finds the store open and succeeds without going through the hooks again.
  EXPECT_EQ(store.before_create_calls, 1);
  EXPECT_TRUE(store.CloseDB());
  EXPECT_TRUE(store.CloseDB()) << "closing a closed store";
  EXPECT_FALSE(store.InsertTeam("x"));
  ASSERT_TRUE(store.CreateDB());
  EXPECT_EQ(store.before_create_calls, 2);
  EXPECT_TRUE(store.InsertTeam("x"));
}

TEST_F(DBTemplate, FieldsAreCheckedAndAddedByPlainNamesOnly) {
  TeamStore store(1, 1);
  ASSERT_TRUE(store.CreateDB());
  EXPECT_TRUE(store.CheckFieldExist("team", "name"));
  EXPECT_FALSE(store.CheckFieldExist("team", "tag"));
  EXPECT_TRUE(store.AddFieldToTable("team", "tag", "INTEGER DEFAULT 0"));
  EXPECT_TRUE(store.CheckFieldExist("team", "tag"));
  // True because the field is there, even though the definition differs from the one it was added
  // with.
  EXPECT_TRUE(store.AddFieldToTable("team", "tag", "INTEGER")) << "an existing field";
  // The definition is checked as well as the names: "INTEGER DEFAULT 0" passes, but a semicolon
  // with a second statement does not.
  EXPECT_FALSE(store.AddFieldToTable("team", "x", "TEXT; DROP TABLE team"));
  EXPECT_FALSE(store.AddFieldToTable("team\"; DROP TABLE team; --", "x", "TEXT"));
  EXPECT_FALSE(store.CheckFieldExist("team)", "name"));
  store.CloseDB();
  EXPECT_EQ(Inspect(db_path_).tables, (std::vector<std::string>{"runtime_data", "team", "version"}));
}

TEST_F(DBTemplate, MigrationCopiesGetTheSchemaOrTheData) {
  TeamStore store(1, 2);
  ASSERT_TRUE(store.CreateDB());
  ASSERT_TRUE(store.InsertTeam("t1"));
  EXPECT_EQ(store.GetDBVersion(), 2);

  const std::string empty_path = dir_.path() + "/empty.db";
  // Copies the tables without their rows, the version's included, so whoever fills this file has
  // to write the version too.
  std::shared_ptr<base::db::SQLiteDB> empty = store.CreateEmptyDBAndOpen(empty_path);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Close());
  const FileFacts empty_facts = Inspect(empty_path);
  EXPECT_EQ(empty_facts.tables, (std::vector<std::string>{"runtime_data", "team", "version"}));
  EXPECT_TRUE(empty_facts.versions.empty());
  EXPECT_TRUE(empty_facts.teams.empty());
  EXPECT_EQ(ModeOf(empty_path), 0600);

  const std::string copy_path = dir_.path() + "/copy.db";
  // Taken while the store is open, and must already hold the row inserted above.
  std::shared_ptr<base::db::SQLiteDB> copy = store.CopyCurrentDBAndOpen(copy_path);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->Close());
  EXPECT_EQ(Inspect(copy_path).teams, std::vector<std::string>{"t1"});

  // Missing parent folders are not created; the answer is then a null pointer.
  EXPECT_FALSE(store.CreateEmptyDBAndOpen(dir_.path() + "/missing/folder/x.db"));
  store.CloseDB();
}

TEST_F(DBTemplate, RuntimeDataAndStatementsFromManyThreadsWhileTheStoreReopens) {
  TeamStore store(1, 1);
  ASSERT_TRUE(store.CreateDB());
  // Fetched once and used by the writers across the reopens, so the object must stay the same
  // while the store lives.
  RunTimeData* data = store.runtime_data();
  constexpr int kWrites = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // Each writer has its own key, k0 to k2. Results are ignored because they depend on whether
    // the store is open at that moment; what counts is that the threads get along without a crash
    // or a deadlock.
    threads.emplace_back([data, t] {
      for (int i = 0; i < kWrites; ++i) {
        // A save that meets the closed store answers false; a reopen then
        // reloads the table without it.
        (void)data->UpdateData(RunTimeDataItem("k" + std::to_string(t), std::to_string(i)), true);
      }
    });
  }
  threads.emplace_back([&store] {
    for (int i = 0; i < kWrites; ++i)
      (void)store.InsertTeam("team" + std::to_string(i));
  });
  threads.emplace_back([&store] {
    for (int i = 0; i < 5; ++i) {
      store.CloseDB();
      // Each round ends with an open, so the store is open once this thread is joined.
      EXPECT_TRUE(store.CreateDB());
    }
  });
  for (auto& thread : threads)
    thread.join();
  ASSERT_TRUE(store.CreateDB());
  EXPECT_TRUE(data->UpdateData(RunTimeDataItem("k0", "last"), true));
  // Reads the table again, so the value checked next comes from the file and not from what
  // UpdateData kept in memory.
  ASSERT_TRUE(data->LoadData(&store.db()));
  RunTimeDataItem item("k0");
  ASSERT_TRUE(data->GetData(item));
  EXPECT_EQ(item.value, "last");
  store.CloseDB();
  EXPECT_FALSE(data->UpdateData(RunTimeDataItem("k1", "closed"), true)) << "no connection to write to";
}

}  // namespace
}  // namespace service
}  // namespace yub
