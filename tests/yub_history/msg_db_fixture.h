#ifndef TESTS_YUB_HISTORY_MSG_DB_FIXTURE_H_
#define TESTS_YUB_HISTORY_MSG_DB_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "extension/db/sqlite_db.h"
#include "tests/support/scoped_core_zero.h"
#include "yub_service/service/msglog/msglog_service.h"

namespace msg_db_test {

// A record with the fields every test sets.
yub::service::MsgLog Row(const std::string& uuid, const std::string& session, const std::string& type,
                         int64_t time, int32_t status = yub::service::kMsgLogStatusRead,
                         const std::string& from = "peer");

// What a text search must answer, read from every row by brute force: shown
// rows of the asked session kind and times whose body holds the term (ASCII
// letters folded, as LIKE does) and whose type a text search passes, ordered
// by time then serial, the first `limit` of them, as message ids.
std::vector<std::string> SearchReference(const std::vector<yub::service::MsgLog>& all,
                                         const yub::service::QueryMsglogOptionsRequestParam& p);

// Core 0 logged in as "me" with the message-history store registered on it.
class MsgDbTest : public ::testing::Test {
 public:
  // Opens a second connection to a file (read-write) for checks.
  static std::unique_ptr<base::db::SQLiteDB> OpenFile(const std::string& path);
  // First column of the first row of `sql`, as text.
  static std::string Scalar(base::db::SQLiteDB& db, const std::string& sql);

 protected:
  MsgDbTest();
  ~MsgDbTest() override;

  yub::service::MsglogService* store() { return store_; }
  std::string db_path() const { return core_.user_directory() + "msg.db"; }
  // Unloads and reloads the store (a logout and a login).
  void Reopen();

  testing_support::ScopedCoreZero core_{"me"};
  yub::service::MsglogService* store_ = nullptr;
};

}  // namespace msg_db_test

#endif  // TESTS_YUB_HISTORY_MSG_DB_FIXTURE_H_
