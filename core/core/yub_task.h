#ifndef CORE_CORE_YUB_TASK_H_
#define CORE_CORE_YUB_TASK_H_

#include <memory>
#include <string>

#include "core/core/link_frame.h"
#include "core/core/link_service_interface.h"
#include "zorvane_export.h"

namespace base {
namespace core {

class YubCore_Impl;

// Base of the core's and the SDK's task objects. RunGuarded turns an exception
// escaping Run into a call of OnException.
class ZORVANE_EXPORT YubTask {
 public:
  YubTask() = default;
  YubTask(const YubTask&) = delete;
  YubTask& operator=(const YubTask&) = delete;
  virtual ~YubTask() = default;

  virtual void Release() { delete this; }
  virtual void Run() = 0;
  // Logs the exception's code and text.
  virtual void OnException(const nbase::NException* e);

  void RunGuarded();
};

// A link loss, handled on the core thread.
class ZORVANE_EXPORT DisConnectTask : public YubTask {
 public:
  DisConnectTask(std::weak_ptr<YubCore_Impl> core, NetErrorCode code)
      : core_(std::move(core)), code_(code) {}
  void Run() override;

 private:
  std::weak_ptr<YubCore_Impl> core_;
  NetErrorCode code_;
};

// One received frame, dispatched on the core thread.
class ZORVANE_EXPORT PacketDispatchTask : public YubTask {
 public:
  // The body is `bytes` from `offset` on; `give_back`, when set, takes the
  // bytes back when the task ends.
  PacketDispatchTask(std::weak_ptr<YubCore_Impl> core, const LinkFrame& frame, std::string bytes,
                     size_t offset = 0, std::function<void(std::string)> give_back = nullptr);
  ~PacketDispatchTask() override;
  PacketDispatchTask(const PacketDispatchTask&) = delete;
  PacketDispatchTask& operator=(const PacketDispatchTask&) = delete;
  void Run() override;

 private:
  std::weak_ptr<YubCore_Impl> core_;
  LinkFrame frame_;
  std::string body_bytes_;
  nbase::Unpack body_;
  std::function<void(std::string)> give_back_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_YUB_TASK_H_
