#ifndef CORE_CORE_YUB_CORE_H_
#define CORE_CORE_YUB_CORE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/location.h"
#include "core/core/core_callback.h"
#include "core/core/link_frame.h"
#include "core/core/result_code.h"
#include "core/core/service.h"
#include "core/core/service_life.h"
#include "zorvane_export.h"

namespace nbase {
class FrameworkThread;
}

namespace base {
namespace core {

class Property;
class ResendableRequest;
class IYubCore;

enum LoginStatus : uint32_t {
  kLoginStatusNone = 0,
  kLoginStatusLogining = 1,
  kLoginStatusLogined = 2,
  kLoginStatusKicked = 3,
  kLoginStatusKickedReason3 = 4,
  kLoginStatusLogouting = 5,
};

// The login identity the auth service hands to its core.
struct ZORVANE_EXPORT AccountInfo {
  AccountInfo() = default;
  AccountInfo(std::string account_in, std::string token_in, std::string custom_tag_in, bool flag_in)
      : account(std::move(account_in)),
        token(std::move(token_in)),
        custom_tag(std::move(custom_tag_in)),
        flag(flag_in) {}

  std::string account;
  std::string token;
  std::string custom_tag;
  bool flag = true;
};

using CoreThreadList = std::vector<std::shared_ptr<nbase::FrameworkThread>>;

// The four functions an SDK hands to a new core (each may be empty), and the
// code its logout ends requests with.
struct ZORVANE_EXPORT CoreExternCallbacks {
  std::function<void(std::shared_ptr<IYubCore> core, bool forced)> should_switch_link_host;
  std::function<void(std::shared_ptr<IYubCore> core, CoreThreadList& threads)> register_global_threads;
  std::function<void(std::shared_ptr<IYubCore> core, CoreThreadList& threads)> register_post_login_threads;
  std::function<int(std::shared_ptr<IYubCore> core, const LinkFrame& frame)> packet_can_be_sent;
  // What a request hears when a logout took down the service that would have
  // answered it; the clean-up ends them with kResSDKNotReady.
  int32_t logout_code = kResNotLogined;
  // The resend queue's wait before a copy goes again and its scan period, in
  // milliseconds; 0: the core's own (a library's timing settings hand them
  // on, so that tests need not wait production intervals out).
  int64_t resend_after_ms = 0;
  int64_t resend_scan_ms = 0;
};

// Per-user data of services, kept in the document store of their core.
class ZORVANE_EXPORT IYubDoc {
 public:
  virtual bool IsDocumentLoad() = 0;
  virtual bool LoadDocument() = 0;
  virtual void OpenDocument() = 0;
  virtual bool FlushDocument() = 0;
  virtual bool IsFlushedDocumentWhenExcuteLogout() = 0;
  virtual bool OpenData(IService* service, const std::string& name, bool persistent, bool aux,
                        bool local) = 0;
  virtual void CloseData(const std::string& name) = 0;
  virtual void GetItemDatas(const std::string& name, std::list<Property>& out) = 0;
  virtual void GetItemDatas(const std::string& name, const std::string& first,
                            const std::string& last, std::list<Property>& out) = 0;
  virtual void DeleteItemDatas(const std::string& name, const std::string& first,
                               const std::string& last) = 0;
  virtual bool HasDataItem(const std::string& name, const std::string& id) = 0;
  virtual void GetDataItem(const std::string& name, const std::string& id, Property& out) = 0;
  virtual void SetDataItem(const std::string& name, const std::string& id, const Property& value,
                           bool flag) = 0;
  virtual void DeleteDataItem(const std::string& name, const std::string& id, bool flag) = 0;
  virtual void GetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                              std::string& value, bool* found) = 0;
  virtual void SetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                              const std::string& value, bool flag) = 0;
  virtual void GetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                              uint32_t& value, bool* found) = 0;
  virtual void SetDataItemTag(const std::string& name, const std::string& id, uint32_t tag,
                              const uint32_t& value, bool flag) = 0;
  virtual void ForeachDataItem(const std::string& name,
                               const std::function<void(const Property&)>& visit) = 0;

 protected:
  ~IYubDoc() = default;
};

// One connection context: core thread, link service, protocol services, login
// identity and the bookkeeping of requests in flight. Every core is a
// YubCore_Impl owned by shared pointers (made only by IYubCore_Create).
class ZORVANE_EXPORT IYubCore : public IYubDoc {
 public:
  virtual void Init(bool wait) = 0;
  virtual void Cleanup() = 0;
  [[nodiscard]] virtual bool RegisterService(IService* service) = 0;
  virtual void UnRegisterService(IService* service) = 0;
  virtual IService* GetService(unsigned short service_id) = 0;
  // The life of the service registered under `service_id` (null when there
  // is none): whoever holds it keeps that service from being released when
  // the core takes it down, and reads there whether it did. Any thread.
  virtual std::shared_ptr<const ServiceLife> HoldService(unsigned short service_id) = 0;
  // Runs `task` on this core's thread; false (and `task` dropped) when that
  // thread does not run. `from` names the poster, as every post does, so a
  // failed thread check inside the task says who sent it there. Any thread.
  virtual bool PostTask(const tracked_objects::Location& from, std::function<void()> task) = 0;
  virtual bool PostDelayedTask(const tracked_objects::Location& from, std::function<void()> task,
                               int64_t delay_ms) = 0;
  virtual short GetCoreID() = 0;
  virtual void SetLoginStatus(LoginStatus status) = 0;
  virtual LoginStatus GetLoginStatus() = 0;
  virtual void EnableAutoRelogin(bool enable) = 0;
  virtual bool IsEnableAutoRelogin() = 0;
  virtual void SetReloginFlag(bool relogin) = 0;
  virtual bool IsRelogin() = 0;
  virtual void ReConnect() = 0;
  virtual bool IsQuiting() = 0;
  // The host asked for this core's end (a room's exit, the clean-up): host
  // work still queued for its thread is let go unrun, each answered as cut
  // short, rather than done ahead of the end, which would then wait behind
  // it and for the server's answers to it. Any thread.
  virtual void MarkEnding() = 0;
  virtual bool IsEnding() const = 0;
  virtual void Logout(bool keep_account) = 0;
  virtual void PreRelogin() = 0;
  virtual void CreateLinkService(unsigned short link_service_id, unsigned short auth_service_id) = 0;
  virtual unsigned short GetLinkServiceId() const = 0;
  virtual unsigned short GetAuthServiceId() const = 0;
  // The number this core's thread is registered under, for thread checks of
  // what runs on it.
  virtual int64_t CoreThreadId() const = 0;
  // The number the thread of this core's link is registered under, for the
  // checks of the link events it reports.
  virtual int64_t LinkThreadId() const = 0;
  virtual void SetAppToken(const std::string& token) = 0;
  virtual std::string GetAppToken() = 0;
  virtual void SetAccountInfo(const AccountInfo& info) = 0;
  // A copy: the stored record may be replaced from another thread meanwhile.
  virtual AccountInfo GetAccountInfo() = 0;
  virtual void SetUid(uint64_t uid) = 0;
  virtual void SetUid(const std::string& uid) = 0;
  virtual void SetLastUid(const std::string& uid) = 0;
  virtual std::string GetLastUid() = 0;
  virtual void ClearCurrentUid() = 0;
  virtual uint64_t GetNumberUid() = 0;
  virtual std::string GetUid() = 0;
  virtual std::string GetSessionID() = 0;
  virtual void SetSessionID(const std::string& id) = 0;
  virtual void SetConsID(const std::string& id) = 0;
  virtual std::string GetConsID() = 0;
  virtual std::string GetUserDirectory() = 0;
  virtual void SetAppDataDirectory(const std::string& dir) = 0;
  virtual std::string GetSessionKey() = 0;
  virtual void SetSessionKey(const std::string& key) = 0;
  virtual bool ManuallyLogouting() = 0;
  virtual void SetManuallyLogouting(bool logouting) = 0;
  virtual void RegisterConnectCallback(const std::function<void(IAsynCallbackParam*)>& cb) = 0;
  virtual void RegisterDisConnectCallback(const std::function<void(IAsynCallbackParam*)>& cb) = 0;
  virtual void RegisterSendPingTimeoutCallback(const std::function<void(IAsynCallbackParam*)>& cb) = 0;
  // Gives `frame` its serial and sends it; a refusal is written into `frame`
  // and reaches the service's OnPacket after the send. Serial 0 with 416 when
  // every serial is held by a request still waiting: nothing follows then.
  virtual unsigned short SendPacket(LinkFrame& frame, const nbase::Marshallable& body) = 0;
  virtual bool IsCaneclThisCall() = 0;
  virtual void CanceThisCall(bool cancel) = 0;
  virtual void SendWaitablePacket(LinkFrame& frame, const nbase::Marshallable& body,
                                  const CoreCallback& callback, int timeout_s) = 0;
  virtual bool HandleWaitablePacket(LinkFrame& frame, const nbase::Unpack& body) = 0;
  virtual void RegisterResendTimeoutCallback(const std::function<void(IAsynCallbackParam*)>& cb) = 0;
  // False when the link did not take the frame (none, or not connected): the
  // caller keeps it for a later try.
  [[nodiscard]] virtual bool ResendPacket(LinkFrame& frame, nbase::Marshallable& body) = 0;
  virtual void AddResendableRequest(ResendableRequest* request) = 0;
  virtual void ClearResendableRequest(unsigned short serial) = 0;
  virtual void ResendCachedRequest() = 0;
  virtual void DoThreadClean() = 0;
  virtual ~IYubCore() = default;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_YUB_CORE_H_
