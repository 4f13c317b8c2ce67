#ifndef CORE_CORE_SERVICE_LINK_LINK_SERVICE_H_
#define CORE_CORE_SERVICE_LINK_LINK_SERVICE_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/core/link_service_interface.h"
#include "core/core/link_socket.h"
#include "extension/callback/weak_callback.h"
#include "zorvane_export.h"

namespace base {
namespace core {

class IYubCore;
class YubTask;

// The link's own protocol service: owns the core's link socket, sends pings
// and measures the handshake delay. Runs on the core thread; Invoke_Ping is
// called on the link thread and only posts; GetNetworkDelay from any thread.
class ZORVANE_EXPORT LinkService : public ILinkService, private nbase::SupportWeakCallback {
 public:
  LinkService(std::weak_ptr<IYubCore> core, unsigned short service_id,
              LinkSocketOptions options = LinkSocketOptions());
  ~LinkService() override;

  void Release() override;
  bool OnLoad() override;
  int OnPacket(LinkFrame& frame, const nbase::Unpack& body) override;

  void Invoke_Ping(std::function<void()> left) override;
  void Remote_Ping(YubTask* task) override;
  void SetBeginSpeedCalc() override;
  bool ReConnect() override;
  bool ConnectLink(const std::string& host, unsigned short port, unsigned int timeout_s) override;
  void SetClosing() override;
  bool DisConnect() override;
  bool SendPacket(LinkFrame& frame, const nbase::Marshallable& body) override;
  void RegisterCallback(ILinkSocketCallback* callback) override;
  void UnRegisterCallback() override;
  ILinkSocketCallback* GetCallback() override;
  int GetNetworkDelay() const override;
  void AttachASymmetricKeyVersionUpdate(
      const std::function<void(const nbase::Unpack&, int)>& callback) override;
  bool Create(std::function<void(std::shared_ptr<IYubCore>, bool)> should_switch_link_host) override;

  const std::shared_ptr<LinkSocket>& link_socket() const { return link_socket_; }

 private:
  void UpdateNetworkDelay();
  // Debug builds: stops unless called on its core's thread.
  void CheckOnCoreThread() const;

  std::shared_ptr<LinkSocket> link_socket_;
  std::function<void(const nbase::Unpack&, int)> key_update_callback_;
  std::atomic<int64_t> handshake_send_time_ms_{0};
  std::weak_ptr<IYubCore> core_;
  // -1 until the first handshake answer.
  std::atomic<int32_t> network_delay_ms_{-1};
  const LinkSocketOptions options_;
};

// Has every core make this link service (with these options) from now on.
// The SDK libraries call it once before their first core connects.
ZORVANE_EXPORT void InstallLinkService(LinkSocketOptions options = LinkSocketOptions());

// Handshake settings the links made from now on for one core use instead of
// the process-wide configuration (options given to InstallLinkService still
// win): a chatroom core whose room names other link settings than the IM
// library's keeps them to itself. nullopt drops them. Any thread.
ZORVANE_EXPORT void SetCoreLinkHandshake(short core_id, std::optional<HandshakeSettings> settings);
ZORVANE_EXPORT std::optional<HandshakeSettings> GetCoreLinkHandshake(short core_id);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_SERVICE_LINK_LINK_SERVICE_H_
