#ifndef YUB_SERVICE_SERVICE_AUTH_LOGIN_TASKS_H_
#define YUB_SERVICE_SERVICE_AUTH_LOGIN_TASKS_H_

#include <functional>
#include <list>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/yub_core.h"
#include "core/core/yub_task.h"

namespace yub {
namespace service {

// The steps of the auth service that run on the core thread, one Run each.

// Finds the link address and starts the connection (step 0, or step 1 with
// 415 when it cannot).
class ConnectLinkTask : public base::core::YubTask {
 public:
  ConnectLinkTask(std::function<void(base::core::IAsynCallbackParam*)> callback, bool force)
      : callback_(std::move(callback)), force_(force) {}
  void Run() override;
  void OnException(const nbase::NException* e) override;

 private:
  void Report(int step, int code, const std::string& host = std::string(), uint32_t port = 0);
  std::function<void(base::core::IAsynCallbackParam*)> callback_;
  bool force_;
};

// Announces (step 2) and sends the login request.
class LoginTask : public base::core::YubTask {
 public:
  LoginTask(const base::core::AccountInfo& info, std::function<void(base::core::IAsynCallbackParam*)> callback)
      : info_(info), callback_(std::move(callback)) {}
  void Run() override;
  void OnException(const nbase::NException* e) override;

 private:
  base::core::AccountInfo info_;
  std::function<void(base::core::IAsynCallbackParam*)> callback_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_AUTH_LOGIN_TASKS_H_
