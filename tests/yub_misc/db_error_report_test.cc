// Database-error records: their JSON text, and their road through the
// database-error service of a started core 0 to the attached callback.
#include <gtest/gtest.h>

#include <json/json.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/synchronization/waitable_event.h"
#include "tests/yub_misc/misc_test_support.h"
#include "yub_lib/misc/sdkdb_error_manager.h"
#include "yub_service/db/store_failure.h"
#include "yub_service/service/sdkdb_error/sdkdb_error_service.h"

namespace misc_test {
namespace {

using yub::service::SDKDBErrorInfo;

Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

// ToString() yields text only once a formatter is installed, so the manager is built before the
// first record is formatted.
TEST(DbErrorReport, TextNamesTheCodesDescription) {
  (void)yub::SDKDBErrorManager::GetInstance();
  // Codes without a description give an empty text, not an error. 266 is 10 + 256, and it is
  // looked up whole rather than by its low byte.
  const struct {
    int code;
    const char* description;
  } cases[] = {
      {13, "Insertion failed because database is full"},
      {1, "SQL error or missing database"},
      {101, "sqlite3_step() has finished executing"},
      {0, ""},
      {29, ""},
      {266, ""},  // an extended code
  };
  const std::string attach = R"({"position":"save user info"})";
  for (const auto& c : cases) {
    auto record = std::make_shared<SDKDBErrorInfo>("user_info.db", c.code, SDKDBErrorInfo::kSave, attach);
    const Json::Value json = Parse(record->ToString());
    EXPECT_EQ(json["db_name"].asString(), "user_info.db");
    EXPECT_EQ(json["operation"].asInt(), 5);
    EXPECT_EQ(json["error_code"].asInt(), c.code);
    EXPECT_EQ(json["error_description"].asString(), c.description) << c.code;
    // The attachment travels as a string holding JSON, not as a nested object, so a reader has to
    // parse it a second time.
    EXPECT_TRUE(json["error_attach"].isString());
    EXPECT_EQ(json["error_attach"].asString(), attach);
  }
  // Counted after the lookups above: had they added entries for 0, 29 and 266, the size would be
  // 33.
  EXPECT_EQ(yub::SDKDBErrorManager::sql_error_description_().size(), 30u);
}

TEST(DbErrorReport, NoTextWithoutAFormatter) {
  // The formatter is shared by all records, so it must be put back before this test ends, or later
  // ones would have no text.
  SDKDBErrorInfo::SetToString(nullptr);
  auto record = std::make_shared<SDKDBErrorInfo>("msg.db", 13, SDKDBErrorInfo::kInsert, "{}");
  EXPECT_EQ(record->ToString(), "");
  // The manager's construction installs it (again).
  SDKDBErrorInfo::SetToString([](const std::shared_ptr<SDKDBErrorInfo>& info) {
    return yub::SDKDBErrorManager::FormatError(*info);
  });
  EXPECT_NE(record->ToString(), "");
}

class DbErrorRoad : public ::testing::Test {
 protected:
  // An entry belongs to who when it starts with that name. An empty name matches every entry,
  // which is how a test asks for no delivery at all.
  std::vector<std::string> Delivered(const std::string& who) {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<std::string> mine;
    for (const auto& entry : delivered_)
      if (entry.rfind(who, 0) == 0)
        mine.push_back(entry);
    return mine;
  }
  // Each entry reads "who:database:code", such as "second:friend.db:13". The lock covers appends
  // made while the test thread reads.
  yub::service::ISDKDBErrorService::ErrorCallback Recorder(const std::string& who) {
    return [this, who](std::shared_ptr<SDKDBErrorInfo> info) {
      std::lock_guard<std::mutex> hold(lock_);
      delivered_.push_back(who + ":" + info->db_name + ":" + std::to_string(info->error_code));
    };
  }

  StartedCore core_;
  std::mutex lock_;
  std::vector<std::string> delivered_;
};

TEST_F(DbErrorRoad, WithoutTheServiceRecordsAreDropped) {
  yub::service::ReportStoreError("friend.db", 13, yub::service::kStoreOperationDelete,
                                 yub::service::StoreFailurePosition("delete friends"));
  // The callback is refused while core 0 has no database-error service, so the service has to be
  // registered before attaching.
  EXPECT_FALSE(yub::SDKDBErrorManager::GetInstance()->AttachDBError(Recorder("first")));
  core_.RunOnCore([] {});
  EXPECT_TRUE(Delivered("").empty());
}

TEST_F(DbErrorRoad, OnlyTheLastAttachedCallbackReceives) {
  ASSERT_TRUE(core_.core()->RegisterService(new yub::service::SDKDBErrorService));
  // Before any attachment: dropped.
  yub::service::ReportStoreError("team.db", 5, yub::service::kStoreOperationWrite, Json::Value());
  yub::SDKDBErrorManager* manager = yub::SDKDBErrorManager::GetInstance();
  ASSERT_TRUE(manager->AttachDBError(Recorder("first")));
  ASSERT_TRUE(manager->AttachDBError(Recorder("second")));
  yub::service::ReportStoreError("friend.db", 13, yub::service::kStoreOperationDelete,
                                 yub::service::StoreFailurePosition("delete friends"));
  // The empty task serves as a barrier: the report above must have been delivered once it has run,
  // since the lists are read right after.
  core_.RunOnCore([] {});
  EXPECT_TRUE(Delivered("first").empty());
  // Comparing the whole list also shows that the team.db record from before the attachment was not
  // kept for later delivery.
  EXPECT_EQ(Delivered("second"), std::vector<std::string>{"second:friend.db:13"});

  std::string text;
  // The event orders the two sides: text is written before Signal() and read after Wait(), so it
  // needs no lock.
  base::WaitableEvent done(false, false);
  ASSERT_TRUE(manager->AttachDBErrorReport([&](std::string json) {
    text = std::move(json);
    done.Signal();
  }));
  yub::service::ReportStoreError("user_info.db", 13, yub::service::kStoreOperationWrite,
                                 yub::service::StoreFailurePosition("save user info", "accid", "bob"));
  done.Wait();
  const Json::Value json = Parse(text);
  EXPECT_EQ(json["error_description"].asString(), "Insertion failed because database is full");
  EXPECT_EQ(Parse(json["error_attach"].asString())["accid"].asString(), "bob");
}

}  // namespace
}  // namespace misc_test
