/*
 * Drives one room's login, exit and kick-out over a link and passes its message frames to
 * messages_. LoginChatRoom picks an address and starts the connect; OnLinkConnected either posts
 * the login request to the core thread or moves to the next address and posts LoginChatRoom again.
 * InitChatRoomService has to run first, as it supplies the addresses, account and token these
 * steps use. The address of the current attempt and the two flags that classify a link close are
 * shared under link_lock_; most other work is checked to run on the core thread.
 */
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"

#include <utility>

#include "core/core/link_service_interface.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "core/core/core_callback_param.h"
#include "yub_chatroom_service/service/chatroom/chatroom_protocol.h"
#include "yub_chatroom_service/service/chatroom/room_history.h"

namespace yub_chatroom {
namespace service {

namespace {

constexpr uint8_t kSid = base::core::SVID_YUB_CHATROOM;

// Gives -1 when the core is already gone. The constructor stores the result, so the thread checks
// need no live core later.
int64_t CoreThreadOf(const std::weak_ptr<base::core::IYubCore>& core) {
  std::shared_ptr<base::core::IYubCore> alive = core.lock();
  return alive ? alive->CoreThreadId() : -1;
}

int64_t LinkThreadOf(const std::weak_ptr<base::core::IYubCore>& core) {
  std::shared_ptr<base::core::IYubCore> alive = core.lock();
  return alive ? alive->LinkThreadId() : -1;
}

// Ties a command id to its request and reply types and to the member that receives the answer.
const base::core::Command<ChatRoomService, ChatRoomAuthRequest, ChatRoomAuthResponse> kLogin{
    kSid, kCidLogin, &ChatRoomService::OnLoginAnswer};
const base::core::Command<ChatRoomService, nbase::Voidmable> kExit{kSid, kCidExit, &ChatRoomService::OnExitAnswer};

}  // namespace

// The core is held weakly in core_, so a method that needs it locks it first and has to cope with
// null.
ChatRoomService::ChatRoomService(std::weak_ptr<base::core::IYubCore> core)
    : base::core::IService(base::core::SVID_YUB_CHATROOM),
      core_(core),
      core_thread_(CoreThreadOf(core)),
      link_thread_(LinkThreadOf(core)),
      messages_(core),
      operations_(core, *this) {}

ChatRoomService::~ChatRoomService() = default;

void ChatRoomService::InitChatRoomService(int64_t room_id, int core_id, const base::core::Property& enter_properties,
                                          const std::list<std::string>& link_addresses,
                                          const std::string& login_token, int timeout_s) {
  DCHECK_ON_THREAD(core_thread_);
  room_id_ = room_id;
  core_id_ = core_id;
  enter_properties_ = enter_properties;
  addresses_.AddAddres(link_addresses);
  account_ = enter_properties_.get_string(kEnterTagAccount);
  login_token_ = login_token;
  app_key_ = enter_properties_.get_string(kEnterTagAppKey);
  // Zero or a negative number keeps the timeout the service already has. The value serves the
  // connect as well as the login and exit requests.
  if (timeout_s > 0)
    timeout_s_ = timeout_s;
  messages_.set_room_id(room_id);
  // Registered as a weak callback, because the core may hold it longer than this service lives.
  if (std::shared_ptr<base::core::IYubCore> core = core_.lock())
    core->RegisterResendTimeoutCallback(ToWeakCallback([this](base::core::IAsynCallbackParam* param) {
      OnSendMsgOvertime(param);
    }));
}

void ChatRoomService::SendChatRoomMsg(base::core::Property msg, ChatRoomCallback ack) {
  DCHECK_ON_THREAD(core_thread_);
  messages_.Send(std::move(msg), std::move(ack));
}

void ChatRoomService::OnSendMsgOvertime(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(core_thread_);
  // The cast is unchecked, so the core has to pass exactly this parameter type here; null is
  // tolerated.
  auto* expired = static_cast<base::core::ResendTimeoutCoreCallbackParam*>(param);
  if (expired)
    messages_.OnResendTimeout(expired->serials);
}

void ChatRoomService::PostToCore(const tracked_objects::Location& from, std::function<void()> task,
                                 int64_t delay_ms) {
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  // The weak wrapper turns the task into a no-op once the service is destroyed, which lets callers
  // capture this. If the core is gone the task is dropped silently, while a refused post is
  // logged.
  auto weak_task = ToWeakCallback(std::move(task));
  const bool posted = delay_ms > 0 ? core->PostDelayedTask(from, std::move(weak_task), delay_ms)
                                    : core->PostTask(from, std::move(weak_task));
  if (!posted)
    YLOG_WAR("ChatRoom({0}) login step from {1} dropped: no core thread") << room_id_ << from.ToString();
}

// ---------------------------------------------------------------------------
// Login road

void ChatRoomService::LoginChatRoom() {
  DCHECK_ON_THREAD(core_thread_);
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  // A logged-in room ignores the call, a logout under way postpones it, and a kicked room is told
  // there is no network without an address being tried.
  switch (core->GetLoginStatus()) {
    case base::core::kLoginStatusLogined:
      return;
    case base::core::kLoginStatusLogouting:
      // Not a row: the login itself is asked again once the logout is over.
      PostToCore(FROM_HERE, [this] { LoginChatRoom(); }, kLogoutRetryDelayMs);
      return;
    case base::core::kLoginStatusKicked:
      ReportLogin(base::core::ResultNoNetwork, kEnterStepLinkResult);
      return;
    default:
      break;
  }
  // Addresses that cannot be connected to count as failed attempts.
  std::string host;
  uint16_t port = 0;
  // Leaves the loop with host and port filled, or with no address left. Given one malformed
  // address followed by a good one, the first pass logs and switches, and the second parses the
  // good one and stops.
  while (addresses_.IsLinkServerAvailable() && !GetLinkAddress(addresses_.GetTop(), host, port)) {
    YLOG_ERR("[chatroom]Parse Link Failed : {0}") << addresses_.GetTop();
    addresses_.SwitchLinkServer();
  }
  if (!addresses_.IsLinkServerAvailable()) {
    YLOG_ERR("Link server address empty! ({0})") << room_id_;
    // This login ends here; the next one (a relogin, the host entering
    // again) tries the entry's servers from the start.
    addresses_.StartOver();
    // Ends the retry chain: OnLinkConnected posts a new login after each failure, and nothing is
    // posted from here. The report still carries the host and port of the last attempt that was
    // started, since these are set further down.
    ReportLogin(base::core::ResultNoNetwork, kEnterStepLinkResult);
    return;
  }
  core->CanceThisCall(false);
  core->SetLoginStatus(base::core::kLoginStatusLogining);
  // Has to precede the ServiceOf lookup below, which asks for the link service by the same id.
  core->CreateLinkService(base::core::SVID_YUB_LINK, base::core::SVID_YUB_CHATROOM);
  YLOG_APP("Begin to Connect Link Server ({0})") << room_id_;
  ReportLogin(base::core::ResultOk, kEnterStepConnecting);
  {
    // Opens a new attempt. With both flags false, a close that comes before the login is answered
    // counts as a failed attempt.
    std::lock_guard<std::mutex> hold(link_lock_);
    link_host_ = host;
    link_port_ = port;
    attempt_dropped_ = false;
    logged_in_link_ = false;
  }
  YLOG_APP("Connect {0}:{1}.") << host << port;
  auto* link = base::core::ServiceOf<base::core::ILinkService>(core, base::core::SVID_YUB_LINK);
  if (!link) {
    YLOG_ERR("chatroom core {0} has no link service") << core_id_;
    // Treated like a failed connect, so the next address gets its turn.
    OnLinkConnected(false);
    return;
  }
  link->ConnectLink(host, port, static_cast<unsigned>(timeout_s_));
}

void ChatRoomService::OnLinkConnected(bool connected) {
  if (connected) {
    ReportLogin(base::core::ResultOk, kEnterStepLinkResult);
    // Not a row: the login request goes out on the core thread.
    PostToCore(FROM_HERE, [this] { LoginAfterLinkConnected(); });
    return;
  }
  YLOG_APP("try next link server.");
  if (std::shared_ptr<base::core::IYubCore> core = core_.lock())
    core->SetLoginStatus(base::core::kLoginStatusNone);
  ReportLogin(base::core::ResultNoNetwork, kEnterStepLinkResult);
  // The switch has to happen before the login is posted, or that login would find the same address
  // on top again.
  DropFailedAttempt();
  // Not a row: the next address's connect, after what this report set off.
  PostToCore(FROM_HERE, [this] { LoginChatRoom(); });
}

// Moves past the current address at most once per attempt, however often its failure is reported.
// Without the flag, two reports for the first of three addresses would skip the second one
// untried.
void ChatRoomService::DropFailedAttempt() {
  {
    std::lock_guard<std::mutex> hold(link_lock_);
    if (attempt_dropped_)
      return;
    attempt_dropped_ = true;
  }
  addresses_.SwitchLinkServer();
}

// Tells what a link close means from the two flags. Before the attempt is settled it is
// kFailedAttempt, and the flag stays for DropFailedAttempt to set. After a successful login the
// first close gives kLoggedIn and clears that flag, so a second one gives kAgain. A close after
// the failed attempt was already dropped gives kAgain too.
ChatRoomService::LinkClose ChatRoomService::TakeLinkClose(bool /*forced*/) {
  std::lock_guard<std::mutex> hold(link_lock_);
  if (!attempt_dropped_)
    return LinkClose::kFailedAttempt;
  if (logged_in_link_) {
    logged_in_link_ = false;
    return LinkClose::kLoggedIn;
  }
  return LinkClose::kAgain;
}

void ChatRoomService::SwitchAfterLoggedInCloses() {
  addresses_.SwitchLinkServer();
  addresses_.StartOver();
}

void ChatRoomService::LoginAfterLinkConnected() {
  DCHECK_ON_THREAD(core_thread_);
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  const bool anonymous = enter_properties_.get_int32(kEnterTagAnonymous) != 0;
  // The tag is written in both cases because enter_properties_ outlives a login: a 1 left from a
  // relogin would otherwise go out with a later ordinary login.
  if (core->IsRelogin()) {
    YLOG_APP("##start to relogin. {0}") << room_id_;
    enter_properties_.put_int32(kEnterTagRelogin, 1);
  } else {
    enter_properties_.put_int32(kEnterTagRelogin, 0);
  }
  (void)base::core::SendCommandNow(
      core, this, kLogin,
      ChatRoomAuthRequest(enter_properties_,
                          BuildClientInformation(account_, login_token_, anonymous, core->GetSessionID(), app_key_)),
      nullptr, timeout_s_);
}

void ChatRoomService::OnLoginAnswer(base::core::CommandAnswer<ChatRoomAuthRequest, ChatRoomAuthResponse>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  EnterChatRoomParam param;
  param.error_code_ = answer.code;
  param.step_ = kEnterStepLoginResult;
  if (answer.code == base::core::ResultOk) {
    if (std::shared_ptr<base::core::IYubCore> core = core_.lock())
      core->SetUid(account_);
    param.room_info_ = std::move(answer.reply.room_info);
    param.my_info_ = std::move(answer.reply.my_info);
    // Stored with the enter properties, so a later login request carries the value this answer
    // brought. It is read from param because the reply's bag has just been moved there.
    enter_properties_.put_string(kEnterTagMemberTag, param.my_info_.get_string(7));
    // The attempt succeeded: its address stays, and the link's close is
    // the close of a logged-in room.
    std::lock_guard<std::mutex> hold(link_lock_);
    attempt_dropped_ = true;
    logged_in_link_ = true;
  }
  // Has to stay outside the block above: RunLoginCallback takes link_lock_ itself, and a
  // std::mutex must not be locked twice by one thread. The flags are already set by now, so a
  // close during the callback counts as that of a logged-in room.
  RunLoginCallback(param);
  // Messages sent before the link went down go out again now, not at the
  // resend queue's next pass.
  if (answer.code == base::core::ResultOk) {
    if (std::shared_ptr<base::core::IYubCore> core = core_.lock())
      core->ResendCachedRequest();
  }
}

// Reports progress as well as failure, so a code has to be read together with its step. A smooth
// entry reports connecting, the link result and then the login result, each with ResultOk; the
// last comes from OnLoginAnswer.
void ChatRoomService::ReportLogin(int code, int step) {
  EnterChatRoomParam param;
  param.error_code_ = code;
  param.step_ = step;
  RunLoginCallback(param);
}

void ChatRoomService::RunLoginCallback(EnterChatRoomParam& param) {
  param.room_id_ = room_id_;
  {
    // Host and port are copied under the lock, which is released before the callback runs, so the
    // callback may call back into methods that take it.
    std::lock_guard<std::mutex> hold(link_lock_);
    param.link_host_ = link_host_;
    param.link_port_ = link_port_;
  }
  if (login_callback_)
    login_callback_(&param);
}

// ---------------------------------------------------------------------------
// Kick-out and exit

void ChatRoomService::ExitChatRoom() {
  DCHECK_ON_THREAD(core_thread_);
  std::shared_ptr<base::core::IYubCore> core = core_.lock();
  if (!core)
    return;
  // A room left before it is logged in should not be logged in again by the core. For a logged-in
  // room the setting is left alone here.
  if (core->GetLoginStatus() != base::core::kLoginStatusLogined)
    core->EnableAutoRelogin(false);
  YLOG_APP("Send exit chatroom packet room id {0} ") << room_id_;
  (void)base::core::SendCommandNow(core, this, kExit, nbase::Voidmable(), nullptr, timeout_s_);
  YLOG_APP("Send exit chatroom packet end room id {0} ") << room_id_;
}

int ChatRoomService::OnKickPush(const base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(core_thread_);
  // A push with an error code changes no status and reaches no callback; the code just goes back
  // to the dispatcher.
  if (frame.res != base::core::ResultOk)
    return frame.res;
  ChatRoomKickResponse kick;
  kick.unmarshal(body);
  // Set before the exit callback runs, so a status query from inside it already sees the kick. A
  // body that ends early throws in unmarshal, before this point.
  if (std::shared_ptr<base::core::IYubCore> core = core_.lock())
    core->SetLoginStatus(kick.reason == kExitMultiSpotLogin ? base::core::kLoginStatusKickedReason3
                                                            : base::core::kLoginStatusKicked);
  ExitChatRoomParam param;
  param.room_id_ = room_id_;
  param.error_code_ = base::core::ResultOk;
  // The number from the wire is cast unchecked, so the callback may see a reason that
  // ChatRoomExitReason does not name.
  param.exit_reason_ = static_cast<ChatRoomExitReason>(kick.reason);
  param.ext_ = std::move(kick.ext);
  if (exit_callback_)
    exit_callback_(&param);
  return base::core::ResultOk;
}

void ChatRoomService::OnExitAnswer(base::core::CommandAnswer<nbase::Voidmable>& answer) {
  DCHECK_ON_THREAD(core_thread_);
  ReportExit(answer.code);
}

// Reached by the answer to our own exit request and by an exit frame that arrives through
// OnPacket. The reason is kExitNormal even when the code is an error, so failure shows in
// error_code_ alone.
void ChatRoomService::ReportExit(int code) {
  DCHECK_ON_THREAD(core_thread_);
  ExitChatRoomParam param;
  param.room_id_ = room_id_;
  param.error_code_ = code;
  param.exit_reason_ = kExitNormal;
  if (exit_callback_)
    exit_callback_(&param);
}

void ChatRoomService::OnHeartPingTimeout(const std::string& host, uint32_t port, uint32_t repings_allowed,
                                         uint32_t repings_done, int64_t room_id) {
  // Runs on the link thread, unlike the login answer and exit callbacks, and so does the host's
  // callback. The room id comes as an argument, which avoids reading room_id_, a member written on
  // the core thread.
  DCHECK_ON_THREAD(link_thread_);
  if (!heart_ping_callback_)
    return;
  HeartPingTimeoutParam param;
  param.link_host_ = host;
  param.port_ = port;
  param.room_id_ = room_id;
  param.repings_allowed_ = repings_allowed;
  param.repings_done_ = repings_done;
  heart_ping_callback_(&param);
}

// ---------------------------------------------------------------------------
// Dispatch

int ChatRoomService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  DCHECK_ON_THREAD(core_thread_);
  // An error is just logged here. The frame still reaches its handler, which decides what the code
  // means for that command.
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("ChatRoom Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kCidKick:
      return OnKickPush(frame, body);
    case kCidExit:
      ReportExit(frame.res);
      return frame.res;
    case kCidSendMsg:
      return messages_.OnAck(frame, body);
    case kCidReceiveMsg:
      return messages_.OnReceive(frame, body);
    default:
      YLOG_APP("ChatRoom Service OnPacket command id {0} is not support") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
}

bool ChatRoomService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                       const base::core::CoreCallback& callback) {
  DCHECK_ON_THREAD(core_thread_);
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("ChatRoom Service OnWaitablePacket command id {0} res error: {1}")
        << static_cast<int>(frame.cid) << frame.res;
  // Takes no switch on the command id: the answer goes to the callback that came with the frame.
  return base::core::DeliverAnswer(frame, body, callback);
}

}  // namespace service
}  // namespace yub_chatroom
