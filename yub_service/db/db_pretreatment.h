#ifndef YUB_SERVICE_DB_DB_PRETREATMENT_H_
#define YUB_SERVICE_DB_DB_PRETREATMENT_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>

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
  // failed copy never leaves less than there was before. A backup of a file
  // unchanged since the last one (same size, not modified after it, same
  // SQLite change counter) is not copied again.
  class DefaultDBRestore {
   public:
    DefaultDBRestore() = default;
    virtual ~DefaultDBRestore() = default;

    void SetRestoreInfo(IOSFileSystem* fs, const std::string& db_path, const std::string& backup_folder);
    [[nodiscard]] bool DoBackup();
    [[nodiscard]] bool DoRestore();
    void Clear();

    const std::string& backup_path() const { return backup_path_; }
    const std::string& backup_folder() const { return backup_folder_; }

   private:
    // Copies `from` over `to`, keeping the old `to` aside until the copy
    // is known to be complete.
    bool ReplaceWithCopy(const std::string& from, const std::string& to);
    // True when the backup already holds the file as it is now.
    bool BackupIsCurrent() const;

    IOSFileSystem* fs_ = nullptr;
    std::string db_path_;
    std::string db_folder_;
    std::string file_name_;
    std::string file_ext_;
    std::string backup_path_;
    std::string backup_folder_;
    std::string backup_file_name_;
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
  // A clean open at the newest version made a backup due. Taken at once
  // here; a store on a login's road takes it later (BackUpIfDue).
  virtual void OnBackupDue() { (void)BackUpIfDue(); }

  // Takes the due backup (a copy, or nothing when the backup is current);
  // false when none was due or the copy failed. Called where the file lock is
  // held or can be taken.
  [[nodiscard]] virtual bool BackUpIfDue();

  [[nodiscard]] bool DoPretreatment(IOSFileSystem* fs, const std::string& key,
                                    const std::list<std::string>& statements, const UpdateFunctions& upgrades);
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
  bool OpenStep(bool& is_new_file);
  bool PretreatLocked(bool& is_new_file);
  void RunCreateStatements();

  std::list<std::string> create_statements_;
  PretreatmentConfig config_;
  std::atomic<bool> done_{false};
  IOSFileSystem* fs_ = nullptr;
  // Handed to every open of this file. The SQLite wrapper does not apply
  // keys, so it never reaches the file or the log.
  std::string key_;
  DefaultDBRestore restore_;
  UpdateFunctions upgrades_;
  // Set by a clean open, cleared by the backup or the close; under the file lock.
  bool backup_due_ = false;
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

inline constexpr char kCreateVersionTableSql[] = "CREATE TABLE IF NOT EXISTS version(version INTEGER)";

}  // namespace db
}  // namespace base

#endif  // YUB_SERVICE_DB_DB_PRETREATMENT_H_
