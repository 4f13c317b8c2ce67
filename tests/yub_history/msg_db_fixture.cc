#include "tests/yub_history/msg_db_fixture.h"

#include "extension/db/sqlite_statement.h"

namespace msg_db_test {

yub::service::MsgLog Row(const std::string& uuid, const std::string& session, const std::string& type,
                         int64_t time, int32_t status, const std::string& from) {
  yub::service::MsgLog log;
  log.uuid = uuid;
  log.to_account = session;
  log.to_type = type;
  log.from_account = from;
  log.msg_time = time;
  log.msg_status = status;
  log.msg_content_type = 0;
  log.msg_body = "body " + uuid;
  return log;
}

MsgDbTest::MsgDbTest() {
  store_ = new yub::service::MsglogService();
  EXPECT_TRUE(core_.core()->RegisterService(store_));
}

MsgDbTest::~MsgDbTest() = default;

std::unique_ptr<base::db::SQLiteDB> MsgDbTest::OpenFile(const std::string& path) {
  auto db = std::make_unique<base::db::SQLiteDB>();
  EXPECT_TRUE(db->Open(path.c_str(), std::string(), 2 | 4 | 65536));
  return db;
}

std::string MsgDbTest::Scalar(base::db::SQLiteDB& db, const std::string& sql) {
  base::db::SQLiteStatement statement;
  if (db.Query(statement, sql.c_str()) != 0 || statement.NextRow() != 100)
    return "<none>";
  const char* text = statement.GetTextField(0);
  return text ? text : "<null>";
}

void MsgDbTest::Reopen() {
  store_->OnUnLoad();
  ASSERT_TRUE(store_->OnLoad());
}

}  // namespace msg_db_test
