#ifndef CORE_CORE_SERVICE_H_
#define CORE_CORE_SERVICE_H_

#include <cstdint>

#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// Results of IService::OnPacket.
enum OnPacketResult : int {
  kOnPacketHandled = 0,
  kOnPacketLinkFrameError = 1,
  kOnPacketCommandNotSupport = 2,
  kOnPacketLocalError = 3,
};

// Base of every protocol service. Created on the heap by its SDK library and
// owned by the core once registered; OnPacket and OnWaitablePacket run on the
// core thread, refusals included (posted there after the send returned).
class ZORVANE_EXPORT IService {
 public:
  static constexpr uint64_t kFrameBodyMaxLength = 5000;

  explicit IService(unsigned short service_id) : service_id_(service_id) {}
  IService(const IService&) = delete;
  IService& operator=(const IService&) = delete;

  virtual void Release() = 0;
  virtual ~IService() = default;
  virtual bool OnLoad() { return true; }
  virtual void OnUnLoad() {}
  virtual int OnPacket(LinkFrame& /*frame*/, const nbase::Unpack& /*body*/) {
    return kOnPacketCommandNotSupport;
  }
  virtual bool OnWaitablePacket(LinkFrame& /*frame*/, const nbase::Unpack& /*body*/,
                                const CoreCallback& /*callback*/) {
    return false;
  }
  virtual bool IsNotifyMessageNeedMarkRead(const NotifyFrame* /*frame*/) { return true; }

  unsigned short service_id_;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_SERVICE_H_
