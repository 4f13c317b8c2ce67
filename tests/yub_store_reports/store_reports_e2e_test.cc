#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/db/sqlite_db.h"
#include "extension/thread/thread_manager.h"
#include "devserver/dev_server.h"
#include "support/yub/login_host.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/msglog/msglog_manager.h"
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
    const std::string text = Json::FastWriter().write(Message(id, body));
    yub_msglog_insert_msglog_async("bob", text.c_str(), false, "", &ReportHost::OnInsert, this);
  }
  // A stored message of bob's marked deleted; heard as an "insert" result too.
  void Delete(const std::string& id) { yub_msglog_delete_async("bob", 0, id.c_str(), "", &ReportHost::OnInsert, this); }

  static Json::Value Message(const std::string& id, const std::string& body) {
    Json::Value msg;
    msg["client_msg_id"] = id;
    msg["to_type"] = 0;
    msg["talk_id"] = "bob";
    msg["msg_type"] = 0;
    msg["msg_body"] = body;
    msg["time"] = 1000;
    return msg;
  }

  // Waits (bounded) until `count` entries of `kind` arrived.
  bool WaitFor(const std::string& kind, size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return Of(kind).size() >= count; });
  }
  // Waits (bounded) until an entry of `kind` after the first `skip` matches.
  bool WaitFor(const std::string& kind, size_t skip, const std::function<bool(const Heard&)>& match) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] {
      const std::vector<Heard> found = Of(kind);
      return std::any_of(found.begin() + std::min(skip, found.size()), found.end(), match);
    });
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

  static yub::service::MsglogService* HistoryStore() {
    return base::core::ServiceOf<yub::service::MsglogService>(yub::service::IYubCore_Get());
  }

  // Runs `sql` on the history store's own connection.
  void OnHistoryStore(const char* sql) {
    auto* store = HistoryStore();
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
  EXPECT_EQ(errors[0].json["operation"], 1);
  EXPECT_EQ(errors[0].json["error_code"], 13);
  const Json::Value attach = Parse(errors[0].json["error_attach"].asString());
  EXPECT_EQ(attach["position"], "save message log ");
  EXPECT_EQ(attach["message_id"], "full-1");
}

// Holds the history thread until released: the writes made meanwhile wait
// there as one group, for one commit.
class HeldHistoryThread {
 public:
  HeldHistoryThread() : gate_(std::make_shared<Gate>()) {
    auto gate = gate_;
    EXPECT_TRUE(nbase::ThreadManager::PostTask(yub::kMsglogThreadId, [gate] {
      std::unique_lock<std::mutex> hold(gate->lock);
      gate->changed.wait(hold, [&] { return gate->open; });
    }));
  }
  ~HeldHistoryThread() { Release(); }
  void Release() {
    std::lock_guard<std::mutex> hold(gate_->lock);
    gate_->open = true;
    gate_->changed.notify_all();
  }

 private:
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<Gate> gate_;
};

// A group of history writes whose commit does not happen: a write of it fills
// the file (SQLite then ends the transaction at once), or the commit itself is
// refused (another connection still reads the file). Every message the group
// was to store is stored or named to the host's database-error callback, a
// full file also reaches the exception callback, and the deletion the group
// carried is answered as failed.
TEST_F(StoreReportsE2E, UncommittedWriteGroupIsReportedAndNothingOfItReadsAsStored) {
  struct Case {
    const char* name;
    std::vector<const char*> setup;  // on the store's connection
    bool hold_a_reader;
    int expected_code;
    bool expect_full_report;
  };
  const Case cases[] = {
      // The large message needs pages the file may not grow by.
      {"a write fills the file", {"PRAGMA max_page_count = 1"}, false, 13, true},
      {"the commit is refused", {}, true, 5, false},
  };
  const char* const prefix[] = {"full", "busy"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string p = prefix[i];
    const std::string kept = p + "-kept";
    const size_t inserts_before = reports_->of("insert").size();
    reports_->Insert(kept, "stored before");
    ASSERT_TRUE(reports_->WaitFor("insert", inserts_before + 1));
    for (const char* sql : c.setup)
      OnHistoryStore(sql);
    base::db::SQLiteDB reader;
    if (c.hold_a_reader) {
      ASSERT_TRUE(reader.Open(HistoryStore()->GetDBPath().c_str(), "", 0x2 | 0x10000));
      ASSERT_EQ(0, reader.Query("BEGIN; SELECT count(*) FROM msglog;"));
    }
    const size_t errors_before = reports_->of("db_error").size();
    const size_t exceptions_before = reports_->of("exception").size();
    const std::vector<std::string> group = {p + "-1", p + "-big", p + "-3"};
    {
      HeldHistoryThread held;
      for (const std::string& id : group) {
        const std::string body = id == group[1] ? std::string(200000, 'x') : "in the group";
        yub::MsglogManager::GetInstance()->WriteMsgDBAsync(ReportHost::Message(id, body), true);
      }
      reports_->Delete(kept);
    }
    ASSERT_TRUE(reports_->WaitFor("insert", inserts_before + 2));
    if (c.hold_a_reader) {
      ASSERT_EQ(0, reader.Query("COMMIT"));
    }
    auto is_group_report = [](const ReportHost::Heard& error) {
      return Parse(error.json["error_attach"].asString())["position"] == "commit message logs ";
    };
    ASSERT_TRUE(reports_->WaitFor("db_error", errors_before, is_group_report)) << "the group's own report";

    // The deletion is answered as failed, and the message is still there.
    EXPECT_NE(reports_->of("insert").back().code, 200);
    yub::service::MsgLog log;
    ASSERT_TRUE(HistoryStore()->QueryLogByUUID(kept, log));
    EXPECT_NE(log.msg_status, yub::service::kMsgLogStatusDeleted);

    // Reports of one failure travel through the core thread in order: the
    // group's own report comes after the others of its writes.
    std::set<std::string> named;
    const auto errors = reports_->of("db_error");
    for (size_t e = errors_before; e < errors.size(); ++e) {
      const Json::Value attach = Parse(errors[e].json["error_attach"].asString());
      if (is_group_report(errors[e])) {
        EXPECT_EQ(errors[e].json["error_code"], c.expected_code);
        EXPECT_EQ(errors[e].json["operation"], 5);
      }
      if (attach["message_id"].isString())
        named.insert(attach["message_id"].asString());
      for (const Json::Value& id : attach["message_ids"])
        named.insert(id.asString());
    }
    for (const std::string& id : group) {
      const bool stored = HistoryStore()->QueryLogByUUID(id, log);
      EXPECT_NE(stored, named.count(id) > 0) << id << (stored ? " stored and named" : " neither stored nor named");
    }
    const size_t exceptions = reports_->of("exception").size() - exceptions_before;
    EXPECT_EQ(exceptions > 0, c.expect_full_report) << exceptions;
    OnHistoryStore("PRAGMA max_page_count = 1073741823");  // room again for the next case
  }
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
  // Other stores the insert touches (the recent session) may report their
  // own, and one of them may come first.
  auto of_history = [](const ReportHost::Heard& heard) { return heard.json["db_name"] == "msg.db"; };
  ASSERT_TRUE(reports_->WaitFor("db_error", 0, of_history));

  const auto inserts = reports_->of("insert");
  EXPECT_EQ(inserts[0].code, 200);
  EXPECT_EQ(inserts[1].code, 200);
  std::vector<ReportHost::Heard> errors;
  for (const auto& heard : reports_->of("db_error"))
    if (of_history(heard))
      errors.push_back(heard);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].json["operation"], 1);
  EXPECT_EQ(errors[0].json["error_code"], 19);
  const Json::Value attach = Parse(errors[0].json["error_attach"].asString());
  EXPECT_EQ(attach["position"], "save message log ");
  EXPECT_EQ(attach["message_id"], "dup-1");
  // Both reports travel through the core thread in order, so an exception
  // report of the same failure would have come first.
  EXPECT_TRUE(reports_->of("exception").empty());
}

}  // namespace
