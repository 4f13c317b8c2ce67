#ifndef YUB_LIB_API_YUB_COMPONENT_H_
#define YUB_LIB_API_YUB_COMPONENT_H_

#include <atomic>
#include <memory>
#include <string>

#include "extension/memory/singleton.h"

namespace yub {

// The process-wide component of the IM library: turns the host's
// initialisation into a running library (data folder, logs, socket layer,
// core 0 with its threads, pre-login services, configuration) and takes it
// down again. Init, Cleanup and InitEnvironment run on the host's thread; the
// initialised flag may be read from any thread.
class YubComponent : public nbase::Singleton<YubComponent, true> {
 public:
  ~YubComponent() override;

  // Takes references to the process globals (at-exit manager, HTTP engine,
  // global timer thread) and starts the network-change observer.
  void InitEnvironment();
  // False when the data folder is refused, the socket layer does not start or
  // the configuration JSON is refused. Any argument may be null; the install
  // folder is not read.
  bool Init(const char* app_data_dir, const char* app_install_dir, const char* json);
  void Cleanup();
  bool IsInited() const { return inited_.load(std::memory_order_acquire); }

  // Owned by the library for the life of the process.
  static const std::string& GetSDKVersion();
  static void SetDeviceToken(const std::string& token);
  static void SetPushCerName(const std::string& name);

  void InitAppLog();
  static void DoClearLog();
  void DeleteTmpFiles();

 private:
  friend class nbase::Singleton<YubComponent, true>;
  YubComponent();

  static std::string CurrentUserId();
  static void DeleteTmpFilesOf(const std::string& user_id);
  void LogStartBanner(const std::string& app_data_arg);
  void ApplyConfiguredLogLevel();

  std::atomic<bool> inited_{false};
};

}  // namespace yub

#endif  // YUB_LIB_API_YUB_COMPONENT_H_
