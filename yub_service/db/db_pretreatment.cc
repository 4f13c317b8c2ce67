/*
 * Opens a SQLite file, brings its schema up to date and keeps a backup copy. Init takes the
 * configuration first; DoPretreatment then holds the file lock while it opens the file, runs the
 * create statements, reads the version and applies the upgrades. A file that cannot be opened or
 * read goes through CatchDBFileBroken and is tried once more. The version table decides which
 * upgrades run, and config_.current_version follows it. CloseDB resets everything, the
 * configuration included, so Init must run again before the next pretreatment.
 */
#include "yub_service/db/db_pretreatment.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "extension/db/sqlite_auto_transaction.h"
#include "extension/db/sqlite_statement.h"
#include "extension/log/log.h"

namespace base {
namespace db {

namespace {

// These are SQLite's own result codes, compared with what the wrapper returns, so they cannot be
// renumbered.
constexpr int kSQLiteOk = 0;
constexpr int kSQLiteRow = 100;
constexpr int kSQLiteDone = 101;

// A plain SQL name: letters, digits and "_", not starting with a digit.
bool IsPlainName(const std::string& name) {
  // The cast matters: the ctype functions are undefined for negative char values, which bytes
  // above 127 can be.
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_')
      return false;
  }
  return true;
}

// A column type with an optional simple default ("INTEGER DEFAULT 0",
// "TEXT DEFAULT ''"): no statement separator, comment or quote games.
bool IsPlainColumnType(const std::string& type) {
  if (type.empty() || type.find("--") != std::string::npos)
    return false;
  for (unsigned char c : type) {
    if (!std::isalnum(c) && c != '_' && c != ' ' && c != '(' && c != ')' && c != ',' && c != '\'' &&
        c != '.' && c != '-')
      return false;
  }
  return true;
}

// Runs one statement that takes a single integer.
int RunWithInt(base::db::SQLiteDB* db, const char* sql, int value) {
  base::db::SQLiteStatement statement;
  int code = db->Query(statement, sql);
  if (code != kSQLiteOk)
    return code;
  statement.BindInt(1, value);
  code = statement.NextRow();
  // A finished statement and one that yields a row both count as success, so callers compare with
  // a single value.
  return code == kSQLiteDone || code == kSQLiteRow ? kSQLiteOk : code;
}

// What tells one state of a database file from another without reading it.
struct FileStamp {
  bool read = false;
  off_t size = 0;
  struct timespec modified {};
  // Bytes 24 to 27 of the header: SQLite raises this counter at every
  // commit that changes the file.
  uint32_t change_counter = 0;
};

FileStamp StampOf(const std::string& path) {
  FileStamp stamp;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return stamp;
  struct stat st {};
  unsigned char counter[4] = {};
  // All four bytes must arrive. A file shorter than 28 bytes, an empty one included, leaves read
  // false and so never matches another stamp.
  if (fstat(fd, &st) == 0 && pread(fd, counter, sizeof(counter), 24) == static_cast<ssize_t>(sizeof(counter))) {
    stamp.read = true;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    // The counter is stored big-endian: bytes 0, 0, 1, 2 give 258.
    stamp.change_counter = (uint32_t{counter[0]} << 24) | (uint32_t{counter[1]} << 16) |
                           (uint32_t{counter[2]} << 8) | uint32_t{counter[3]};
  }
  close(fd);
  return stamp;
}

// Equal times count as not later, down to the nanosecond.
bool NotLaterThan(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec <= b.tv_nsec);
}

}  // namespace

bool OpenPrivateDatabase(base::db::SQLiteDB& db, const std::string& path, const std::string& key) {
  // The opening makes the file (and so its journals) owner-only.
  if (!db.Open(path.c_str(), key, kPrivateDatabaseOpenFlags) || !db.IsValid()) {
    (void)db.Close();
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// PretreatmentConfig

template <typename VersionT>
void DBPretreatment<VersionT>::PretreatmentConfig::Clear() {
  db_path.clear();
  backup_folder.clear();
  // The constructor calls this too, so the plain fields never start uninitialised. By default
  // backups are made and restoring has to be switched on.
  use_default_restore_procedure = false;
  enable_backup = true;
  enable_restore = false;
  newest_version = 1;
  base_version = 1;
  current_version = 1;
}

// ---------------------------------------------------------------------------
// DefaultDBRestore

template <typename VersionT>
void DBPretreatment<VersionT>::DefaultDBRestore::SetRestoreInfo(IOSFileSystem* fs, const std::string& db_path,
                                                                const std::string& backup_folder) {
  fs_ = fs;
  db_path_ = db_path;
  db_folder_.clear();
  file_name_.clear();
  file_ext_.clear();
  if (fs_) {
    fs_->GetDirFromPath(db_path_, db_folder_);
    fs_->GetFileNameFromPath(db_path_, file_name_, file_ext_);
  }
  backup_file_name_ = file_name_ + ".bk";
  // Names are appended directly, so a folder given by the caller must end in a separator. With
  // folder "/u/" and file name "a.db" the default backup path is "/u/db_file.back/a.db.bk".
  backup_folder_ = backup_folder.empty() ? db_folder_ + "db_file.back/" : backup_folder;
  backup_path_ = backup_folder_ + backup_file_name_;
}

// Both callers hold the file lock here. The old target is renamed, not copied, so its content
// stays whole under the other name while the new copy is written.
template <typename VersionT>
bool DBPretreatment<VersionT>::DefaultDBRestore::ReplaceWithCopy(const std::string& from, const std::string& to) {
  const std::string aside = to + "_bk";
  bool set_aside = false;
  if (fs_->FilePathIsExist(to, false))
    set_aside = fs_->MoveFileX(to, aside);
  const bool ok = fs_->CopyFile(from, to, false);
  if (ok) {
    if (set_aside)
      fs_->DeleteFile(aside);
  } else if (fs_->FilePathIsExist(aside, false)) {
    // Whatever the failed copy left behind goes first, so the name is free for the old file to
    // move back.
    fs_->DeleteFile(to);
    if (!fs_->MoveFileX(aside, to))
      YLOG_ERR("DB file set aside could not be put back: {0}") << aside;
  }
  return ok;
}

template <typename VersionT>
bool DBPretreatment<VersionT>::DefaultDBRestore::BackupIsCurrent() const {
  // The backup is a copy made after the file's last change: a later change
  // shows in the file's size, its modification time or its change counter.
  const FileStamp file = StampOf(db_path_);
  const FileStamp backup = StampOf(backup_path_);
  // A file that could not be read makes this false, so a missing backup leads to a fresh copy.
  return file.read && backup.read && file.size == backup.size && file.change_counter == backup.change_counter &&
         NotLaterThan(file.modified, backup.modified);
}

template <typename VersionT>
bool DBPretreatment<VersionT>::DefaultDBRestore::DoBackup() {
  if (!fs_)
    return false;
  // Cleared first so that the error number logged below does not stem from earlier work.
  fs_->ClearTLSLastError();
  if (!fs_->FilePathIsExist(db_path_, false))
    return false;
  // True therefore means that the backup is up to date, not that a copy was made.
  if (BackupIsCurrent())
    return true;
  // The second existence check covers a folder that someone else made between the first check and
  // the creation, which would then fail.
  if (!fs_->FilePathIsExist(backup_folder_, true) && !fs_->CreateDir(backup_folder_) &&
      !fs_->FilePathIsExist(backup_folder_, true))
    return false;
  // BackUpIfDue already holds this lock when it calls here, so the file interface must supply a
  // lock that its owner can take again.
  fs_->LockDBFile();
  const bool ok = ReplaceWithCopy(db_path_, backup_path_);
  fs_->UnLockDBFile();
  if (!ok)
    YLOG_ERR("DB backup failed, error {0}") << fs_->GetTLSLastError();
  return ok;
}

// The database must be closed before this runs, since its file is replaced; CatchDBFileBroken sees
// to that.
template <typename VersionT>
bool DBPretreatment<VersionT>::DefaultDBRestore::DoRestore() {
  if (!fs_)
    return false;
  fs_->ClearTLSLastError();
  // Without a backup the database file is left untouched.
  if (!fs_->FilePathIsExist(backup_path_, false))
    return false;
  if (!fs_->FilePathIsExist(db_folder_, true) && !fs_->CreateDir(db_folder_))
    return false;
  fs_->LockDBFile();
  const bool ok = ReplaceWithCopy(backup_path_, db_path_);
  fs_->UnLockDBFile();
  YLOG_APP("DB restored from backup: {0}, error {1}") << ok << fs_->GetTLSLastError();
  return ok;
}

template <typename VersionT>
void DBPretreatment<VersionT>::DefaultDBRestore::Clear() {
  fs_ = nullptr;
  db_path_.clear();
  db_folder_.clear();
  file_name_.clear();
  file_ext_.clear();
  backup_path_.clear();
  backup_folder_.clear();
  backup_file_name_.clear();
}

// ---------------------------------------------------------------------------
// DBPretreatment

template <typename VersionT>
DBPretreatment<VersionT>::~DBPretreatment() {
  // Lowered before the close so that IsPretreatmentDone stops reporting a usable database first.
  done_.store(false);
  (void)db_.Close();
  // Clear() is virtual; at this point only this class's version runs.
  DBPretreatment::Clear();
}

template <typename VersionT>
void DBPretreatment<VersionT>::Init(const PretreatmentConfig& config) {
  config_ = config;
  // With backup off, a requested restore is dropped as well, together with the default procedure.
  if (!config_.enable_backup) {
    config_.enable_restore = false;
    config_.use_default_restore_procedure = false;
  } else if (!config_.enable_restore) {
    config_.use_default_restore_procedure = false;
  }
}

template <typename VersionT>
bool DBPretreatment<VersionT>::CloseDB() {
  done_.store(false);
  (void)db_.Close();
  Clear();
  return true;
}

// The owner's OnClear runs last, when the state here is already empty. Setting fs_ to null also
// makes a later BackUpIfDue return false.
template <typename VersionT>
void DBPretreatment<VersionT>::Clear() {
  backup_due_ = false;
  upgrades_.clear();
  fs_ = nullptr;
  key_.clear();
  create_statements_.clear();
  config_.Clear();
  restore_.Clear();
  OnClear();
}

template <typename VersionT>
bool DBPretreatment<VersionT>::DoPretreatment(IOSFileSystem* fs, const std::string& key,
                                              const std::list<std::string>& statements,
                                              const UpdateFunctions& upgrades) {
  // After a success, further calls return at once and ignore their arguments until CloseDB. After
  // a failure, the next call runs the whole sequence again.
  if (done_.load(std::memory_order_acquire))
    return true;
  if (!fs)
    return false;
  fs->LockDBFile();
  fs_ = fs;
  key_ = key;
  create_statements_ = statements;
  upgrades_ = upgrades;
  // Must precede the opening, because a broken file may be restored from these paths during it.
  restore_.SetRestoreInfo(fs_, config_.db_path, config_.backup_folder);

  bool is_new_file = false;
  const bool result = PretreatLocked(is_new_file);
  // Set only after the whole run, so the flag is still false while OnBackupDue and OnOpenDB are
  // called.
  done_.exchange(result);
  // Unlocks through the argument rather than fs_, which Clear sets to null.
  fs->UnLockDBFile();
  return result;
}

template <typename VersionT>
bool DBPretreatment<VersionT>::PretreatLocked(bool& is_new_file) {
  if (!OpenStep(is_new_file))
    return false;
  VersionT version = DBVersionOpration<VersionT>::CheckVersion(&db_);
  if (version == DBVersionOpration<VersionT>::kVersionError) {
    YLOG_ERR("DB version unreadable, the file is broken");
    // After a restore or an owner's repair the file is opened and its version read once more; a
    // second failure is final.
    if (!CatchDBFileBroken() || !OpenStep(is_new_file))
      return false;
    version = DBVersionOpration<VersionT>::CheckVersion(&db_);
    if (version == DBVersionOpration<VersionT>::kVersionError)
      return false;
  }
  config_.current_version = version;
  // A failed upgrade does not fail the pretreatment, but it skips the backup and OnOpenDB, so the
  // earlier backup stays. With a file at 2, newest version 4, step 3 done and step 4 failed,
  // current_version is 3 and the result is still true.
  if (UpdateDataBase() && config_.current_version == config_.newest_version) {
    if (config_.enable_backup) {
      // Must be set before the hook, whose default calls BackUpIfDue and reads it.
      backup_due_ = true;
      OnBackupDue();
    }
    OnOpenDB(is_new_file);
  }
  return true;
}

template <typename VersionT>
bool DBPretreatment<VersionT>::BackUpIfDue() {
  IOSFileSystem* fs = fs_;
  if (!fs)
    return false;
  fs->LockDBFile();
  // The close may have run between the open and this call: it clears both.
  const bool due = backup_due_ && fs_ == fs;
  // Dropped before the copy, so a failed backup is not tried again until another clean open.
  backup_due_ = false;
  const bool ok = due && restore_.DoBackup();
  fs->UnLockDBFile();
  return ok;
}

template <typename VersionT>
bool DBPretreatment<VersionT>::OpenStep(bool& is_new_file) {
  if (!OpenDB(config_.db_path, key_, is_new_file)) {
    // The second OpenDB works out is_new_file again, so a file brought back by the restore counts
    // as an existing one.
    if (!CatchDBFileBroken() || !OpenDB(config_.db_path, key_, is_new_file))
      return false;
  }
  // A file older than the version table gets its owner's own repair first;
  // the owner may run its own transaction there.
  const bool stamp_base_version = !is_new_file && !DBVersionOpration<VersionT>::HasVersionTable(&db_);
  if (stamp_base_version)
    OnNoVersionToBaseVersion();
  // The schema of a new file is a dozen statements; each alone would be its
  // own commit with its own flushes to disk, which made opening the stores of
  // a login the longest part of it. One transaction commits them together
  // (nothing else uses the file while the pre-treatment holds its lock).
  SQLiteAutoTransaction schema(&db_);
  RunCreateStatements();
  // A new file is stamped with the newest version and skips the upgrades, so the create statements
  // must describe the newest schema. With base 1 and newest 4, a new file gets 4, while an old
  // file without the table gets 1 and then runs steps 2 to 4.
  if (is_new_file || stamp_base_version) {
    const VersionT stamp = is_new_file ? config_.newest_version : config_.base_version;
    (void)db_.Query(kCreateVersionTableSql);
    if (DBVersionOpration<VersionT>::SetVersion(&db_, stamp))
      config_.current_version = stamp;
  }
  return true;
}

template <typename VersionT>
void DBPretreatment<VersionT>::RunCreateStatements() {
  // Every statement is "IF NOT EXISTS"; an existing table is left as it is.
  for (const std::string& statement : create_statements_)
    (void)db_.Query(statement.c_str());
}

template <typename VersionT>
bool DBPretreatment<VersionT>::OpenDB(const std::string& path, const std::string& key, bool& is_new_file) {
  // Has to be asked before the opening, which creates a missing file.
  is_new_file = !(fs_ ? fs_->FilePathIsExist(path, false) : false);
  return OpenPrivateDatabase(db_, path, key);
}

template <typename VersionT>
bool DBPretreatment<VersionT>::CatchDBFileBroken() {
  (void)db_.Close();
  // The default restore comes first; the owner's hook is asked only when that is switched off or
  // fails. True tells the caller to open again.
  if (config_.enable_restore && config_.use_default_restore_procedure && restore_.DoRestore())
    return true;
  return OnDBFileBroken();
}

template <typename VersionT>
bool DBPretreatment<VersionT>::UpdateDataBase() {
  // The map is ordered by version, so steps run from old to new. With current version 2, newest 4
  // and entries 2, 3, 4 and 5, only 3 and 4 run.
  for (const auto& entry : upgrades_) {
    const VersionT version = entry.first;
    if (version <= config_.current_version || version > config_.newest_version)
      continue;
    // An entry without a function counts as a failed step. The loop stops there, as later steps
    // may build on this one.
    if (!entry.second || !entry.second(version)) {
      YLOG_ERR("DB upgrade to version {0} failed") << version;
      break;
    }
    // Recorded after each step, so the next open resumes at the step that failed instead of
    // repeating finished ones.
    if (DBVersionOpration<VersionT>::UpdateVersion(&db_, version))
      config_.current_version = version;
  }
  // The hook runs even after a failed step and alone decides the result, which is why the caller
  // also compares the versions.
  return OnDoOtheUpdate();
}

template <typename VersionT>
bool DBPretreatment<VersionT>::CheckFieldExist(const std::string& table, const std::string& field) {
  if (!IsPlainName(table))
    return false;
  base::db::SQLiteStatement statement;
  if (db_.Query(statement, "SELECT name FROM pragma_table_info(?)") != kSQLiteOk)
    return false;
  statement.BindText(1, table.c_str(), static_cast<int>(table.size()));
  while (statement.NextRow() == kSQLiteRow) {
    const char* name = statement.GetTextField(0);
    if (name && field == name)
      return true;
  }
  return false;
}

template <typename VersionT>
bool DBPretreatment<VersionT>::AddFieldToTable(const std::string& table, const std::string& field,
                                               const std::string& type) {
  // An existing column is a success, so an upgrade step can run twice; its type is not compared.
  if (CheckFieldExist(table, field))
    return true;
  // ALTER TABLE cannot take names or types as bound parameters, so they are checked before being
  // joined into the text.
  if (!IsPlainName(table) || !IsPlainName(field) || !IsPlainColumnType(type)) {
    YLOG_ERR("AddFieldToTable refused a name: {0}.{1}") << table << field;
    return false;
  }
  const std::string sql = "ALTER TABLE \"" + table + "\" ADD COLUMN \"" + field + "\" " + type;
  return db_.Query(sql.c_str()) == kSQLiteOk;
}

// ---------------------------------------------------------------------------
// DBVersionOpration

template <typename VersionT>
bool DBVersionOpration<VersionT>::HasVersionTable(base::db::SQLiteDB* db) {
  base::db::SQLiteStatement statement;
  if (!db || db->Query(statement, "SELECT * FROM version") != kSQLiteOk)
    return false;
  // An empty table still counts as present; only a failed query or step means there is none.
  const int code = statement.NextRow();
  return code == kSQLiteRow || code == kSQLiteDone;
}

template <typename VersionT>
VersionT DBVersionOpration<VersionT>::CheckVersion(base::db::SQLiteDB* db) {
  base::db::SQLiteStatement statement;
  if (!db || db->Query(statement, "SELECT * FROM version") != kSQLiteOk)
    return kVersionError;
  const int code = statement.NextRow();
  if (code == kSQLiteRow)
    return static_cast<VersionT>(statement.GetIntField(0));
  // An empty table is kept apart from an unreadable one, because only the latter sends the file to
  // CatchDBFileBroken.
  return code == kSQLiteDone ? kVersionNoRow : kVersionError;
}

template <typename VersionT>
bool DBVersionOpration<VersionT>::SetVersion(base::db::SQLiteDB* db, VersionT version) {
  // Adds a row, so it belongs to a table that has none; OpenStep calls it only for a new file or
  // one that lacked the table.
  return db && RunWithInt(db, "INSERT INTO version(version)VALUES(?);", static_cast<int>(version)) == kSQLiteOk;
}

template <typename VersionT>
bool DBVersionOpration<VersionT>::UpdateVersion(base::db::SQLiteDB* db, const VersionT& version) {
  // Changes the row already there and never adds one.
  return db && RunWithInt(db, "UPDATE OR ROLLBACK version SET version = ?", static_cast<int>(version)) == kSQLiteOk;
}

// The member definitions live in this source file, so another version type needs its own
// instantiation here to link.
template class DBPretreatment<int>;
template class DBVersionOpration<int>;

}  // namespace db
}  // namespace base
