// Core 0's own callbacks: which packets may go before login, and when a link
// closing moves the address chooser to its next host.
#include <gtest/gtest.h>

#include "core/core/link_frame.h"
#include "core/core/result_code.h"
#include "core/core/service.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "support/yub/yub_init_fixture.h"
#include "yub_service/service/notify/notify_protocol.h"
#include "yub_service/service_hooks.h"
#include "yub_service/yub_service_core_manager.h"
#include "yub_service/yub_service_manager.h"

namespace {

using testing_support::YubInitFixture;
namespace svc = yub::service;

// Stands in for the address-discovery service: counts host switches.
class CountingDiscovery : public base::core::IService, public svc::IAddressDiscoveryHooks {
 public:
  explicit CountingDiscovery(int* switches) : IService(base::core::SVID_YUB_LBS), switches_(switches) {}
  void Release() override { delete this; }
  void AddSwitchCount(int host_type) override {
    if (host_type == 0)
      ++*switches_;
  }
  void InitHosts() override {}

 private:
  int* switches_;
};

class YubCoreZero : public YubInitFixture {};

TEST_F(YubCoreZero, OnlyAuthPacketsGoBeforeLogin) {
  ASSERT_TRUE(Init());
  auto core = svc::IYubCore_Get();
  const base::core::LinkFrame talk(base::core::SVID_YUB_TALK, 1);
  const base::core::LinkFrame auth(base::core::SVID_YUB_AUTH, 2);
  EXPECT_EQ(svc::PacketCanbeSend(core, talk), base::core::ResultNotLoggedIn);
  EXPECT_EQ(svc::PacketCanbeSend(core, auth), base::core::ResultOk);
  EXPECT_NE(ReadMainLog().find("Warning: Packet Ignored SID 7 CID 1 Before Being Logined"), std::string::npos);
  SetLogined(true);
  EXPECT_EQ(svc::PacketCanbeSend(core, talk), base::core::ResultOk);
}

// From the host's logout call until its end the link is still up: mark-reads
// still go (before the logout's request, which follows them on the core
// thread), nothing else but the auth service's own frames.
TEST_F(YubCoreZero, MarkReadsStillGoWhileALogoutIsUnderWay) {
  ASSERT_TRUE(Init());
  auto core = svc::IYubCore_Get();
  const struct {
    base::core::LoginStatus status;
    uint8_t sid;
    uint8_t cid;
    int result;
  } kCases[] = {
      {base::core::kLoginStatusLogouting, base::core::SVID_YUB_NOTIFY, svc::kNotifyCmdMarkRead, 200},
      {base::core::kLoginStatusLogouting, base::core::SVID_YUB_NOTIFY, svc::kNotifyCmdBatchMarkRead, 200},
      {base::core::kLoginStatusLogouting, base::core::SVID_YUB_NOTIFY, svc::kNotifyCmdKeyed, 20001},
      {base::core::kLoginStatusLogouting, base::core::SVID_YUB_TALK, svc::kNotifyCmdMarkRead, 20001},
      {base::core::kLoginStatusLogouting, base::core::SVID_YUB_AUTH, 2, 200},
      {base::core::kLoginStatusNone, base::core::SVID_YUB_NOTIFY, svc::kNotifyCmdMarkRead, 20001},
      {base::core::kLoginStatusNone, base::core::SVID_YUB_NOTIFY, svc::kNotifyCmdBatchMarkRead, 20001},
      {base::core::kLoginStatusLogined, base::core::SVID_YUB_NOTIFY, svc::kNotifyCmdBatchMarkRead, 200},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.status << " " << static_cast<int>(c.sid) << "/" << static_cast<int>(c.cid));
    core->SetLoginStatus(c.status);
    EXPECT_EQ(svc::PacketCanbeSend(core, base::core::LinkFrame(c.sid, c.cid)), c.result);
  }
}

TEST_F(YubCoreZero, LinkClosingsSwitchHostsEveryThirdTimeOrAtOnceWhenForced) {
  ASSERT_TRUE(Init());
  auto core = svc::IYubCore_Get();
  // The real address-discovery service, once it exists, makes way for the stand-in.
  if (auto* real = base::core::ServiceOf<base::core::IService>(core, base::core::SVID_YUB_LBS)) {
    core->UnRegisterService(real);
    real->Release();
  }
  // Without the address-discovery service nothing is counted.
  const int before = svc::GetSwitchHostRetryTimesForTesting();
  svc::SetShouldSwitchLinkHost(core, false);
  EXPECT_EQ(svc::GetSwitchHostRetryTimesForTesting(), before);

  int switches = 0;
  ASSERT_TRUE(svc::RegisterServiceOnCore(new CountingDiscovery(&switches)));
  svc::SetShouldSwitchLinkHost(core, true);  // not logged in: at once
  EXPECT_EQ(switches, 1);
  EXPECT_EQ(svc::GetSwitchHostRetryTimesForTesting(), 0);
  for (int closing = 1; closing <= 6; ++closing)
    svc::SetShouldSwitchLinkHost(core, false);
  EXPECT_EQ(switches, 3);
  // A second service with a taken id is released, not registered.
  int other = 0;
  EXPECT_FALSE(svc::RegisterServiceOnCore(new CountingDiscovery(&other)));
}

TEST_F(YubCoreZero, SecondCreateReturnsTheSameCore) {
  ASSERT_TRUE(Init());
  auto core = svc::IYubCore_Get();
  EXPECT_EQ(svc::IYubCore_Create(), core);
}

}  // namespace
