// The whole history as a file: its copy for a backup, and the import of
// another store's messages page by page.
#include "yub_service/service/msglog/msglog_service.h"

#include <algorithm>
#include <cstdint>

#include "base/files/source_file.h"
#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/file_util/file_util.h"
#include "extension/log/log.h"
#include "extension/system/error_no.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/msglog/msglog_row.h"

namespace yub {
namespace service {

namespace {

// An import's pages change index pages all over the store; with SQLite's
// default cache most of them are written out and read back within one page's
// transaction. While an import runs the store's connection keeps up to this
// much of them in memory (KiB), and goes back to its own size afterwards.
constexpr int kImportCacheKiB = 65536;

}  // namespace

bool MsglogService::ExportDB(const std::string& path) {
  const std::string db_path = GetDBPath();
  if (db_path.empty())
    return false;
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  const bool copied = nbase::CopyFile(db_path, path);
  if (!copied)
    YLOG_ERR("Failed to copy message log db file to {0} ! error code: {1}") << path << base::extension::GetErrorNo();
  return copied;
}

bool MsglogService::ImportPage(int64_t page_size, int64_t& after, ImportDBResCode& code) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  // A page is the next `page_size` source rows in table order, found by their
  // row id from where the last page ended: each page reads only its own rows,
  // where an offset read and skipped every row of the pages before it.
  int64_t last = after;
  {
    BoundStatement end(db(), "SELECT max(r) FROM (SELECT rowid AS r FROM import_db.msglog WHERE rowid > ? "
                             "ORDER BY rowid LIMIT ?)");
    end.Int(after).Int(page_size);
    if (end.Step() == 100 && !end.statement().IsNullField(0))
      last = end.statement().GetInt64Field(0);
  }
  if (last == after) {
    code = kImportDBResOk;
    return true;
  }
  base::db::SQLiteAutoTransaction transaction(&db());
  BoundStatement insert(db(), std::string("INSERT OR IGNORE INTO msglog(") + kMsglogColumnsWithoutSerial +
                                  ") SELECT " + kMsglogColumnsWithoutSerial +
                                  " FROM import_db.msglog WHERE rowid > ? AND rowid <= ? AND msg_status <> ? "
                                  "ORDER BY rowid");
  insert.Int(after).Int(last).Int(kMsgLogStatusDeleted);
  const int result = insert.Run();
  if (IsSqlFailure(result)) {
    YLOG_ERR("MsglogService::ImportDBPerPage: Failed to batch insert msglogs , reason : {0}") << result;
    (void)transaction.Rollback();
    code = kImportDBResPageFailed;
    return false;
  }
  insert.statement().Finalize();
  if (!transaction.Commit()) {
    // A commit that does not land leaves the transaction open; undo it so the
    // store is exactly as before this page.
    YLOG_ERR("MsglogService::ImportDBPerPage: Failed to commit a page");
    (void)transaction.Rollback();
    code = kImportDBResPageFailed;
    return false;
  }
  code = kImportDBResOk;
  after = last;
  return true;
}

bool MsglogService::ImportDB(const std::string& path, const ImportDBProgressCallback& progress,
                             ImportDBResCode& code, bool clear_deleted) {
  if (!base::core::IYubCore_Get(0) || path.empty())
    return false;
  // The host's file goes to SQLite by its name, whose open(2) would wait
  // for ever on a FIFO without a writer: only a regular file is let through.
  if (!base::SourceFile::Open(base::FilePath(path))) {
    YLOG_ERR("MsglogService::ImportDB: not a regular file that can be read");
    code = kImportDBResOpenFailed;
    return false;
  }
  {
    base::db::SQLiteDB probe;
    const bool opened = probe.Open(path.c_str(), GetEncryptKey(), 1 | 65536);
    BoundStatement check(probe, "SELECT count(*) FROM msglog");
    const bool readable = opened && check.Step() == 100;
    check.statement().Finalize();
    if (!probe.Close() || !readable) {
      code = kImportDBResOpenFailed;
      return false;
    }
  }
  int cache_size = 0;  // the connection's own, put back at the end
  {
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    (void)db().Query("commit transaction;");
    {
      BoundStatement cache(db(), "PRAGMA main.cache_size");
      if (cache.Step() == 100)
        cache_size = cache.statement().GetIntField(0);
    }
    BoundStatement attach(db(), "ATTACH DATABASE ? AS import_db");
    attach.Text(path);
    const int result = attach.Run();
    if (IsSqlFailure(result)) {
      YLOG_ERR("MsglogService::ImportDB: Failed to attach import db, reason : {0}") << result;
      code = kImportDBResOpenFailed;
      return false;
    }
    (void)db().Query(("PRAGMA main.cache_size = " + std::to_string(-kImportCacheKiB)).c_str());
  }
  int64_t total = 0;
  {
    BoundStatement count(db(), "select count(*) from import_db.msglog;");
    if (count.Step() == 100)
      total = count.statement().GetInt64Field(0);
  }
  int64_t page_size = total, pages = total > 0 ? 1 : 0;
  if (total > 100000) {
    pages = 100;
    page_size = (total + 99) / 100;
  } else if (total > 10000) {
    page_size = 1000;
    pages = (total + 999) / 1000;
  }
  bool all_in = true;
  code = kImportDBResOk;
  int64_t after = INT64_MIN;  // the row id the next page starts after
  for (int64_t page = 0; page < pages; ++page) {
    if (!ImportPage(page_size, after, code)) {
      all_in = false;
      break;
    }
    if (progress) {
      ImportDBProgressCallbackParam param;
      param.res_code = code;
      param.imported_count = static_cast<uint64_t>(std::min(total, page_size * (page + 1)));
      param.total_count = static_cast<uint64_t>(total);
      progress(&param);
    }
  }
  bool detached = true;
  {
    std::lock_guard<std::recursive_mutex> hold(db_lock());
    (void)db().Query(("PRAGMA main.cache_size = " + std::to_string(cache_size)).c_str());
    const int result = db().Query("DETACH DATABASE import_db;");
    if (IsSqlFailure(result)) {
      YLOG_ERR("MsglogService::DetachImportDB: Failed to detach import db, reason : {0}") << result;
      detached = false;
    }
    // Deleted rows go only once the merge has landed, so a failed import
    // leaves the store as it was.
    if (all_in && clear_deleted) {
      BoundStatement purge(db(), "delete from msglog WHERE msg_status = ?;");
      purge.Int(kMsgLogStatusDeleted);
      (void)purge.Run();
      (void)db().Query("vacuum");
    }
  }
  return all_in && detached;
}


}  // namespace service
}  // namespace yub
