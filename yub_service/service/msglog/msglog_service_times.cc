// The times the history keeps beside the messages (the newest message's,
// and the one a sync set aside) and the sessions' receipt times.
#include "yub_service/service/msglog/msglog_service.h"

#include "extension/log/log.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/msglog/bound_statement.h"

namespace yub {
namespace service {

namespace {

const char kLastMsgType[] = "last_msg";
const char kTempLastMsgType[] = "temp_last_msg";

}  // namespace

// Takes no lock itself: GetLastMessageTime calls it with db_lock() already held.
bool MsglogService::WriteExtendTime(const char* type, int64_t time) {
  BoundStatement write(db(), "INSERT OR REPLACE INTO msglog_extend(type, time, extend) VALUES (?, ?, ?);");
  write.Text(type).Int(time).Text("");
  const int code = write.Run();
  if (IsSqlFailure(code)) {
    YLOG_ERR("Write : msglog_extend Failed: {0}") << code;
    return false;
  }
  return true;
}

// Returns the largest time known from the newest stored row, the cached value and, while the cache
// is 0, the msglog_extend row. The result never falls below the cache: with 500 cached, a newest
// row at 300 still gives 500, while one at 700 is written to the table, cached and returned.
int64_t MsglogService::GetLastMessageTime() {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  MsgLog newest;
  const int64_t current =
      DoQueryLastMessage(std::string(), std::string(), newest, true, kMsgLogContentNone) ? newest.msg_time : 0;
  const int64_t cached = last_msg_time_.load();
  // Zero means nothing is cached yet; if both sources below also give 0, the next call reads the
  // table again.
  if (cached != 0) {
    if (current <= cached)
      return cached;
    WriteExtendTime(kLastMsgType, current);
    last_msg_time_ = current;
    return current;
  }
  BoundStatement read(db(), "SELECT * FROM msglog_extend WHERE type=?;");
  read.Text(kLastMsgType);
  const int code = read.Step();
  int64_t stored = 0;
  // 100 is SQLite's code for a row being ready. With no row, stored stays 0, so a positive current
  // is written as the first value.
  if (code == 100)
    stored = read.statement().GetInt64Field(1);
  else if (IsSqlFailure(code))
    YLOG_ERR("Query : msglog_extend Failed: {0}") << code;
  // Stored 900 against current 700 caches 900 and writes nothing; the table is written only when
  // the time moves forward.
  if (stored < current) {
    WriteExtendTime(kLastMsgType, current);
    last_msg_time_ = current;
  } else {
    last_msg_time_ = stored;
  }
  return last_msg_time_.load();
}

// Writes the row that GetLastMessageTime reads while its cache is 0, taking the time as given
// without comparing it to the stored one.
bool MsglogService::UpdateMsglogExtent(int64_t time) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement write(db(), "INSERT OR REPLACE INTO msglog_extend(type, time, extend) VALUES (?, ?, ?);");
  write.Text(kLastMsgType).Int(time).Text("");
  const int code = write.Run();
  if (IsSqlFailure(code)) {
    YLOG_ERR("Error: UpdateMsglogExtent");
    ReportStoreFull(code);
    return false;
  }
  return true;
}

// Kept under its own type, so the last_msg row is untouched. A failed write is only logged; the
// caller gets no result.
void MsglogService::SetTemperaryLastMessageTime(uint64_t time) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement write(db(), "INSERT OR REPLACE INTO msglog_extend(type, time, extend) VALUES (?, ?, ?);");
  write.Text(kTempLastMsgType).Int(static_cast<int64_t>(time)).Text("");
  const int code = write.Run();
  if (IsSqlFailure(code))
    YLOG_ERR("Write : MSGLOG_EXTEND_TEMP_LASTMSG set {0} Failed: {1}") << time << code;
}

int64_t MsglogService::GetTemperaryLastMessageTime() {
  BoundStatement read(db(), "SELECT * FROM msglog_extend WHERE type=?;");
  read.Text(kTempLastMsgType);
  const int code = read.Step();
  if (IsSqlFailure(code)) {
    YLOG_ERR("Query : MSGLOG_EXTEND_TEMP_LASTMSG Failed: {0}") << code;
    return 0;
  }
  // No row gives 0, the same answer as a failed read.
  const int64_t time = code == 100 ? read.statement().GetInt64Field(1) : 0;
  YLOG_APP("Query : MSGLOG_EXTEND_TEMP_LASTMSG {0}") << time;
  return time;
}

// Rows are written one by one and the first failure stops the loop: if the third of five fails,
// the last two are not tried. An empty list returns true.
bool MsglogService::SaveMsglogReadData(const std::list<MsglogReceiptData>& data) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  for (const MsglogReceiptData& item : data) {
    BoundStatement write(db(),
                         "INSERT OR REPLACE INTO msglog_read(session_id, last_receipt_time, last_read_time, "
                         "sync_time, extend) VALUES (?, ?, ?, ?, ?);");
    write.Text(item.session_id).Int(item.last_receipt_time).Int(item.last_read_time).Int(item.sync_time);
    write.Text(item.extend);
    const int code = write.Run();
    if (IsSqlFailure(code)) {
      YLOG_ERR("MsglogService::SaveMsglogReceiptTimetag: Failed reason : {0}") << code;
      return false;
    }
  }
  return true;
}

// Appends to out without clearing it, latest sync_time first, at most 100 sessions.
bool MsglogService::QueryMsglogReadData(std::list<MsglogReceiptData>& out) {
  std::lock_guard<std::recursive_mutex> hold(db_lock());
  BoundStatement query(db(), "SELECT * FROM msglog_read ORDER BY sync_time DESC LIMIT 100;");
  while (query.Step() == 100) {
    MsglogReceiptData item;
    const char* id = query.statement().GetTextField(0);
    // A NULL column comes back as a null pointer, which a std::string must not be assigned from.
    item.session_id = id ? id : "";
    item.last_receipt_time = query.statement().GetInt64Field(1);
    item.last_read_time = query.statement().GetInt64Field(2);
    item.sync_time = query.statement().GetInt64Field(3);
    const char* extend = query.statement().GetTextField(4);
    item.extend = extend ? extend : "";
    out.push_back(std::move(item));
  }
  return true;
}

}  // namespace service
}  // namespace yub
