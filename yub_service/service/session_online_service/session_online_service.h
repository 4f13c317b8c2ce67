// The server-side session list (local id 43606). Its requests travel as
// commands 19 to 22 of the talk service's id (7) and its change notice as
// command 121; the talk service hands their answers and pushes on here.
// Invoke methods and AttachSessionChanged may be called from any thread;
// requests, answers, notices and callbacks run on the core thread (2).
#ifndef YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_H_
#define YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_H_

#include <list>
#include <memory>
#include <mutex>

#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/packet.h"
#include "yub_service/request/command.h"
#include "yub_service/service/session_online_service/session_online_service_interface.h"

namespace yub {
namespace service {

// Commands 19 to 21: one Property, with the caller's callback beside it.
template <typename Callback>
struct SessionOnlineRequest : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override { property.marshal(pack); }
  void unmarshal(const nbase::Unpack&) override {}
  base::core::Property property;
  Callback callback;
};

// Command 22: a count and one token Property a session; nothing at all for
// an empty list.
struct DeleteSessionOnlineRequest : public nbase::Marshallable {
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  DeleteSessionOnLineRequestParam param;
  UpdateSessionCallback callback;
};

// Answer 19: a head Property (tag 5: more to come), then the sessions.
struct SessionOnlineListReply {
  void unmarshal(const nbase::Unpack& body);
  bool has_more = false;
  std::list<SessionOnLineInfo> sessions;
};

// Answer 20: the session.
struct SessionOnlineReply {
  void unmarshal(const nbase::Unpack& body);
  SessionOnLineInfo info;
};

class SessionOnlineService : public ISessionOnlineService, public nbase::SupportWeakCallback {
 public:
  SessionOnlineService() = default;
  ~SessionOnlineService() override = default;

  void Release() override { delete this; }
  bool OnLoad() override { return true; }
  void OnUnLoad() override {}
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  void Invoke_GetSessionList(const QuerySessionOnLineListRequestParam& param,
                             const GetSessionListCallback& callback) override;
  void Invoke_GetSession(const QuerySessionOnLineRequestParam& param, const GetSessionCallback& callback) override;
  void Invoke_UpdateSession(const UpdateSessionOnLineRequestParam& param,
                            const UpdateSessionCallback& callback) override;
  void Invoke_DeleteSession(const DeleteSessionOnLineRequestParam& param,
                            const UpdateSessionCallback& callback) override;
  void AttachSessionChanged(const SessionChangedCallback& callback) override;

  template <typename Request, typename Reply = NoReply>
  using OnlineCommand = Command<SessionOnlineService, Request, Reply>;
  static const OnlineCommand<SessionOnlineRequest<GetSessionListCallback>, SessionOnlineListReply> kGetSessionList;
  static const OnlineCommand<SessionOnlineRequest<GetSessionCallback>, SessionOnlineReply> kGetSession;
  static const OnlineCommand<SessionOnlineRequest<UpdateSessionCallback>> kUpdateSession;
  static const OnlineCommand<DeleteSessionOnlineRequest> kDeleteSession;

 private:
  // Posts the request to the core thread; without a core or a talk service
  // to carry the answer, it is refused at once with 20001.
  template <typename Request, typename Reply>
  void Send(const tracked_objects::Location& from, const OnlineCommand<Request, Reply>& command, Request request);

  void OnGetSessionListAnswer(
      CommandAnswer<SessionOnlineRequest<GetSessionListCallback>, SessionOnlineListReply>& answer);
  void OnGetSessionAnswer(CommandAnswer<SessionOnlineRequest<GetSessionCallback>, SessionOnlineReply>& answer);
  template <typename Request>
  void OnUpdatedAnswer(CommandAnswer<Request>& answer);
  void OnPacket_SessionOnlineUpdate(base::core::LinkFrame& frame, const nbase::Unpack& body);

  std::mutex changed_lock_;
  std::shared_ptr<const SessionChangedCallback> changed_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_SESSION_ONLINE_SERVICE_SESSION_ONLINE_SERVICE_H_
