#include "tests/yub_history/msg_db_fixture.h"

#include "extension/db/sqlite_statement.h"

namespace msg_db_test {
namespace {

// Sorting by name lets the result be compared with a fixed list. The filter drops the objects that
// SQLite makes for itself.
std::vector<std::string> Names(base::db::SQLiteDB& db, const std::string& type) {
  base::db::SQLiteStatement statement;
  const std::string sql = "SELECT name FROM sqlite_master WHERE type='" + type + "' AND name NOT LIKE 'sqlite_%' ORDER BY name";
  EXPECT_EQ(0, db.Query(statement, sql.c_str()));
  std::vector<std::string> names;
  while (statement.NextRow() == 100)
    names.push_back(statement.GetTextField(0));
  return names;
}

std::vector<std::string> Columns(base::db::SQLiteDB& db) {
  base::db::SQLiteStatement statement;
  // Column 1 of table_info is the column's name, and its rows come in table order, so a comparison
  // with kColumns checks the order as well.
  EXPECT_EQ(0, db.Query(statement, "PRAGMA table_info(msglog)"));
  std::vector<std::string> names;
  while (statement.NextRow() == 100)
    names.push_back(statement.GetTextField(1));
  return names;
}

// The first 15 names are the old layout built below; the last five, from local_ext on, are those
// an upgrade appends.
const std::vector<std::string> kColumns = {
    "serial",   "uuid",      "to_account", "from_account", "from_nick",        "from_device_id", "from_client_type",
    "msg_body", "to_type",   "msg_attach", "msg_content_type", "msg_time",     "msg_status",     "msg_sub_status",
    "msg_param", "local_ext", "remote_ext", "setting",     "backup_ext1",      "backup_ext2"};

using MsgDbSchema = MsgDbTest;

TEST_F(MsgDbSchema, FreshStoreHasExactlyItsTablesIndexesAndVersion) {
  auto db = OpenFile(db_path());
  // The names ending in config, data and idx are tables that FTS5 keeps for msglog_body_index;
  // they come and go with it.
  EXPECT_EQ((std::vector<std::string>{"msglog", "msglog_body_index", "msglog_body_index_config",
                                      "msglog_body_index_data", "msglog_body_index_idx", "msglog_extend",
                                      "msglog_read", "runtime_data", "version"}),
            Names(*db, "table"));
  EXPECT_EQ((std::vector<std::string>{"msglog_body_index_delete", "msglog_body_index_insert",
                                      "msglog_body_index_update"}),
            Names(*db, "trigger"));
  EXPECT_EQ((std::vector<std::string>{"fromtypestatustimeindex", "idtypestatusindex", "idtypetimeindex",
                                      "msglog_read_timetag", "statustimeindex", "timeindex", "uuiduniqueindex"}),
            Names(*db, "index"));
  EXPECT_EQ(kColumns, Columns(*db));
  EXPECT_EQ("1", Scalar(*db, "SELECT count(*) FROM version"));
  EXPECT_EQ("3", Scalar(*db, "SELECT version FROM version"));
}

TEST(MsgDbSchemaLegacy, OldFileIsUpgradedOnceAndAgainIsANoOp) {
  for (int user_version : {0, 3}) {
    SCOPED_TRACE(user_version);
    testing_support::ScopedCoreZero core("me");
    // The store opens this same path when registered, so the old file has to be finished and
    // closed before that.
    const std::string path = core.user_directory() + "msg.db";
    {
      base::db::SQLiteDB legacy;
      ASSERT_TRUE(legacy.Open(path.c_str(), std::string(), 2 | 4 | 65536));
      ASSERT_EQ(0, legacy.Query(
                       "CREATE TABLE msglog(serial INTEGER PRIMARY KEY, uuid TEXT, to_account TEXT, from_account TEXT, "
                       "from_nick TEXT, from_device_id TEXT, from_client_type INTEGER, msg_body TEXT, to_type TEXT, "
                       "msg_attach TEXT, msg_content_type INTEGER, msg_time INTEGER, msg_status INTEGER, "
                       "msg_sub_status INTEGER, msg_param TEXT);"
                       "CREATE INDEX msgloguuidindex ON msglog(uuid);"
                       "INSERT INTO msglog(uuid,to_account,from_account,to_type,msg_time,msg_status,msg_content_type) "
                       "VALUES('old','peer','peer','0',5,2,0);"));
      ASSERT_EQ(0, legacy.Query(("PRAGMA user_version = " + std::to_string(user_version)).c_str()));
      ASSERT_TRUE(legacy.Close());
    }
    // The first round upgrades the file, the second finds it upgraded, and the same checks must
    // hold after both.
    for (int open = 0; open < 2; ++open) {
      auto* store = new yub::service::MsglogService();
      ASSERT_TRUE(core.core()->RegisterService(store));
      {
        base::db::SQLiteDB db;
        ASSERT_TRUE(db.Open(path.c_str(), std::string(), 2 | 4 | 65536));
        if (user_version == 0) {
          EXPECT_EQ(kColumns, Columns(db));
          EXPECT_EQ("1", MsgDbTest::Scalar(db, "PRAGMA user_version"));
        } else {
          EXPECT_EQ(15u, Columns(db).size());
          EXPECT_EQ("3", MsgDbTest::Scalar(db, "PRAGMA user_version"));
        }
        EXPECT_EQ("1", MsgDbTest::Scalar(db, "SELECT count(*) FROM version"));
        EXPECT_EQ("3", MsgDbTest::Scalar(db, "SELECT version FROM version"));
        EXPECT_EQ("0", MsgDbTest::Scalar(db, "SELECT count(*) FROM sqlite_master WHERE name='msgloguuidindex'"));
        EXPECT_EQ("1", MsgDbTest::Scalar(db, "SELECT count(*) FROM sqlite_master WHERE name='timeindex'"));
        // This is FTS5's own check; with rank 1 it also compares the index with the content table
        // behind it, and a mismatch makes the statement fail.
        EXPECT_EQ(0, db.Query("INSERT INTO msglog_body_index(msglog_body_index, rank) VALUES('integrity-check', 1)"));
        EXPECT_TRUE(db.Close());
      }
      if (user_version == 0) {
        yub::service::MsgLog old;
        ASSERT_TRUE(store->QueryLogByUUID("old", old));
        EXPECT_EQ("", old.setting);  // NULL in an added column reads as empty
        EXPECT_EQ("me", old.to_account);
      }
      core.core()->UnRegisterService(store);
      store->Release();
    }
  }
}

// Without a core OnLoad fails, and later calls must answer false or 0 instead of using a
// connection that was never opened.
TEST(MsgDbSchemaLegacy, NoCoreNoStore) {
  yub::service::MsglogService store;
  EXPECT_FALSE(store.OnLoad());
  yub::service::MsgLog log;
  EXPECT_FALSE(store.WriteLog(log));
  std::vector<yub::service::MsgLog> out;
  EXPECT_EQ(0u, store.QueryLogs(yub::service::QueryMsglogParams(), out));
}

}  // namespace
}  // namespace msg_db_test
