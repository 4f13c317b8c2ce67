// The chatroom manager's callbacks, global threads, clean-up and the
// admission of room work; entering, the login road and leaving are in
// chatroom_manager_enter.cc, chatroom_manager_login.cc and
// chatroom_manager_exit.cc.
#include "yub_chatroom_lib/chatroom/chatroom_manager.h"

#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "core/core/core_pace.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/yub_core.h"
#include "extension/log/log.h"
#include "extension/thread/framework_thread.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_chatroom_lib/chatroom/chatroom_environment.h"
#include "yub_chatroom_lib/chatroom/core_manager.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service.h"
#include "yub_chatroom_service/yub_chatroom_service_core_manager.h"

namespace yub_chatroom {

namespace {

constexpr int kResultOk = base::core::ResultOk;
constexpr int kResultNotLoggedIn = base::core::ResultNotLoggedIn;

// A room's core thread runs its host's requests (sends, operations, history
// queries) one by one, and a send then waits for the server's acknowledgement,
// run through the host's callback on that thread: host threads that call
// without a pause can hand the room far more than it and its server take,
// and what waits (on the core thread, on the link, at the server) holds
// memory and makes the room's exit and the library's clean-up wait behind it
// (an exit is decided on that thread and answered by the server after the
// sends ahead of it; the core thread stops once nothing more is queued for
// it, the acknowledgements included). So beyond this many of a room's
// requests under way (a send until it is answered, any other request until
// it has run), a host's request waits for one to end before it is posted.
// Each of them owes the host a callback, which an end gives at the latest:
// enough to keep the room and its server busy, few enough for an end to
// answer soon even where each callback waits for a host mutex on a loaded
// machine.
constexpr size_t kMostQueuedRequests = 256;
// The pause without any request ending after which a waiting one is posted
// all the same where host callbacks ran and none ended: the host may hold
// what the core thread's callback needs.
constexpr std::chrono::milliseconds kPace{2};
// ... and, where the host does not hold it, the pause after which it is
// posted all the same: a room whose server acknowledges late is waited for.
constexpr std::chrono::milliseconds kPatience{1000};
// ... which, while the room's server is there (its core logged in and not
// ending) and no clean-up is under way, is this long: longer than a send
// waits for its acknowledgement before its expiry ends it and gives its place
// back (its two tries of the resend queue, each 15 s after the last and seen
// at a pass every 10 s, and 5 s for the last one's answer: some 50 s), so
// that host threads go at the pace at which the room's server reads, however
// slow, instead of queueing sends in front of it; a server that reads
// nothing for longer loses the link by its keep-alive first.
constexpr std::chrono::milliseconds kPatienceWhileThere{60000};

// The room's server is there to read what its sends carry while its core is
// logged in and the host has not asked for its end (its exit, the clean-up).
bool ServerThere(const std::weak_ptr<base::core::IYubCore>& weak_core) {
  std::shared_ptr<base::core::IYubCore> core = weak_core.lock();
  return core && !core->IsEnding() && core->GetLoginStatus() == base::core::kLoginStatusLogined;
}

// The paces of the rooms' cores, each kept while a request of its core is
// under way or waits: a room's core comes and goes with its entries.
class RoomPaces {
 public:
  static RoomPaces& Get() {
    // Never destroyed: a host thread may still send while the process ends.
    static auto* const paces = new RoomPaces;
    return *paces;
  }

  // A place among `core`'s requests under way: on a host's thread it first
  // waits while many are and they keep ending (base::core::CorePace).
  std::shared_ptr<void> Take(const std::shared_ptr<base::core::IYubCore>& core) {
    std::shared_ptr<base::core::CorePace> pace = Of(core);
    // The ticket goes back before the pace it belongs to is let go.
    return std::make_shared<std::pair<std::shared_ptr<base::core::CorePace>, base::core::CorePace::Ticket>>(
        pace, pace->Take());
  }

  // `core`'s pace while it is kept, else null.
  std::shared_ptr<base::core::CorePace> Find(const base::core::IYubCore* core) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = paces_.find(core);
    return it == paces_.end() ? nullptr : it->second.lock();
  }

 private:
  std::shared_ptr<base::core::CorePace> Of(const std::shared_ptr<base::core::IYubCore>& core) {
    std::lock_guard<std::mutex> hold(lock_);
    std::shared_ptr<base::core::CorePace> pace = paces_[core.get()].lock();
    if (!pace) {
      // Weak: the pace may outlive the core, in a place a send still holds.
      pace = std::make_shared<base::core::CorePace>(
          kMostQueuedRequests, kPace, kPatience,
          [weak_core = std::weak_ptr<base::core::IYubCore>(core)] { return ServerThere(weak_core); },
          kPatienceWhileThere);
      paces_[core.get()] = pace;
      // Cores gone since: their entries are only expired pointers now.
      for (auto it = paces_.begin(); it != paces_.end();)
        it = it->second.expired() ? paces_.erase(it) : std::next(it);
    }
    return pace;
  }

  std::mutex lock_;
  std::unordered_map<const base::core::IYubCore*, std::weak_ptr<base::core::CorePace>> paces_;
};

}  // namespace

ChatRoomManager::ChatRoomManager() = default;

ChatRoomManager::~ChatRoomManager() {
  // A host that never cleaned up: the threads end with the manager.
  for (const auto& thread : global_threads_)
    thread->Stop();
}

// ---------------------------------------------------------------------------
// Host callbacks

void ChatRoomManager::RegEnterCallback(EnterCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  enter_callback_ = std::move(callback);
}

void ChatRoomManager::RegExitCallback(ExitCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  exit_callback_ = std::move(callback);
}

void ChatRoomManager::RegLinkConditionCallback(LinkConditionCallback callback) {
  std::lock_guard<std::mutex> hold(callbacks_lock_);
  link_condition_callback_ = std::move(callback);
}

void ChatRoomManager::CallEnter(int64_t room_id, int step, int code, const char* result) {
  if (step == service::kEnterStepLoginResult || code != kResultOk)
    entering_rooms_.Take(room_id);
  NotifyEnter(room_id, step, code, result);
}

void ChatRoomManager::NotifyEnter(int64_t room_id, int step, int code, const char* result) {
  EnterCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = enter_callback_;
  }
  if (callback)
    callback(room_id, step, code, result);
}

void ChatRoomManager::CallExit(int64_t room_id, int code, int reason, const char* ext) {
  ExitCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = exit_callback_;
  }
  if (callback)
    callback(room_id, code, reason, ext);
}

void ChatRoomManager::CallLinkCondition(int64_t room_id, int condition) {
  LinkConditionCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = link_condition_callback_;
  }
  if (callback)
    callback(room_id, condition);
}

void ChatRoomManager::InvokeLinkConditionCallback(const LinkConditionParam& param) {
  CallLinkCondition(param.room_id, param.condition);
}

// ---------------------------------------------------------------------------
// Global threads and clean-up

bool ChatRoomManager::EnsureGlobalThreads(const std::string& data_path, int log_level) {
  std::lock_guard<std::mutex> hold(global_threads_lock_);
  if (!global_threads_.empty())
    return false;
  SetAppDataPath(std::string(), data_path);
  InitLog(log_level);
  closing_rooms_.Open();
  (void)service::PrecreateGlobalThreads(global_threads_);
  for (const auto& thread : global_threads_) {
    if (!thread->Start())
      YLOG_ERR("chatroom global thread did not start");
    // A task posted to 62000 or 62001 before the thread registered its
    // number would be dropped.
    thread->WaitUntilThreadStarted();
  }
  DoClearLog();
  YLOG_APP("Init global thread end.");
  return true;
}

bool ChatRoomManager::PostHostTask(std::function<void()> task) {
  return nbase::ThreadManager::PostTask(service::kThreadChatRoomCallbackGlobal, std::move(task));
}

bool ChatRoomManager::HasGlobalThreads() {
  std::lock_guard<std::mutex> hold(global_threads_lock_);
  return !global_threads_.empty();
}

void ChatRoomManager::InvokeCleanup(const AnswerOn& answer_on) {
  // Entries waiting for a room's core to close will not start: the library
  // ends before. They stay counted among the rooms' entries, answered below.
  const size_t waiting = closing_rooms_.Shut().size();
  if (waiting > 0)
    YLOG_APP("Chatroom clean-up: {0} entries waited for a closing core") << waiting;
  (void)CoreManager::IYubCore_Clean();
  base::core::CoreThreadList threads;
  {
    std::lock_guard<std::mutex> hold(global_threads_lock_);
    threads.swap(global_threads_);
  }
  for (const auto& thread : threads)
    thread->Stop();
  // The rooms' threads are gone: a login that was under way (its task
  // queued, its link connecting, its request answered by the clean-up on a
  // core that had already left the room table) can no longer say how it
  // ended, so the clean-up says it for each entry not yet heard.
  AnswerCutShort(entering_rooms_.TakeAll(), answer_on);
}

void ChatRoomManager::AnswerCutShort(const std::vector<int64_t>& rooms, const AnswerOn& answer_on) {
  EnterCallback callback;
  {
    std::lock_guard<std::mutex> hold(callbacks_lock_);
    callback = enter_callback_;
  }
  if (!callback)
    return;
  for (const int64_t room_id : rooms) {
    YLOG_APP("Chatroom({0}) entry ended by the clean-up before its login did") << room_id;
    // The host's callback itself, not this manager: the rest of the
    // clean-up may take the manager down before the answer runs.
    std::function<void()> answer = [callback, room_id] {
      callback(room_id, service::kEnterStepLocalSetup, base::core::kResSDKNotReady, nullptr);
    };
    if (answer_on)
      answer_on(std::move(answer));
    else
      answer();
  }
}

void ChatRoomManager::InvokeSetMsgsBatchReport(bool batch) {
  service::RoomMessages::SetBatchReport(batch);
}

// ---------------------------------------------------------------------------
// Admission

int ChatRoomManager::CheckChatRoom(int64_t room_id, std::shared_ptr<base::core::IYubCore>* core,
                                   CheckChatRoomType kind) {
  *core = service::IYubCore_Get(room_id);
  return CheckCore(*core, kind);
}

int ChatRoomManager::CheckCore(const std::shared_ptr<base::core::IYubCore>& core, CheckChatRoomType kind) {
  // Only whether the core has the service: it is not touched here.
  if (!core || !core->GetService(base::core::SVID_YUB_CHATROOM))
    return base::core::kResSDKNotReady;
  switch (core->GetLoginStatus()) {
    case base::core::kLoginStatusNone:
      return kind == kCheckLogin ? kResultOk : kResultNotLoggedIn;
    case base::core::kLoginStatusLogining:
      return kind == kCheckExit ? kResultOk : kResultNotLoggedIn;
    case base::core::kLoginStatusLogined:
      return kind == kCheckLogin ? base::core::kResAlreadyLogined : kResultOk;
    case base::core::kLoginStatusKicked:
    case base::core::kLoginStatusKickedReason3:
    case base::core::kLoginStatusLogouting:
      return kind == kCheckLogin ? kResultOk : kResultNotLoggedIn;
    default:
      return kResultOk;
  }
}

int64_t ChatRoomManager::RoomCoreThread(int64_t room_id) {
  std::shared_ptr<base::core::IYubCore> core = service::IYubCore_Get(room_id);
  return core ? core->CoreThreadId() : nbase::FrameworkThread::CurrentManagedThreadId();
}

void ChatRoomManager::RunOnCore(const tracked_objects::Location& from,
                                const std::shared_ptr<base::core::IYubCore>& core,
                                std::function<void(base::core::IYubCore&)> work) {
  if (!core)
    return;
  // Weak: the task waits in the core's own queue.
  std::weak_ptr<base::core::IYubCore> weak_core = core;
  if (!core->PostTask(from, [weak_core, work = std::move(work)] {
        std::shared_ptr<base::core::IYubCore> alive = weak_core.lock();
        if (!alive)
          return;
        DCHECK_ON_THREAD(alive->CoreThreadId());
        work(*alive);
      }))
    YLOG_WAR("Room work from {0} dropped: no core thread") << from.ToString();
}

std::shared_ptr<void> ChatRoomManager::HoldRoomPlace(const std::shared_ptr<base::core::IYubCore>& core) {
  if (!core)
    return nullptr;
  return RoomPaces::Get().Take(core);
}

std::shared_ptr<base::core::CorePace> ChatRoomManager::RoomPaceOf(const std::shared_ptr<base::core::IYubCore>& core) {
  return RoomPaces::Get().Find(core.get());
}

void ChatRoomManager::RunOnRoom(const tracked_objects::Location& from,
                                const std::shared_ptr<base::core::IYubCore>& core,
                                std::function<void(service::ChatRoomService&)> work, std::shared_ptr<void> place) {
  if (!core)
    return;
  // Its place goes with the task, after `work` and whatever answer it
  // carries: as it ran, or as it was let go unrun (a place the caller took
  // lasts as long as whatever else holds it too).
  if (!place)
    place = HoldRoomPlace(core);
  RunOnCore(from, core, [work = std::move(work), place = std::move(place)](base::core::IYubCore& room_core) {
    // Once the host asked for the room's end, what it still had queued is
    // let go unrun, its answer the one for a room not entered: the end is
    // not kept waiting behind it, nor behind the server's answers to it.
    if (room_core.IsEnding())
      return;
    if (auto* chatroom = base::core::ServiceOf<service::ChatRoomService>(&room_core))
      work(*chatroom);
  });
}

}  // namespace yub_chatroom
