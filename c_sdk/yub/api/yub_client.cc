#include "yub_sdk/yub_client.h"

#include <exception>
#include <thread>

#include "base/synchronization/waitable_event.h"
#include "c_sdk/yub/api/yub_api_adaptor.h"
#include "core/core/yub_core.h"
#include "yub_lib/api/yub_component.h"
#include "yub_lib/launch/launch_helper.h"
#include "yub_service/yub_service_core_manager.h"

namespace {

bool IsLogined() {
  auto core = yub::service::IYubCore_Get();
  return core && core->GetLoginStatus() == base::core::kLoginStatusLogined;
}

// Logs out (kind 3) from a thread of its own and returns once the logout has
// called back; the callback comes on the core thread, which the caller's
// thread must not be.
void LogoutAndWait() {
  auto wait = [] {
    base::WaitableEvent done(false, false);
    yub_client_logout(
        kYUBLogoutAppExit, nullptr,
        [](const char*, const void* user_data) {
          YUB_API_LOG("[**Client]cleanup2 call logout come back!");
          static_cast<base::WaitableEvent*>(const_cast<void*>(user_data))->Signal();
        },
        &done);
    done.Wait();
  };
  try {
    std::thread(wait).join();
  } catch (const std::exception&) {
    // No thread to wait on: log out from this thread instead.
    wait();
  }
}

}  // namespace

extern "C" {

bool yub_client_init(const char* app_data_dir, const char* app_install_dir, const char* json_extension) {
  yub::YubComponent* component = yub::YubComponent::GetInstance();
  component->InitEnvironment();
  return component->Init(app_data_dir, app_install_dir, json_extension);
}

void yub_client_cleanup(const char* /*json_extension*/) {
  YUB_API_LOG("[api]client.call cleanup");
  if (IsLogined()) {
    YUB_API_LOG(
        "[**Client]client is still under login status, you need call logout first and logout "
        "completely before cleanup!");
    return;
  }
  yub::YubComponent::GetInstance()->Cleanup();
}

void yub_client_cleanup2(yub_client_cleanup_cb_func cb) {
  YUB_API_LOG("[api]client.call cleanup2");
  if (IsLogined()) {
    YUB_API_LOG("[**Client]client is still under login status, call logout and do cleanup after logout!");
    LogoutAndWait();
    YUB_API_LOG("[**Client]cleanup2 do cleanup!");
  }
  yub::YubComponent::GetInstance()->Cleanup();
  if (cb)
    cb(nullptr, nullptr);
}

int yub_client_get_login_state(const char* /*json_extension*/) {
  YUB_API_LOG("[api]client.get login state");
  return IsLogined() ? kYUBLoginStateLogin : kYUBLoginStateUnLogin;
}

void yub_client_logout(int logout_type, const char* /*json_extension*/, yub_client_logout_cb_func cb,
                       const void* user_data) {
  YUB_API_LOG("[api]client.call logout, type:{0}", logout_type);
  auto deliver = yub::capi::BindResult<std::string>("[api]client.invoke logout cb, {0}", cb, user_data);
  // Until the auth provider takes over: the core drops the link and the
  // account on its own thread, then the logout pair hears {"err_code":200}.
  auto core = yub::service::IYubCore_Get();
  if (!core) {
    deliver("{\"err_code\":200}");
    return;
  }
  std::weak_ptr<base::core::IYubCore> weak_core = core;
  core->PostTask([weak_core, deliver] {
    if (auto alive = weak_core.lock()) {
      alive->SetLoginStatus(base::core::kLoginStatusNone);
      alive->Logout(false);
      // A logout unloads every service; the pre-login ones come back.
      yub::LaunchHelper::LoadPreLoginServices();
    }
    deliver("{\"err_code\":200}");
  });
}

const char* yub_client_version(void) {
  YUB_API_LOG("[api]client.call get sdk version");
  return yub::YubComponent::GetSDKVersion().c_str();
}

void yub_client_update_apns_token(const char* device_token) {
  // The token itself stays out of the log.
  YUB_API_LOG("[**Client]yub_client_update_apns_token :{0}",
              device_token && *device_token ? "(set)" : "(empty)");
  yub::YubComponent::SetDeviceToken(yub::capi::Str(device_token));
}

}  // extern "C"
