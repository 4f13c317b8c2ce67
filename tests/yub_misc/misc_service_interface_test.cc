// The library reaches the misc service only through its interface: a
// stand-in registered on core 0 in its place gets the stores' disk-full
// report and the start-up's exception-callback registration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/yub_misc/misc_test_support.h"
#include "yub_lib/yub_center/yub_center.h"
#include "yub_service/service/misc/misc_service_interface.h"

namespace misc_test {
namespace {

using yub::service::IMiscService;

// Records what reaches it; every command is left unanswered.
class StandInMiscService : public IMiscService {
 public:
  // The object frees itself here, so an instance has to come from new, as the test's does.
  void Release() override { delete this; }
  int OnPacket(base::core::LinkFrame&, const nbase::Unpack&) override { return 0; }
  bool OnWaitablePacket(base::core::LinkFrame&, const nbase::Unpack&, const base::core::CoreCallback&) override {
    return false;
  }

  void Invoke_InitUlkCache(const std::map<std::string, int32_t>&, const ServiceCallback&) override {}
  int GetCustomUlkTagMaxCount() override { return 0; }
  int FetchUlkToken(base::core::Property&, const std::string&) override { return 1; }
  void Invoke_CommitSDKLogUrl(const std::string&, const ServiceCallback&, const std::function<void(int)>&) override {}
  void RegisterNotifySDKLogUploadCallback(ServiceCallback) override {}
  void Invoke_TransAudioMsg(const base::core::Property&, const ServiceCallback&) override {}
  void Invoke_GetDocTransUlkToken(const base::core::Property&, const ServiceCallback&) override {}
  void RegisterNotifyDocTransCallback(ServiceCallback) override {}
  void Invoke_GetDocTransInfo(const std::string&, const ServiceCallback&) override {}
  void Invoke_GetDocTransInfoList(const base::core::Property&, const ServiceCallback&) override {}
  void Invoke_DelDocTrans(const std::string&, const ServiceCallback&) override {}
  void RegisterNotifyNetDetectCallback(ServiceCallback) override {}
  void Invoke_UploadNetDetect(const std::string&, const ServiceCallback&) override {}
  // Only whether a callable arrived is kept; registering an empty callback would turn the flag
  // back to false.
  void RegisterNotifyCmdCallback(ServiceCallback callback) override { cmd_callback_set = static_cast<bool>(callback); }
  void Invoke_ReportExcetion(yub::service::SDKException kind, const std::string&) override {
    // The enumerator is stored as a plain int, which lets the test compare the whole vector with
    // one of ints.
    reports.push_back(kind);
  }
  void RegisterExcepionReportCallback(ServiceCallback callback) override {
    exception_callback_set = static_cast<bool>(callback);
  }
  void Invoke_SyncAntispam(const base::core::Property&, const ServiceCallback&) override {}
  void Invoke_GetQuickTransInfo(const base::core::Property&, void*, const ServiceCallback&) override {}
  void Invoke_LocalLogsBackupUpload(const base::core::Property&, void*, const ServiceCallback&) override {}
  void Invoke_LocalLogsBackupDownload(const base::core::Property&, void*, const ServiceCallback&) override {}
  void Invoke_DeleteLocalLogsBackup(uint64_t, void*, const ServiceCallback&) override {}
  void Invoke_SafeURLToOriginURL(const std::string&, const ServiceCallback&) override {}
  void Invoke_GetCurrentServerTime(const ServiceCallback&) override {}

  // In order of arrival, repeats included, so comparing the whole vector also catches a report
  // sent twice.
  std::vector<int> reports;
  bool exception_callback_set = false;
  bool cmd_callback_set = false;
};

TEST(MiscServiceInterface, CallersReachAnyRegisteredMiscService) {
  StartedCore core;
  EXPECT_EQ(yub::service::GetMiscService(), nullptr);
  auto* stand_in = new StandInMiscService;
  ASSERT_TRUE(core.core()->RegisterService(stand_in));
  EXPECT_EQ(yub::service::GetMiscService(), stand_in);

  // Nothing is waited for between this call and the check, so the report has to reach the service
  // before the call returns.
  yub::service::ReportDiskFullToMiscService();
  EXPECT_EQ(stand_in->reports, std::vector<int>{yub::service::kSDKExceptionDiskFull});

  // Run as a task on the core thread; RunOnCore returns only when it is done, so both flags can be
  // read right after it without a lock.
  core.RunOnCore([] { yub::YubCenter::InitServiceCallbacks(); });
  // Both flags start as false and are set only by a registration that brings a non-empty callback.
  EXPECT_TRUE(stand_in->exception_callback_set);
  EXPECT_TRUE(stand_in->cmd_callback_set);
}

}  // namespace
}  // namespace misc_test
