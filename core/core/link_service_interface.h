#ifndef CORE_CORE_LINK_SERVICE_INTERFACE_H_
#define CORE_CORE_LINK_SERVICE_INTERFACE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/core/service.h"
#include "zorvane_export.h"

namespace base {
namespace core {

class IYubCore;
class YubTask;

// Codes of the link events.
enum NetErrorCode : int32_t {
  kNetConnected = 0,
  kNetError = 1,
  kConnectFailed = 3,
};

// A received frame's own buffer, handed over with the frame so that a large
// one need not be copied.
struct ReceivedFrameBuffer {
  // The frame lies in it; it may be moved from (the frame keeps its address).
  std::string bytes;
  // Takes the bytes back once whoever took them is done (any thread), so the
  // link reuses the room for a later large frame; may be empty.
  std::function<void(std::string)> give_back;
};

// Receiver of the link events of one link socket; called on its link thread.
class ZORVANE_EXPORT ILinkSocketCallback {
 public:
  virtual void OnConnected(NetErrorCode code) = 0;
  virtual void OnDisConnected(NetErrorCode code) = 0;
  // `data` is one frame. When `whole` is given, the frame's bytes lie in
  // its buffer, which may be taken over.
  virtual void OnPacket(nbase::Unpack& data, ReceivedFrameBuffer* whole = nullptr) = 0;
  virtual void OnParseError() = 0;
  virtual void OnHeartPingTimeout(std::string host, uint32_t port, uint32_t max_count,
                                  uint32_t count) = 0;

 protected:
  ~ILinkSocketCallback() = default;
};

// The link service registered on every core under its link service id.
class ZORVANE_EXPORT ILinkService : public IService {
 public:
  using IService::IService;

  // Called on the link thread: the ping leaves from the core thread, where
  // `left` (when set) runs once it was handed to the link.
  virtual void Invoke_Ping(std::function<void()> left) = 0;
  virtual void Remote_Ping(YubTask* task) = 0;
  virtual void SetBeginSpeedCalc() = 0;
  virtual bool ReConnect() = 0;
  virtual bool ConnectLink(const std::string& host, unsigned short port, unsigned int timeout_s) = 0;
  virtual void SetClosing() = 0;
  virtual bool DisConnect() = 0;
  virtual bool SendPacket(LinkFrame& frame, const nbase::Marshallable& body) = 0;
  virtual void RegisterCallback(ILinkSocketCallback* callback) = 0;
  virtual void UnRegisterCallback() = 0;
  virtual ILinkSocketCallback* GetCallback() = 0;
  virtual int GetNetworkDelay() const = 0;
  virtual void AttachASymmetricKeyVersionUpdate(
      const std::function<void(const nbase::Unpack&, int)>& callback) = 0;
  virtual bool Create(std::function<void(std::shared_ptr<IYubCore>, bool)> should_switch_link_host) = 0;
};

// Makes the link service of a core. The link socket's library installs the real
// one; tests install fakes. Without a factory a core makes none.
using LinkServiceFactory =
    std::function<ILinkService*(std::weak_ptr<IYubCore> core, unsigned short link_service_id)>;
ZORVANE_EXPORT void SetLinkServiceFactory(LinkServiceFactory factory);
// Whether a library of the process has set one.
ZORVANE_EXPORT bool HasLinkServiceFactory();

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_LINK_SERVICE_INTERFACE_H_
