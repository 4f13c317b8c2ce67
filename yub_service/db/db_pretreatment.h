#ifndef YUB_SERVICE_DB_DB_PRETREATMENT_H_
#define YUB_SERVICE_DB_DB_PRETREATMENT_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "extension/db/sqlite_auto_transaction.h"
#include "extension/db/sqlite_db.h"

namespace base {
namespace db {

// Opens one SQLite file and keeps it usable: checks it, repairs it from its
// backup when allowed, creates the tables of a new file, stamps and upgrades
// its schema version and refreshes the backup after a clean open. Runs on the
// thread of the store that owns it; the whole pre-treatment holds the file
// lock of the file-system interface, so a store operation never overlaps it.
template <typename VersionT>
class DBPretreatment {
 public:
  using UpdateFunction = std::function<bool(VersionT)>;
  using UpdateFunctions = std::map<VersionT, UpdateFunction>;

  struct PretreatmentConfig {
    PretreatmentConfig() { Clear(); }
    void Clear();

    std::string db_path;
    // Where the backup goes; empty means "db_file.back/" beside the file.
    std::string backup_folder;
    bool use_default_restore_procedure;
    bool enable_backup;
    bool enable_restore;
    VersionT newest_version;
    // Written into an existing file that has no version table yet.
    VersionT base_version;
    VersionT current_version;
  };

  // The file operations the pre-treatment needs; a store supplies them so
  // that its file lock is the one its statements take.
  class IOSFileSystem {
   public:
    virtual bool FilePathIsExist(const std::string& path, bool is_directory) = 0;
    virtual bool DeleteFile(const std::string& path) = 0;
    virtual bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) = 0;
    virtual bool CreateDir(const std::string& path) = 0;
    virtual bool GetDirFromPath(const std::string& path, std::string& dir) = 0;
    virtual bool GetFileNameFromPath(const std::string& path, std::string& name, std::string& ext) = 0;
    virtual bool MoveFileX(const std::string& from, const std::string& to) = 0;
    virtual void ClearTLSLastError() = 0;
    virtual int GetTLSLastError() = 0;
    virtual void LockDBFile() = 0;
    virtual void UnLockDBFile() = 0;

   protected:
    ~IOSFileSystem() = default;
  };

  // Copies the database to its backup and back. The file being replaced is
  // first set aside (its path + "_bk") and put back when the copy fails, so a
  // failed copy never leaves less than there was before.
  class DefaultDBRestore {
   public:
    DefaultDBRestore() = default;
    virtual ~DefaultDBRestore() = default;

    void SetRestoreInfo(IOSFileSystem* fs, const std::string& db_path, const std::string& backup_folder);
    [[nodiscard]] bool DoBackup();
    [[nodiscard]] bool DoRestore();
    // A backup made before it is known to be wanted: the copy waits beside
    // the backup (its path + "_ahead") until CommitStagedBackup puts it in
    // the backup's place in one rename, or Clear deletes it. False, with
    // nothing staged, when the backup folder is not there yet (creating it
    // would change the account's folder) or the copy fails.
    bool StageBackup();
    // The staged copy becomes the backup; with none staged (or a failed
    // rename) the backup is made now. The end is the same as DoBackup's.
    bool CommitStagedBackup();
    // Hands the staged copy's path (empty when none) and the backup's over
    // to a caller that commits it itself; this object forgets the copy.
    void TakeStagedBackup(std::string& staged, std::string& backup);
    // Puts `from` (copied, or moved when `move`) in the place of `to`,
    // keeping the old `to` aside (its path + "_bk") until the new one is
    // there, so a failure never leaves less than there was.
    static bool ReplaceKeepingAside(IOSFileSystem* fs, const std::string& from, const std::string& to, bool move);
    // Deletes every copy this object made and did not commit.
    void Clear();

    const std::string& backup_path() const { return backup_path_; }
    const std::string& backup_folder() const { return backup_folder_; }

   private:
    void DropStagedBackup();

    IOSFileSystem* fs_ = nullptr;
    std::string db_path_;
    std::string db_folder_;
    std::string file_name_;
    std::string file_ext_;
    std::string backup_path_;
    std::string backup_folder_;
    std::string backup_file_name_;
    std::string staged_path_;  // empty when nothing is staged
  };

  DBPretreatment() = default;
  virtual ~DBPretreatment();
  DBPretreatment(const DBPretreatment&) = delete;
  DBPretreatment& operator=(const DBPretreatment&) = delete;

  // Takes the configuration. Restore needs backup, and the default restore
  // procedure needs both, so the switches are brought into line here.
  virtual void Init(const PretreatmentConfig& config);
  virtual bool CloseDB();
  // A file that can neither be opened nor read, and was not restored: the
  // owner may repair it; true means "try once more".
  virtual bool OnDBFileBroken() { return false; }
  virtual bool OnDoOtheUpdate() { return true; }
  virtual void OnOpenDB(bool is_new_file) { (void)is_new_file; }
  virtual void OnNoVersionToBaseVersion() {}
  virtual void OnClear() {}
  virtual void Clear();

  [[nodiscard]] bool DoPretreatment(IOSFileSystem* fs, const std::string& key,
                                    const std::list<std::string>& statements, const UpdateFunctions& upgrades);
  // An opening made before it is known whether the store will be used (a
  // login that has not been answered yet). It changes no file: it opens only
  // a file that is there, closed cleanly and at the newest version, without
  // creating or repairing anything; schema statements that would change the
  // file are rolled back and the opening refused; the backup copy is staged.
  // True leaves the store open and verified, as DoPretreatment would, with
  // the last steps of a clean open (the backup's replacement, OnOpenDB) left
  // to ConfirmTentativeOpen, and with a read transaction open so that what
  // the owner reads next shares it; EndTentativeRead ends it. False leaves
  // the store closed: the usual open comes later.
  [[nodiscard]] bool DoTentativePretreatment(IOSFileSystem* fs, const std::string& key,
                                             const std::list<std::string>& statements,
                                             const UpdateFunctions& upgrades);
  // Ends the read transaction a successful DoTentativePretreatment left
  // open; nothing when none is open. The caller holds the file lock.
  void EndTentativeRead();
  // The tentatively opened store is wanted: finishes the open as
  // DoPretreatment would have finished it then, except that the file's mode
  // and the backup copy (the file as it was opened) are put in place only
  // at CommitConfirmedBackup, off the road of the login. Nothing for any
  // other store.
  void ConfirmTentativeOpen();
  bool IsTentativeOpen() const { return tentative_; }
  // The confirmed open's file mode is set and its backup copy becomes the
  // backup; nothing when none is owed. CloseDB runs it too. The caller holds
  // the file lock (or is the store's last user).
  void CommitConfirmedBackup();
  // Sets the owed mode and hands the backup copy over instead (see
  // DefaultDBRestore::TakeStagedBackup): false when no copy waits. The
  // caller holds the file lock.
  bool TakeConfirmedBackup(std::string& staged, std::string& backup);
  // DoBackup of the open file; the caller holds the file lock.
  bool BackupNow() { return restore_.DoBackup(); }
  [[nodiscard]] bool OpenDB(const std::string& path, const std::string& key, bool& is_new_file);
  [[nodiscard]] bool CatchDBFileBroken();
  bool UpdateDataBase();
  // Names come from the store's own code; anything but a plain SQL name is
  // refused rather than spliced into a statement.
  bool CheckFieldExist(const std::string& table, const std::string& field);
  [[nodiscard]] bool AddFieldToTable(const std::string& table, const std::string& field, const std::string& type);

  bool IsPretreatmentDone() const { return done_.load(std::memory_order_acquire); }
  const PretreatmentConfig& config() const { return config_; }
  base::db::SQLiteDB& db() { return db_; }

 protected:
  base::db::SQLiteDB db_;

 private:
  bool Pretreat(IOSFileSystem* fs, const std::string& key, const std::list<std::string>& statements,
                const UpdateFunctions& upgrades, bool tentative);
  bool OpenStep(bool& is_new_file);
  bool PretreatLocked(bool& is_new_file);
  bool PretreatTentativelyLocked();
  void RunCreateStatements();
  void SetOwedMode();

  std::list<std::string> create_statements_;
  PretreatmentConfig config_;
  std::atomic<bool> done_{false};
  IOSFileSystem* fs_ = nullptr;
  // Handed to every open of this file. The SQLite wrapper does not apply
  // keys, so it never reaches the file or the log.
  std::string key_;
  DefaultDBRestore restore_;
  UpdateFunctions upgrades_;
  // Open by DoTentativePretreatment and not confirmed yet.
  bool tentative_ = false;
  // Every statement outside a transaction takes the file's shared lock
  // again, looks for a hot journal and checks the file's change counter
  // (a dozen system calls); the reads of a tentative opening share one.
  std::unique_ptr<SQLiteAutoTransaction> tentative_read_;
  // Confirmed, with its backup copy still to be put in place.
  bool backup_to_commit_ = false;
  // Confirmed, with the owner-only mode a usual open gives the file still
  // to be set (a change of the file's inode, which costs the file system a
  // journal entry).
  bool mode_owed_ = false;
};

// The one-row `version` table of every database of the family.
template <typename VersionT>
class DBVersionOpration {
 public:
  // The value the version query gives when it cannot read the table.
  static constexpr VersionT kVersionError = INT32_MIN;
  // The value it gives for a table without a row.
  static constexpr VersionT kVersionNoRow = INT32_MIN + 1;

  static bool HasVersionTable(base::db::SQLiteDB* db);
  static VersionT CheckVersion(base::db::SQLiteDB* db);
  [[nodiscard]] static bool SetVersion(base::db::SQLiteDB* db, VersionT version);
  [[nodiscard]] static bool UpdateVersion(base::db::SQLiteDB* db, const VersionT& version);
};

extern template class DBPretreatment<int>;
extern template class DBVersionOpration<int>;

// Read-write, create, full mutex.
inline constexpr int kPrivateDatabaseOpenFlags = 0x00000002 | 0x00000004 | 0x00010000;

// Opens (creating when missing) a database file readable by its owner only.
// False, with `db` closed, when SQLite cannot open it.
[[nodiscard]] bool OpenPrivateDatabase(base::db::SQLiteDB& db, const std::string& path, const std::string& key);
// Opens a database file that must already be there, creating and changing
// nothing (no mode change either). False, with `db` closed, when it is
// missing, cannot be opened, or was not closed cleanly: a hot journal beside
// it (SQLite would roll it back into the file at the first read) or a
// write-ahead log (SQLite would make its index files).
[[nodiscard]] bool OpenQuietDatabase(base::db::SQLiteDB& db, const std::string& path, const std::string& key);

inline constexpr char kCreateVersionTableSql[] = "CREATE TABLE IF NOT EXISTS version(version INTEGER)";

}  // namespace db
}  // namespace base

#endif  // YUB_SERVICE_DB_DB_PRETREATMENT_H_
