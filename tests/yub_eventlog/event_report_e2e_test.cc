/*
 * Runs the library against a local development server and checks which reports reach its
 * statistics endpoint, what they carry and what gets logged. Reports leave on other threads, so a
 * test sets up the server's replies, initialises the library, triggers a refused login where it
 * needs an event, and then polls for the reports. The stored events are read straight from the
 * database: status 2 means recorded, status 1 means reported. To show that something was not sent,
 * a test sends a later report down the same path and looks at what arrived before it.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/core/system_info.h"
#include "devserver/dev_auth_service.h"
#include "devserver/dev_server.h"
#include "extension/db/sqlite_statement.h"
#include "extension/system/os_info.h"
#include "support/poll_until.h"
#include "support/yub/yub_dev_server_fixture.h"
#include "yub_lib/eventlog/eventlog_db.h"
#include "yub_lib/eventlog/eventlog_manager.h"
#include "yub_service/yub_config_defaults.h"

using testing_support::PollUntil;

namespace {

using testing_support::DevAuthService;
using testing_support::HttpReply;
using testing_support::HttpRequestInfo;
using testing_support::LoginHost;

// Given to InitWithServer as host settings. Without it events are still stored, but no report goes
// out by itself.
constexpr char kReportsOn[] = R"({"upload_sdk_events_after_login": true})";
// The boundary is a fixed text, so the Content-Type header can be compared as a whole.
constexpr char kBoundary[] = "81FE8F08495E4B738C8A77054DDDB0EA";

// The JSON part ("reporterHeader") of a multipart report.
Json::Value ReporterHeader(const HttpRequestInfo& report) {
  const std::string& body = report.body;
  // The part is found by its opening characters, so "common" has to be the first key, with no
  // space before it.
  const size_t start = body.find("{\"common\"");
  Json::Value value;
  // A null value is enough for the callers: indexing it gives null again, and a missing part shows
  // up as failed expectations.
  if (start == std::string::npos)
    return value;
  // The JSON sits on one line, so the next CR LF ends it. If there is none, the length is larger
  // than what is left and substr takes the rest of the body.
  const std::string text = body.substr(start, body.find("\r\n", start) - start);
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &value, &errors);
  return value;
}

// A device report carries the device's facts and no logs; an event report
// carries the events' logs.
bool IsDeviceReport(const HttpRequestInfo& report) {
  // isMember is false on a null value, so a body without the JSON part does not count as a device
  // report.
  return report.body.find("name=\"logReport\"") == std::string::npos &&
         ReporterHeader(report)["event"].isMember("deviceinfo");
}

// The statuses of the stored events, oldest first.
std::vector<int> EventStatuses() {
  yub::EventLogDB* store = yub::EventLogDB::GetInstance();
  // Library threads write to this store too, so the lock is held for the query and for the whole
  // walk over its rows.
  std::lock_guard<std::recursive_mutex> hold(store->db_lock());
  base::db::SQLiteStatement statement;
  std::vector<int> statuses;
  // A failed query gives an empty list, which the polling callers take as "not yet" and try again.
  if (store->db().Query(statement, "SELECT status FROM eventlogs ORDER BY eventid") != 0)
    return statuses;
  // 100 is SQLite's SQLITE_ROW. Any other code, whether the end or an error, stops the walk.
  while (statement.NextRow() == 100)
    statuses.push_back(statement.GetIntField(0));
  return statuses;
}

// Only the server is started here. Each test initialises the library itself, because the settings
// differ and replies may have to be set first.
class EventReportE2E : public testing_support::YubDevServerFixture {
 protected:
  void SetUp() override { StartServer(Network::kUp); }

  // Logs alice in against a server that refuses with 500: one event.
  void RefusedLogin() {
    // The refusal has to be in place before the login, or the login would succeed and leave no
    // event.
    server_.Refuse(DevAuthService::kSid, DevAuthService::kLogin, 500);
    LoginHost& host = NewHost();
    host.Login("devappkey", "alice", "alice-token");
    ASSERT_TRUE(host.WaitFor("login", LoginHost::Step(3, 500)));
  }
};

TEST_F(EventReportE2E, DeviceReportAtStartThenOneEventReportAfterLogin) {
  ASSERT_TRUE(InitWithServer(kReportsOn));
  // Waiting here, before the login, fixes the order: the device report is at index 0 and the event
  // report at index 1.
  ASSERT_TRUE(server_.statistics().WaitForReports(1));
  const HttpRequestInfo device_report = server_.statistics().reports()[0];
  EXPECT_EQ(device_report.method, "POST");
  EXPECT_EQ(device_report.Header("Content-Type"), std::string("multipart/form-data; boundary=") + kBoundary);
  EXPECT_EQ(device_report.body.find("name=\"logReport\""), std::string::npos) << "facts only, no logs";
  const Json::Value device = ReporterHeader(device_report);
  EXPECT_EQ(device["common"]["sdk_type"], "IM");
  const Json::Value& info = device["event"]["deviceinfo"];
  EXPECT_EQ(info["app_key"], "devappkey");
  EXPECT_EQ(info["sdk_ver"], base::core::GetSDKInternalVersion());
  EXPECT_EQ(info["platform"], "PC");
  EXPECT_EQ(info["network"], "WIFI");
  // The expected machine facts come from the library's own helpers, so the test holds on any
  // machine.
  EXPECT_EQ(info["os_ver"], base::extension::GetOSVersionString());
  const base::extension::HardwareInfo hardware = base::extension::GetHardwareInfo();
  EXPECT_EQ(info["manufacturer"], hardware.manufacturer);
  EXPECT_EQ(info["model"], hardware.model);
  // Three parts joined by "#": for a manufacturer "Acme" and a system version "10.0" this is
  // "4#Acme#10.0".
  EXPECT_EQ(info["compat_id"], "4#" + hardware.manufacturer + "#" + base::core::GetSystemVersion());
  // The line is written once the reply is back, which is later than the server seeing the request,
  // so it is polled for.
  EXPECT_TRUE(PollUntil([] { return CountOccurrences(ReadMainLog(), "Post deviceinfo report successfully") == 1; }));

  RefusedLogin();
  ASSERT_TRUE(server_.statistics().WaitForReports(2));
  // The event is marked some time after the server has received the report, so the status is
  // polled as well.
  ASSERT_TRUE(PollUntil([] { return EventStatuses() == std::vector<int>{1}; })) << "reported events are marked";
  const HttpRequestInfo event_report = server_.statistics().reports()[1];
  EXPECT_NE(event_report.body.find("name=\"logReport\";filename=\"logReport.zip\""), std::string::npos);
  const Json::Value errors = ReporterHeader(event_report)["event"]["logReport"]["errorList"];
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["errorCode"], 500);
  EXPECT_EQ(errors[0]["accid"], "alice");
  EXPECT_EQ(errors[0]["module"], "Login");
  EXPECT_EQ(errors[0]["count"], 1);
  EXPECT_EQ(server_.statistics().reports().size(), 2u) << "one device report, one event report";
  // The address is logged once, although two reports went to it.
  EXPECT_EQ(CountOccurrences(ReadMainLog(), "statistics report url : " + server_.statistics().url()), 1);
}

TEST_F(EventReportE2E, EventsAreKeptButNothingIsSentUnlessTheHostAsks) {
  ASSERT_TRUE(InitWithServer());
  RefusedLogin();
  ASSERT_TRUE(PollUntil([] { return EventStatuses() == std::vector<int>{2}; })) << "the event is recorded";
  // A report the library sends now goes the way an unasked one would have
  // gone before it (the reporting thread, then the HTTP engine): it comes
  // first.
  yub::EventlogManager::GetInstance()->ReportDevInfo();
  ASSERT_TRUE(server_.statistics().WaitForReports(1));
  // One snapshot serves both checks below, so they judge the same list.
  const std::vector<HttpRequestInfo> reports = server_.statistics().reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(IsDeviceReport(reports[0]));
  // A device report carries no logs, so sending it leaves the event unreported.
  EXPECT_EQ(EventStatuses(), std::vector<int>{2});
}

TEST_F(EventReportE2E, WithoutAHostEndpointReportsGoOverHttps) {
  // Init gives the library no server settings, so the built-in address applies. Nothing is sent in
  // this test.
  ASSERT_TRUE(Init());
  const std::string url = yub::EventlogManager::GetInstance()->ReportUrl();
  EXPECT_EQ(url, yub::kEventReportUrl);
  // rfind from position 0 can match only at the very start, which makes this a "starts with"
  // check.
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
}

// What the device report's reply says decides how it is logged; it is never
// sent again.
struct DeviceReply {
  int status;
  const char* body;
  const char* logged;
};

// Adds the parameter to the fixture and takes over its SetUp and RefusedLogin unchanged.
class DeviceReportReply : public EventReportE2E, public ::testing::WithParamInterface<DeviceReply> {};

TEST_P(DeviceReportReply, IsLoggedOnce) {
  // The device report goes out during initialisation, so the reply has to be set before it.
  server_.statistics().SetReply(HttpReply::Text(GetParam().status, GetParam().body));
  ASSERT_TRUE(InitWithServer(kReportsOn));
  ASSERT_TRUE(server_.statistics().WaitForReports(1));
  EXPECT_TRUE(PollUntil([] { return CountOccurrences(ReadMainLog(), GetParam().logged) == 1; }))
      << GetParam().logged;
  // The event report after a refused login goes the way a second device
  // report would have gone before it: once it came, the device report was
  // sent once.
  RefusedLogin();
  // The event report is recognised by not being a device report, since its index is not relied on
  // here.
  ASSERT_TRUE(PollUntil([&] {
    const std::vector<HttpRequestInfo> reports = server_.statistics().reports();
    return std::any_of(reports.begin(), reports.end(), [](const HttpRequestInfo& r) { return !IsDeviceReport(r); });
  }));
  const std::vector<HttpRequestInfo> reports = server_.statistics().reports();
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(), IsDeviceReport), 1);
}

// The HTTP status decides first, then a numeric "code" in the body. Status 200 with code 403 is a
// failure, while 200 with a body that is not JSON, or with the code as the string "403", still
// counts as success. For status 500 the body is added to the log line.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceReportReply,
    ::testing::Values(DeviceReply{200, R"({"code":200})", "Post deviceinfo report successfully"},
                      DeviceReply{200, R"({"code":403})", "Post deviceinfo report failed:Error: 403"},
                      DeviceReply{200, "not json", "Post deviceinfo report successfully. response = not json"},
                      DeviceReply{200, R"({"code":"403"})", "Post deviceinfo report successfully"},
                      DeviceReply{500, "busy", "Post deviceinfo report failed:Error: 500, busy"}));

}  // namespace
