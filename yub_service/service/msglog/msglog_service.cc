// The history store itself: its file, tables and indexes, their upgrades, and
// what every read gives back.
#include "yub_service/service/msglog/msglog_service.h"

#include "core/core/yub_core.h"
#include "core/core/yub_core_registry.h"
#include "extension/db/sqlite_auto_transaction.h"
#include "extension/log/log.h"
#include "yub_service/service/msglog/bound_statement.h"
#include "yub_service/service/msglog/msglog_body_index.h"
#include "yub_service/service/msglog/msglog_row.h"

namespace yub {
namespace service {

namespace {

constexpr int kBaseVersion = 1;
// 2: the time index of the all-session searches.
// 3 (kBodyIndexVersion): the substring index of the bodies, and the time at
// the end of the session status index.
constexpr int kNewestVersion = kBodyIndexVersion;

// A search over every session walks this index from the newest (or oldest)
// message and stops at its limit; without it, it read and sorted the whole
// table before its first hit. The serial (the row id) completes each entry,
// so messages of one time come in serial order.
constexpr char kTimeIndexSql[] = "CREATE INDEX IF NOT EXISTS timeindex ON msglog(msg_time)";

// A team session's unread count and times come from this index alone; before
// it ended with the time, each count read every unread row of the session.
constexpr char kSessionStatusIndexSql[] =
    "CREATE INDEX IF NOT EXISTS idtypestatusindex ON msglog(to_account,to_type,msg_status,msg_time)";

const char* const kCreateStatements[] = {
    kMsglogCreateTable,
    "CREATE TABLE IF NOT EXISTS msglog_extend(type TEXT PRIMARY KEY, time INTEGER, extend TEXT)",
    "CREATE TABLE IF NOT EXISTS msglog_read(session_id TEXT PRIMARY KEY, last_receipt_time INTEGER, "
    "last_read_time INTEGER, sync_time INTEGER, extend TEXT)",
    "CREATE INDEX IF NOT EXISTS msglog_read_timetag ON msglog_read(sync_time)",
    "DROP INDEX IF EXISTS msgloguuidindex",
    "CREATE INDEX IF NOT EXISTS idtypetimeindex ON msglog(to_account,to_type,msg_time)",
    kSessionStatusIndexSql,
    "CREATE INDEX IF NOT EXISTS statustimeindex ON msglog(msg_status,msg_time)",
    kTimeIndexSql,
    "CREATE UNIQUE INDEX IF NOT EXISTS uuiduniqueindex ON msglog(uuid)",
    // One-to-one unread counts select by sender; without this index every
    // count reads the whole table.
    "CREATE INDEX IF NOT EXISTS fromtypestatustimeindex ON msglog(from_account,to_type,msg_status,msg_time)",
};

}  // namespace

MsglogService::MsglogService()
    : BizServiceDatabase<MsglogService>(kBaseVersion, kNewestVersion, kFileName) {}

MsglogService::~MsglogService() = default;

bool MsglogService::OnLoad() { return OpenStoreOnce(); }

void MsglogService::OnUnLoad() { CloseDB(); }

bool MsglogService::OnBeforCreateDatabase(PretreatmentConfig&) {
  if (!base::core::IYubCore_Get(0))
    return false;
  for (const char* statement : kCreateStatements)
    AddCreateDBSql(std::string(statement));
  // On an older file these make the body index empty, with its triggers,
  // before the upgrade below fills it; searches use it only from then on.
  for (const char* statement : kBodyIndexCreateStatements)
    AddCreateDBSql(std::string(statement));
  // A new file gets the index with the statements above; an older file at
  // this step.
  AddUpdateFunction(2, [this](int) { return db().Query(kTimeIndexSql) == 0; });
  AddUpdateFunction(kBodyIndexVersion, [this](int) {
    YLOG_APP("Building the body index of the message history");
    base::db::SQLiteAutoTransaction transaction(&db());
    const bool built = db().Query("DROP INDEX IF EXISTS idtypestatusindex") == 0 &&
                       db().Query(kSessionStatusIndexSql) == 0 && db().Query(kBodyIndexRebuildSql) == 0;
    if (!built) {
      (void)transaction.Rollback();
      return false;
    }
    return transaction.Commit();
  });
  return true;
}

void MsglogService::OnNoVersionToBaseVersion() {
  BoundStatement version(db(), "PRAGMA user_version;");
  if (version.Step() != 100 || version.statement().GetIntField(0) != 0)
    return;
  base::db::SQLiteAutoTransaction transaction(&db());
  for (const char* column : {"local_ext", "remote_ext", "setting", "backup_ext1", "backup_ext2"})
    (void)AddFieldToTable("msglog", column, "TEXT");
  (void)db().Query("PRAGMA user_version = 1");
  (void)transaction.Commit();
}

void MsglogService::SetTeamNickLookup(TeamNickLookup lookup) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  team_nick_lookup_ = std::move(lookup);
}

void MsglogService::ReadBack(MsgLog& log) {
  if (log.to_type == "0" && log.to_account == log.from_account) {
    auto core = base::core::IYubCore_Get(0);
    if (core)
      log.to_account = core->GetUid();
  }
}

}  // namespace service
}  // namespace yub
