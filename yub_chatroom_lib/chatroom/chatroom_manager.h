#ifndef YUB_CHATROOM_LIB_CHATROOM_CHATROOM_MANAGER_H_
#define YUB_CHATROOM_LIB_CHATROOM_CHATROOM_MANAGER_H_

// The process-wide object behind the chatroom C interface: the host's
// registered callbacks, entering and leaving rooms, the chatroom service's
// login and exit reports, the library's global threads and its clean-up.
// Enter, exit, clean-up and registrations run on the host's threads; the
// login and exit tasks and reports on the room's core thread (link results:
// the room's link thread); room clean-up on thread 62000, and there the
// entries that waited for a room's closing core start. Host callbacks run on
// those threads with no lock held.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/location.h"
#include "core/core/core_pace.h"
#include "core/core/property.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_chatroom_lib/chatroom/closing_rooms.h"
#include "yub_chatroom_lib/chatroom/entering_rooms.h"
#include "yub_chatroom_lib/helper/platform_config.h"
#include "yub_chatroom_service/service/chatroom/chatroom_service_def.h"

namespace yub_chatroom {

namespace service {
class ChatRoomService;
}

// Link conditions the host is told.
enum ChatRoomLinkCondition : int {
  kLinkConditionAlive = 0,
  kLinkConditionDeadAndRetry = 1,
  kLinkConditionDeadAndNoRetry = 2,
};

struct LinkConditionParam {
  int64_t room_id = 0;
  int condition = 0;
};

class ChatRoomManager : public nbase::Singleton<ChatRoomManager, true>, public nbase::SupportWeakCallback {
 public:
  // room id, step, result code, result JSON (may be null).
  using EnterCallback = std::function<void(int64_t, int, int, const char*)>;
  // room id, result code, exit reason, extension text (may be null).
  using ExitCallback = std::function<void(int64_t, int, int, const char*)>;
  // room id, condition.
  using LinkConditionCallback = std::function<void(int64_t, int)>;

  // What CheckChatRoom is asked.
  enum CheckChatRoomType { kCheckLogin = 0, kCheckOperation = 1, kCheckExit = 3 };

  ~ChatRoomManager() override;

  void RegEnterCallback(EnterCallback callback);
  void RegExitCallback(ExitCallback callback);
  void RegLinkConditionCallback(LinkConditionCallback callback);

  // Entering with the enter data the IM library made for the room (hex
  // text): the room's core prepared and its login asked. False, after an
  // enter callback with step 1 where the data was refused, when no login may
  // start; true when the entry will end in one final enter callback. An
  // entry of a room whose core is closing starts on a new core once the old
  // one is gone.
  [[nodiscard]] bool InvokeInit(int64_t room_id, const std::string& enter_data, const std::string& enter_info);
  [[nodiscard]] bool InvokeInitUnderAnoymity(int64_t room_id, const std::string& anonymity,
                                             const std::string& enter_info);
  // A relogin of the room's core.
  void InvokeLogin(int64_t room_id, bool relogin);
  void InvokeExit(int64_t room_id);
  // Where the clean-up's own answers run: handed each one, it runs it
  // (empty: at once, on the clean-up's thread).
  using AnswerOn = std::function<void(std::function<void()>)>;
  // Removes every room core, then stops the global threads; each entry that
  // had not ended is answered step 1 with 20000 through `answer_on`.
  void InvokeCleanup(const AnswerOn& answer_on = nullptr);
  // Arriving room messages reach the host in batches while on.
  void InvokeSetMsgsBatchReport(bool batch);

  // The first call of the process (or the first after a clean-up) fixes the
  // data folder, opens the logs at `log_level` and starts the global threads
  // 62000 and 62001; later calls do nothing. True when it did the start.
  bool EnsureGlobalThreads(const std::string& data_path, int log_level);
  // A host's own task on the callback thread 62001; false, the task dropped,
  // while that thread does not exist (before the first entry, after clean-up).
  [[nodiscard]] bool PostHostTask(std::function<void()> task);
  [[nodiscard]] bool HasGlobalThreads();

  // The room's core, and whether the operation `kind` may run in the core's
  // login state: 200, or the refusal code (20000 when the room has no core
  // or no chatroom service).
  // The service is not handed out here: it belongs to the core thread (see
  // RunOnRoom).
  int CheckChatRoom(int64_t room_id, std::shared_ptr<base::core::IYubCore>* core, CheckChatRoomType kind);
  // The same for a core in hand.
  static int CheckCore(const std::shared_ptr<base::core::IYubCore>& core, CheckChatRoomType kind);
  // Runs `work` on the room's core thread with the room's chatroom service,
  // posted through the core under `from`, its caller. The task holds the
  // core, never the service: the service is looked up there, where only that
  // thread lets it go (a left room's logout) or the core's clean-up does
  // after stopping it. Whatever `work` carries is let go unrun when the core
  // thread no longer runs or the service is gone, so an answer it carries
  // (answered_once.h) says so; so is what is still queued once the host
  // asked for the room's end (its exit, the clean-up). Any thread.
  // Beyond 256 of the room's requests under way, a call from a host's
  // thread first waits for one of them to end (going on after 2 ms without
  // one in which host callbacks ran and none ended, since the host may hold
  // what the core thread's callback needs, and after 1 s without one; after
  // 60 s while the room's core is logged in and not ending and no clean-up is
  // under way, so that host threads go at the pace of a server that reads
  // slowly). A request is under way while its place lasts: the task's, or
  // `place` when given.
  static void RunOnRoom(const tracked_objects::Location& from, const std::shared_ptr<base::core::IYubCore>& core,
                        std::function<void(service::ChatRoomService&)> work, std::shared_ptr<void> place = nullptr);
  // A place among the room's requests under way (waiting as RunOnRoom says),
  // held until the last copy of the handle goes: a send keeps it in its
  // acknowledgement, so host threads sending without a pause are held to the
  // pace of the room's server, not only of its core thread.
  static std::shared_ptr<void> HoldRoomPlace(const std::shared_ptr<base::core::IYubCore>& core);
  // The room's pace while a request of the room is under way or waits, else
  // null (tests).
  static std::shared_ptr<base::core::CorePace> RoomPaceOf(const std::shared_ptr<base::core::IYubCore>& core);
  // The same for work that looks up another service of the room itself.
  static void RunOnCore(const tracked_objects::Location& from, const std::shared_ptr<base::core::IYubCore>& core,
                        std::function<void(base::core::IYubCore&)> work);
  // The number of the room's core thread, for the checks of what runs there;
  // the calling thread's own once the room has no core (its core closing),
  // where there is nothing left to check against.
  static int64_t RoomCoreThread(int64_t room_id);

  // "a_" and the first 14 hexadecimal digits of the MD5 of a seed: a new UUID
  // when `random`, otherwise one stable for the application key and device.
  static std::string CreateAnoymityAccID(const std::string& app_key, bool random);

  void InvokeLoginCallback(base::core::IAsynCallbackParam* param);
  void InvokeExitCallback(base::core::IAsynCallbackParam* param);
  void InvokeHeartPingTimeoutCallback(base::core::IAsynCallbackParam* /*param*/) {}
  void InvokeLinkConditionCallback(const LinkConditionParam& param);

 private:
  friend class nbase::Singleton<ChatRoomManager, true>;
  ChatRoomManager();

  struct Entry {
    base::core::Property properties;
    std::list<std::string> addresses;
    std::string app_key;
    std::string login_token;
    std::string session_id;
    std::string account;  // set as the core's uid; empty leaves it alone
    int timeout_s = 0;
    // The enter data's link settings, kept for a new core (none for an
    // anonymous entry).
    std::optional<RoomLinkSettings> link_settings;
  };
  // Starts the entry on the room's core (a new one when the room has none)
  // and asks its login; while the room's core is closing, the entry waits
  // for it. False, after an enter callback with step 1, when it cannot start.
  // `again`: the entry's core had already stopped once.
  bool EnterRoom(int64_t room_id, std::shared_ptr<const Entry> entry, bool again = false);
  // The entry from the beginning, for when the room's closing core is gone.
  ClosingRooms::Start Restart(int64_t room_id, std::shared_ptr<const Entry> entry);
  // Creates and prepares the room's core and hands the service its data;
  // false when no core could be made. Runs under the closing rooms' lock,
  // so it calls no host callback.
  bool StartRoom(int64_t room_id, const Entry& entry, std::shared_ptr<base::core::IYubCore>* core);
  // The entry's login, on `core`'s thread: there it is decided, in order
  // with the room's exit, whether the core is closing.
  void PostEnterLogin(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core,
                      std::shared_ptr<const Entry> entry, bool again);
  void DoEnterLogin(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core,
                    std::shared_ptr<const Entry> entry);
  void DoLogin(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core, bool relogin);
  void DoExit(int64_t room_id);
  void DoInvokeExitCallback(int error_code, int64_t room_id, service::ChatRoomExitReason reason,
                            const std::string& ext);
  void OnLoginFailed(int64_t room_id, int code, const std::shared_ptr<base::core::IYubCore>& core);
  // The room's core `core` is closed on thread 62000, and the entries that
  // waited for it start then.
  void PostCleanChatRoom(int64_t room_id, const std::shared_ptr<base::core::IYubCore>& core);
  void CleanChatRoom(int64_t room_id, const std::weak_ptr<base::core::IYubCore>& core);
  void StartWaiting(int64_t room_id, std::vector<ClosingRooms::Start> waiting);
  // The entries of `rooms` the clean-up cut short, told so once each.
  void AnswerCutShort(const std::vector<int64_t>& rooms, const AnswerOn& answer_on);

  // The host's enter callback. A final one (the login's result, or a step
  // with a failure code) ends one of the room's entries (EnteringRooms);
  // NotifyEnter only tells the host.
  void CallEnter(int64_t room_id, int step, int code, const char* result);
  void NotifyEnter(int64_t room_id, int step, int code, const char* result);
  void CallExit(int64_t room_id, int code, int reason, const char* ext);
  void CallLinkCondition(int64_t room_id, int condition);

  std::mutex callbacks_lock_;
  EnterCallback enter_callback_;
  ExitCallback exit_callback_;
  LinkConditionCallback link_condition_callback_;

  std::mutex global_threads_lock_;
  base::core::CoreThreadList global_threads_;

  ClosingRooms closing_rooms_;
  EnteringRooms entering_rooms_;

  // Consecutive 408 login results of each room; core threads of every room.
  std::mutex timeout_counts_lock_;
  std::map<int64_t, int> login_timeout_counts_;
};

}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_LIB_CHATROOM_CHATROOM_MANAGER_H_
