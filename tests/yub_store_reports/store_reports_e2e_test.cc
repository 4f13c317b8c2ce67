#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/service_id.h"
#include "devserver/dev_server.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_sdk/yub_global.h"
#include "yub_sdk/yub_msglog.h"
#include "yub_service/service/msglog/msglog_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

using testing_support::DevServer;
using testing_support::LoginHost;
using testing_support::ScopedTempDir;

constexpr char kFixture[] = R"({"app_key": "devappkey", "accounts": [{"account": "alice", "token": "alice-token"}]})";

Json::Value Parse(const std::string& text) {
  Json::Value value;
  (void)yub::ParseJsonString(text, value);
  return value;
}

// What the host heard: exception reports, database errors and insert results,
// in arrival order.
class ReportHost {
 public:
  struct Heard {
    std::string kind;  // "exception" | "db_error" | "insert"
    int code = 0;
    Json::Value json;
  };

  ReportHost() {
    yub_global_reg_exception_report_cb(nullptr, &ReportHost::OnException, this);
    yub_global_reg_sdk_db_error_cb(&ReportHost::OnDBError, this);
  }
  ~ReportHost() {
    yub_global_reg_exception_report_cb(nullptr, nullptr, nullptr);
    yub_global_reg_sdk_db_error_cb(nullptr, nullptr);
  }

  void Insert(const std::string& id, const std::string& body) {
    Json::Value msg;
    msg["client_msg_id"] = id;
    msg["to_type"] = 0;
    msg["talk_id"] = "bob";
    msg["msg_type"] = 0;
    msg["msg_body"] = body;
    msg["time"] = 1000;
    const std::string text = Json::FastWriter().write(msg);
    yub_msglog_insert_msglog_async("bob", text.c_str(), false, "", &ReportHost::OnInsert, this);
  }

  // Waits (bounded) until `count` entries of `kind` arrived.
  bool WaitFor(const std::string& kind, size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return Of(kind).size() >= count; });
  }
  std::vector<Heard> of(const std::string& kind) {
    std::lock_guard<std::mutex> hold(lock_);
    return Of(kind);
  }

 private:
  std::vector<Heard> Of(const std::string& kind) const {
    std::vector<Heard> found;
    for (const Heard& heard : heard_)
      if (heard.kind == kind)
        found.push_back(heard);
    return found;
  }
  void Add(Heard heard) {
    std::lock_guard<std::mutex> hold(lock_);
    heard_.push_back(std::move(heard));
    changed_.notify_all();
  }
  static void OnException(int kind, const char* text, const void* self) {
    static_cast<ReportHost*>(const_cast<void*>(self))->Add({"exception", kind, Parse(text ? text : "")});
  }
  static void OnDBError(const char* text, const void* self) {
    static_cast<ReportHost*>(const_cast<void*>(self))->Add({"db_error", 0, Parse(text ? text : "")});
  }
  static void OnInsert(int code, const char* id, const char*, const void* self) {
    Json::Value value(id ? id : "");
    static_cast<ReportHost*>(const_cast<void*>(self))->Add({"insert", code, value});
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Heard> heard_;
};

class StoreReportsE2E : public testing_support::YubInitFixture {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.LoadAccounts(kFixture, &error)) << error;
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(Init(server_.HostSettingsJson().c_str()));
    reports_ = std::make_unique<ReportHost>();
    login_ = std::make_unique<LoginHost>();
    ASSERT_TRUE(login_->LoginAndWait("alice"));
  }

  // Runs `sql` on the history store's own connection.
  void OnHistoryStore(const char* sql) {
    auto* store = dynamic_cast<yub::service::MsglogService*>(
        yub::service::GetServiceFromCore(base::core::SVID_YUB_MSGLOG));
    ASSERT_NE(store, nullptr);
    std::lock_guard<std::recursive_mutex> hold(store->db_lock());
    ASSERT_EQ(0, store->db().Query(sql)) << sql;
  }

  DevServer server_;
  std::unique_ptr<LoginHost> login_;  // outlives the clean-up, which may still call it
  // Outlives the clean-up too: a report already on its way reaches the host
  // even after its callbacks are unregistered.
  std::unique_ptr<ReportHost> reports_;
};

// The file may not grow, so a large message finds the database full: the host
// hears the exception report (kind 1 with the free space) and the database
// error of the insert, and the insert itself fails.
TEST_F(StoreReportsE2E, FullHistoryReachesTheExceptionAndDatabaseErrorCallbacks) {
  OnHistoryStore("PRAGMA max_page_count = 1");
  reports_->Insert("full-1", std::string(200000, 'x'));
  ASSERT_TRUE(reports_->WaitFor("insert", 1));
  ASSERT_TRUE(reports_->WaitFor("db_error", 1));
  ASSERT_TRUE(reports_->WaitFor("exception", 1));

  const auto inserts = reports_->of("insert");
  EXPECT_NE(inserts[0].code, 200) << "nothing was stored";
  EXPECT_EQ(inserts[0].json.asString(), "full-1");

  const auto exceptions = reports_->of("exception");
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_EQ(exceptions[0].code, 1);
  EXPECT_EQ(exceptions[0].json["message"], "");
  ASSERT_TRUE(exceptions[0].json["free_space"].isInt64());
  EXPECT_GE(exceptions[0].json["free_space"].asInt64(), 0);

  const auto errors = reports_->of("db_error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].json["db_name"], "msg.db");
  EXPECT_EQ(errors[0].json["operation"], "1");
  EXPECT_EQ(errors[0].json["error_code"], 13);
  const Json::Value attach = Parse(errors[0].json["error_attach"].asString());
  EXPECT_EQ(attach["position"], "save message log ");
  EXPECT_EQ(attach["message_id"], "full-1");
}

// Other writers on the machine move a volume's free space while a case runs.
constexpr int64_t kFreeSpaceSlackMiB = 16;

int64_t MiBFreeOn(const std::string& folder) {
  struct statvfs stats;
  if (statvfs(folder.c_str(), &stats) != 0)
    return -1;
  return static_cast<int64_t>(static_cast<uint64_t>(stats.f_bavail) * stats.f_frsize / 1048576);
}

// The data folder is a volume of its own (a link to one), as a host may mount
// one for the library's files.
class StoreReportsOnAnotherVolumeE2E : public StoreReportsE2E {
 protected:
  void SetUp() override {
    const std::string other = ScopedTempDir::AnotherVolume();
    if (other.empty())
      GTEST_SKIP() << "no second volume to put the data folder on";
    volume_ = std::make_unique<ScopedTempDir>(other);
    ASSERT_EQ(0, symlink(volume_->path().c_str(), data_folder().c_str()));
    StoreReportsE2E::SetUp();
  }

  std::unique_ptr<ScopedTempDir> volume_;
};

// The storage-full report gives the free space where the stores are written,
// not that of the volume the folders above the data folder lie on.
TEST_F(StoreReportsOnAnotherVolumeE2E, FullHistoryReportsTheFreeSpaceOfTheDataFolderOwnVolume) {
  OnHistoryStore("PRAGMA max_page_count = 1");
  const int64_t before = MiBFreeOn(volume_->path());
  reports_->Insert("full-1", std::string(200000, 'x'));
  ASSERT_TRUE(reports_->WaitFor("exception", 1));
  const int64_t after = MiBFreeOn(volume_->path());
  ASSERT_GE(before, 0);

  const auto exceptions = reports_->of("exception");
  ASSERT_TRUE(exceptions[0].json["free_space"].isInt64());
  const int64_t reported = exceptions[0].json["free_space"].asInt64();
  EXPECT_GE(reported, std::min(before, after) - kFreeSpaceSlackMiB);
  EXPECT_LE(reported, std::max(before, after) + kFreeSpaceSlackMiB);
}

// A message id that is already stored fails the insert on its unique index:
// the database error reaches the host, no exception report does, and the
// message is rewritten in place.
TEST_F(StoreReportsE2E, StoredIdReachesTheDatabaseErrorCallbackOnly) {
  reports_->Insert("dup-1", "first");
  ASSERT_TRUE(reports_->WaitFor("insert", 1));
  reports_->Insert("dup-1", "second");
  ASSERT_TRUE(reports_->WaitFor("insert", 2));
  ASSERT_TRUE(reports_->WaitFor("db_error", 1));

  const auto inserts = reports_->of("insert");
  EXPECT_EQ(inserts[0].code, 200);
  EXPECT_EQ(inserts[1].code, 200);
  // Other stores the insert touches (the recent session) may report their own.
  std::vector<ReportHost::Heard> errors;
  for (const auto& heard : reports_->of("db_error"))
    if (heard.json["db_name"] == "msg.db")
      errors.push_back(heard);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].json["operation"], "1");
  EXPECT_EQ(errors[0].json["error_code"], 19);
  const Json::Value attach = Parse(errors[0].json["error_attach"].asString());
  EXPECT_EQ(attach["position"], "save message log ");
  EXPECT_EQ(attach["message_id"], "dup-1");
  // Both reports travel through the core thread in order, so an exception
  // report of the same failure would have come first.
  EXPECT_TRUE(reports_->of("exception").empty());
}

}  // namespace
