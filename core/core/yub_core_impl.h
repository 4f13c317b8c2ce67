#ifndef CORE_CORE_YUB_CORE_IMPL_H_
#define CORE_CORE_YUB_CORE_IMPL_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/time/time.h"
#include "core/core/core_identity.h"
#include "core/core/core_services.h"
#include "core/core/core_threads.h"
#include "core/core/dorvobject.h"
#include "core/core/link_event_callbacks.h"
#include "core/core/link_service_interface.h"
#include "core/core/monotonic_clock.h"
#include "core/core/resendable_reqeust_queue.h"
#include "core/core/waitable_requests.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"

namespace nbase {
class RepeatingTimer;
}

namespace base {
namespace extension {
class Document;
}

namespace core {

class FrequencyController;
class ResendableRequestQueue;

// Clocks and periods of a core. Production uses the defaults; tests hand in a
// clock they step and short periods, so no test waits a production interval out.
struct CoreTiming {
  MonotonicClock clock = MonotonicNowMs;
  base::TimeDelta waitable_tick = base::TimeDelta::FromSeconds(5);
  base::TimeDelta resend_scan = base::TimeDelta::FromSeconds(10);
  // How long a resend copy waits before it goes again.
  base::TimeDelta resend_after = base::TimeDelta::FromMilliseconds(ResendableRequestQueue::kResendAfterMs);
};

// The core object (its life in yub_core_impl.cc, sending in yub_core_send.cc,
// receiving in yub_core_dispatch.cc). Dispatch, link-loss handling and the
// waitable-request timer run on the core thread (checked); the link events
// arrive on the link thread; the registry, services, identity, status and
// flags may be read from any thread. Sends hold the core's locks and may come
// from any thread, but the library sends from the core thread: the
// waitable-request timer runs on the thread of the send that starts it, and
// the resend queue's scans likewise.
class YubCore_Impl : public IYubCore,
                     public ILinkSocketCallback,
                     public base::extension::dorvobject,
                     public nbase::SupportWeakCallback {
 public:
  YubCore_Impl(short core_id, const std::string& thread_name, CoreExternCallbacks callbacks);
  ~YubCore_Impl() override;

  // Before Init.
  void SetTiming(const CoreTiming& timing);
  // Before Init: how many serials the core's frames take (the wire's 65,535
  // unless a test wants to run out of them sooner).
  void SetSerialCount(uint16_t count);

  // IYubDoc
  bool IsDocumentLoad() override;
  bool LoadDocument() override;
  void OpenDocument() override;
  bool FlushDocument() override;
  bool IsFlushedDocumentWhenExcuteLogout() override;
  bool OpenData(IService* service, const std::string& name, bool persistent, bool aux,
                bool local) override;
  void CloseData(const std::string& name) override;
  void GetItemDatas(const std::string& name, std::list<Property>& out) override;
  void GetItemDatas(const std::string& name, const std::string& first, const std::string& last,
                    std::list<Property>& out) override;
  void DeleteItemDatas(const std::string& name, const std::string& first,
                       const std::string& last) override;
  bool HasDataItem(const std::string& name, const std::string& id) override;
  void GetDataItem(const std::string& name, const std::string& id, Property& out) override;
  void SetDataItem(const std::string& name, const std::string& id, const Property& value,
                   bool flag) override;
  void DeleteDataItem(const std::string& name, const std::string& id, bool flag) override;
  void GetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                      std::string& value, bool* found) override;
  void SetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                      const std::string& value, bool flag) override;
  void GetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                      uint32_t& value, bool* found) override;
  void SetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                      const uint32_t& value, bool flag) override;
  void ForeachDataItem(const std::string& name,
                       const std::function<void(const Property&)>& visit) override;

  // IYubCore
  void Init(bool wait) override;
  void Cleanup() override;
  [[nodiscard]] bool RegisterService(IService* service) override;
  void UnRegisterService(IService* service) override;
  IService* GetService(unsigned short service_id) override;
  std::shared_ptr<const ServiceLife> HoldService(unsigned short service_id) override;
  bool PostTask(const tracked_objects::Location& from, std::function<void()> task) override;
  bool PostDelayedTask(const tracked_objects::Location& from, std::function<void()> task,
                       int64_t delay_ms) override;
  short GetCoreID() override { return core_id_; }
  void SetLoginStatus(LoginStatus status) override { login_status_ = status; }
  LoginStatus GetLoginStatus() override { return login_status_; }
  void EnableAutoRelogin(bool enable) override { auto_relogin_ = enable; }
  bool IsEnableAutoRelogin() override { return auto_relogin_; }
  void SetReloginFlag(bool relogin) override { relogin_ = relogin; }
  bool IsRelogin() override { return relogin_; }
  void ReConnect() override;
  bool IsQuiting() override;
  void MarkEnding() override;
  bool IsEnding() const override;
  void Logout(bool keep_account) override;
  void PreRelogin() override;
  void CreateLinkService(unsigned short link_service_id, unsigned short auth_service_id) override;
  unsigned short GetLinkServiceId() const override { return link_service_id_; }
  int64_t CoreThreadId() const override;
  int64_t LinkThreadId() const override;
  unsigned short GetAuthServiceId() const override { return auth_service_id_; }
  void SetAppToken(const std::string& token) override { identity_.SetAppToken(token); }
  std::string GetAppToken() override { return identity_.GetAppToken(); }
  void SetAccountInfo(const AccountInfo& info) override { identity_.SetAccountInfo(info); }
  AccountInfo GetAccountInfo() override { return identity_.GetAccountInfo(); }
  void SetUid(uint64_t uid) override { identity_.SetUid(uid); }
  void SetUid(const std::string& uid) override { identity_.SetUid(uid); }
  void SetLastUid(const std::string& uid) override { identity_.SetLastUid(uid); }
  std::string GetLastUid() override { return identity_.GetLastUid(); }
  void ClearCurrentUid() override { identity_.ClearCurrentUid(); }
  uint64_t GetNumberUid() override { return identity_.GetNumberUid(); }
  std::string GetUid() override { return identity_.GetUid(); }
  std::string GetSessionID() override { return identity_.GetSessionID(); }
  void SetSessionID(const std::string& id) override { identity_.SetSessionID(id); }
  void SetConsID(const std::string& id) override { identity_.SetConsID(id); }
  std::string GetConsID() override { return identity_.GetConsID(); }
  std::string GetUserDirectory() override { return identity_.GetUserDirectory(); }
  void SetAppDataDirectory(const std::string& dir) override { identity_.SetAppDataDirectory(dir); }
  std::string GetSessionKey() override { return identity_.GetSessionKey(); }
  void SetSessionKey(const std::string& key) override { identity_.SetSessionKey(key); }
  bool ManuallyLogouting() override { return manually_logouting_; }
  void SetManuallyLogouting(bool logouting) override { manually_logouting_ = logouting; }
  void RegisterConnectCallback(const std::function<void(IAsynCallbackParam*)>& cb) override;
  void RegisterDisConnectCallback(const std::function<void(IAsynCallbackParam*)>& cb) override;
  void RegisterSendPingTimeoutCallback(const std::function<void(IAsynCallbackParam*)>& cb) override;
  unsigned short SendPacket(LinkFrame& frame, const nbase::Marshallable& body) override;
  bool IsCaneclThisCall() override { return disconnect_handled_; }
  void CanceThisCall(bool cancel) override { disconnect_handled_ = cancel; }
  void SendWaitablePacket(LinkFrame& frame, const nbase::Marshallable& body,
                          const CoreCallback& callback, int timeout_s) override;
  bool HandleWaitablePacket(LinkFrame& frame, const nbase::Unpack& body) override;
  void RegisterResendTimeoutCallback(const std::function<void(IAsynCallbackParam*)>& cb) override;
  [[nodiscard]] bool ResendPacket(LinkFrame& frame, nbase::Marshallable& body) override;
  void AddResendableRequest(ResendableRequest* request) override;
  void ClearResendableRequest(unsigned short serial) override;
  void ResendCachedRequest() override;
  void DoThreadClean() override;

  // ILinkSocketCallback (link thread)
  void OnConnected(NetErrorCode code) override;
  void OnDisConnected(NetErrorCode code) override;
  void OnParseError() override;
  void OnPacket(nbase::Unpack& data, ReceivedFrameBuffer* whole = nullptr) override;
  void OnHeartPingTimeout(std::string host, uint32_t port, uint32_t max_count,
                          uint32_t count) override;

  // Core thread: the work of the posted link-loss and dispatch tasks.
  void OnDisConnectedInWorkThread(NetErrorCode code);
  void DispatchPacket(LinkFrame& frame, const nbase::Unpack& body);
  // The waitable-request timer's task.
  void OnCoreTimeFired();

  size_t WaitableRequestCount();
  // Serials held by waiting requests and resend copies.
  size_t HeldSerialCount();
  std::shared_ptr<ResendableRequestQueue> resend_queue();

 private:
  std::shared_ptr<YubCore_Impl> SelfImpl();
  std::shared_ptr<IYubCore> Self();
  ILinkService* link_service();

  void StartThreadGlobal();
  void StartThreadPostLogin();
  void CloseThreadGlobal();
  void CloseThreadPostLogin();
  void InitCoreParams(bool keep);
  // Takes the link and every service down; what their requests still owe is
  // answered `code` (see ServiceLife).
  void CleanupCoreParams(int32_t code);
  void TakeLinkDown(int32_t code);
  void CleanupDocument();

  // None when every serial is held by a waiting request or a resend copy.
  std::optional<uint16_t> NextSerial();
  int PacketCanBeSend(const LinkFrame& frame);
  bool CheckPacketToSend(const LinkFrame& frame);
  std::shared_ptr<FrequencyController> frequency_controller();
  // Stores a waitable request and starts the timer of their time-outs, once;
  // false, nothing stored, when its serial is held already.
  [[nodiscard]] bool AddWaitableRequest(const LinkFrame& frame, int timeout_s, const CoreCallback& callback);
  // Answers every stored request with `code` once and empties the table.
  void ClearAllWaitableRequests(int32_t code);
  void DeliverWaitableResult(LinkFrame& frame, const CoreCallback& callback);
  // Writes `code` into `frame` and posts its delivery to the core thread: to
  // the waitable's `callback` when given, else to the service's OnPacket.
  void PostRefusal(const tracked_objects::Location& from, LinkFrame& frame, int code,
                   std::optional<CoreCallback> callback);
  void DeliverRefusal(LinkFrame& frame, const CoreCallback* callback);
  // A received frame to the waitable request it answers, else to its service.
  void DispatchToService(LinkFrame& frame, const nbase::Unpack& body);

  const short core_id_;
  const CoreExternCallbacks callbacks_;
  CoreTiming timing_;

  std::shared_ptr<nbase::FrameworkThread> core_thread_;
  CoreThreads threads_;

  CoreIdentity identity_;

  CoreServices services_;
  std::atomic<unsigned short> link_service_id_{0};
  std::atomic<unsigned short> auth_service_id_{0};

  std::atomic<LoginStatus> login_status_{kLoginStatusNone};
  std::atomic<bool> manually_logouting_{false};
  std::atomic<bool> disconnect_handled_{false};
  std::atomic<bool> auto_relogin_{false};
  std::atomic<bool> relogin_{false};

  LinkEventCallbacks link_events_;

  std::mutex resend_lock_;
  std::shared_ptr<ResendableRequestQueue> resend_queue_;

  WaitableRequests waitables_;
  // Set on the core thread once the clean-up answered what waited: a request
  // sent later (a task still draining before the thread stops) is refused,
  // since nothing would answer it once it was stored.
  std::atomic<bool> waitables_closed_{false};
  std::atomic<bool> ending_{false};
  std::mutex timer_lock_;
  std::unique_ptr<nbase::RepeatingTimer> core_timer_;
  bool core_timer_stopped_ = false;

  std::mutex fc_lock_;
  std::shared_ptr<FrequencyController> frequency_controller_;

  std::mutex doc_lock_;
  std::shared_ptr<base::extension::Document> doc_;
  std::shared_ptr<base::extension::Document> document();
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_YUB_CORE_IMPL_H_
