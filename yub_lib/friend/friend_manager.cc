/*
 * Carries friend requests from the host to the friend service and turns replies and notifications
 * into JSON. A server request passes a weak reply handler to the service; CallbackOptFriend or
 * CallbackGetFriendList later answers the host. Local queries go through PostQuery to the thread
 * chosen there, where the matching DoQuery method reads and answers. The service is looked up
 * again at each of these steps, because a logout may remove it in between. Successful own changes
 * and the service's notifications both end in RunFriendDataChangeCallback.
 */
#include "yub_lib/friend/friend_manager.h"

#include <json/value.h>

#include "core/core/answered_once.h"
#include "core/core/held_service.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "extension/json/json_writer.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/friend/friend_json.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_service/service/friend/friend_db.h"
#include "yub_service/service/friend/friend_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

using service::FriendDataChangeType;

// Held: the host's thread uses it while a logout may take it down.
base::core::HeldService<service::IFriendService> FriendService() {
  return base::core::HoldServiceOf<service::IFriendService>(service::IYubCore_Get());
}

// A friend's profile; null for a record without friend members (an account
// that is not stored), as the host reads absent records.
Json::Value Profile(const base::core::Property& record) {
  Json::Value profile = AssembleFriendData(record);
  return profile.empty() ? Json::Value() : profile;
}

// {"list": [profile, ...]}; null for no records.
Json::Value FriendListJson(const std::list<base::core::Property>& records) {
  // The value becomes an object only with the first append, so an empty list gives null and not
  // {"list": []}.
  Json::Value value;
  for (const base::core::Property& record : records)
    value["list"].append(Profile(record));
  return value;
}

Json::Value InfoJson(const base::core::Property& record) {
  Json::Value value;
  // "info" is set even when the profile is null, so this value is never empty;
  // InvokeFriendChangeCallback relies on that difference.
  value["info"] = Profile(record);
  return value;
}

std::string Styled(const Json::Value& value) { return base::extension::WriteStyledJson(value); }

// What a host hears when the friend service is not there (no login, a logout
// or the clean-up under way): the code, and no list or profile.
void AnswerAbsent(const FriendManager::OperationCallback& callback) {
  tools::AnswerAbsentService(callback, std::string());
}

void AnswerAbsent(const FriendManager::ListCallback& callback) {
  tools::AnswerAbsentService(callback, std::string(), std::string());
}

// A profile callback takes no result code, so absence shows only as a null profile. The host gets
// the same answer for an account that is not stored.
void AnswerAbsent(const std::string& accid, const FriendManager::ProfileCallback& callback) {
  if (callback)
    callback(accid, Styled(Json::Value()), std::string());
}

// A query's answer heard once: also when its task never runs (the thread it
// waits on ends with a logout or the clean-up), as the absent service's.
FriendManager::ListCallback ListOnce(FriendManager::ListCallback callback) {
  // A null callback stays null. Wrapped, it would become a callable object, and the later `if
  // (callback)` tests would no longer skip it.
  if (!callback)
    return callback;
  return base::core::AnsweredOnce<FriendManager::ListCallback>(
      std::move(callback), [](const FriendManager::ListCallback& answer) { AnswerAbsent(answer); });
}

// The account is captured by value, because the absent answer must name it even after the caller's
// string is gone.
FriendManager::ProfileCallback ProfileOnce(const std::string& accid, FriendManager::ProfileCallback callback) {
  if (!callback)
    return callback;
  return base::core::AnsweredOnce<FriendManager::ProfileCallback>(
      std::move(callback), [accid](const FriendManager::ProfileCallback& answer) { AnswerAbsent(accid, answer); });
}

}  // namespace

void FriendManager::InvokeAddFriend(const std::string& accid, int32_t verify_type, const std::string& postscript,
                                    const OperationCallback& callback) {
  auto friends = FriendService();
  if (!friends)
    return AnswerAbsent(callback);
  // The host's callback is handed over beside the reply handler, and CallbackOptFriend takes it
  // from the reply parameter. The handler is weak because it uses `this`: a reply after the
  // manager's end must not reach it.
  friends->Invoke_AddFriend(accid, verify_type, postscript, ToWeakCallback([this](base::core::IAsynCallbackParam* p) {
                              CallbackOptFriend(p);
                            }),
                            callback);
}

void FriendManager::InvokeDelFriend(const std::string& accid, const std::string& options_json,
                                    const OperationCallback& callback) {
  // Stays empty when the text does not read, since nothing is put before the option has been
  // converted.
  base::core::Property options;
  // Options that do not read send the deletion without them.
  (void)DeleteFriendJsonStrToProperty(options_json, options);
  auto friends = FriendService();
  if (!friends)
    return AnswerAbsent(callback);
  friends->Invoke_DelFriend(accid, options, ToWeakCallback([this](base::core::IAsynCallbackParam* p) {
                              CallbackOptFriend(p);
                            }),
                            callback);
}

void FriendManager::InvokeUpdateFriend(const std::string& profile_json, const OperationCallback& callback) {
  base::core::Property record;
  // The profile is read before the service is looked up, so a bad text is reported as a parameter
  // error even when no friend service is there.
  if (!FriendInfoJsonStrToProperty(profile_json, record)) {
    YLOG_WAR("[Friend] Update refused: the profile does not read");
    if (callback)
      callback(base::core::kResParameterError, std::string());
    return;
  }
  auto friends = FriendService();
  if (!friends)
    return AnswerAbsent(callback);
  friends->Invoke_UpdateFriend(record, ToWeakCallback([this](base::core::IAsynCallbackParam* p) {
                                 CallbackOptFriend(p);
                               }),
                               callback);
}

void FriendManager::InvokeGetFriendList(uint64_t timetag, const ListCallback& callback) {
  auto friends = FriendService();
  if (!friends)
    return AnswerAbsent(callback);
  // Here the reply goes to CallbackGetFriendList, which answers the host but raises no change
  // notification.
  friends->Invoke_GetFriendList(timetag, ToWeakCallback([this](base::core::IAsynCallbackParam* p) {
                                  CallbackGetFriendList(p);
                                }),
                                callback);
}

// The thread is chosen when the query is posted. Without a service the task still goes to the core
// thread, where the DoQuery method finds no service and gives the absent answer, so callers need
// no check of their own.
void FriendManager::PostQuery(const std::function<void()>& task) {
  auto friends = FriendService();
  const int64_t thread = friends && friends->IsUseDB() ? service::kThreadFriendIO : service::kThreadCore;
  nbase::ThreadManager::PostTask(thread, ToWeakCallback(task));
}

void FriendManager::InvokeQueryFriendInfo(const std::string& accid, const ProfileCallback& callback) {
  // The task owns copies of the account and the callback, since it runs after this call has
  // returned. A task dropped without running still answers, through the wrapper made by
  // ProfileOnce.
  PostQuery([this, accid, once = ProfileOnce(accid, callback)] { DoQueryFriendInfo(accid, once); });
}

void FriendManager::InvokeQueryFriendList(const ListCallback& callback) {
  PostQuery([this, once = ListOnce(callback)] { DoQueryFriendList(once); });
}

void FriendManager::InvokeQueryFriendListByKeyword(const std::string& keyword, const ListCallback& callback) {
  // Refused on the caller's thread before anything is posted, so the host may hear this answer
  // before the call returns.
  if (keyword.empty()) {
    YLOG_WAR("Failed to query friend list by keyword, keyword is empty");
    if (callback)
      callback(base::core::kResParameterError, std::string(), std::string());
    return;
  }
  PostQuery([this, keyword, once = ListOnce(callback)] { DoQueryFriendListByKeyword(keyword, once); });
}

// Runs where PostQuery sent it. The service is fetched again, as the one seen at posting time may
// be gone by now.
void FriendManager::DoQueryFriendInfo(const std::string& accid, const ProfileCallback& callback) {
  auto friends = FriendService();
  if (!friends)
    return AnswerAbsent(accid, callback);
  base::core::Property record;
  // An account that is not stored leaves the record without friend members, which Profile turns
  // into null.
  friends->GetFriendListInfo(accid, record);
  if (callback)
    callback(accid, Styled(Profile(record)), std::string());
}

void FriendManager::DoQueryFriendList(const ListCallback& callback) {
  auto friends = FriendService();
  if (!friends)
    return AnswerAbsent(callback);
  std::list<base::core::Property> records;
  friends->GetFriendList(records);
  // With a service present the code is ResultOk even when no friend was found; the host then gets
  // JSON null as the list.
  if (callback)
    callback(base::core::ResultOk, Styled(FriendListJson(records)), std::string());
}

void FriendManager::DoQueryFriendListByKeyword(const std::string& keyword, const ListCallback& callback) {
  YLOG_APP("[Friend] Query friend list by keyword, keyword: {0}") << keyword;
  auto friends = FriendService();
  if (!friends)
    return AnswerAbsent(callback);
  std::list<base::core::Property> records;
  // Differs from DoQueryFriendList only in this call: the service does the matching, and whatever
  // it puts in `records` is passed on unfiltered.
  friends->GetFriendListByKeyword(keyword, service::kFriendQueryByAlias, records);
  if (callback)
    callback(base::core::ResultOk, Styled(FriendListJson(records)), std::string());
}

// Reads on the caller's thread and returns the result directly, without PostQuery. Both flags must
// be exactly 1: flag 1 with beflag 0 gives false, and so does a record that has neither.
bool FriendManager::QueryFriendshipBlock(const std::string& accid) {
  auto friends = FriendService();
  if (!friends)
    return false;
  base::core::Property record;
  friends->GetFriendListInfo(accid, record);
  return record.get_int32(service::kFriendTagFlag) == 1 && record.get_int32(service::kFriendTagBeFlag) == 1;
}

// Shared reply handler for add, delete and update. The requester's callback is answered first,
// with success or failure; only a success goes on to the friend-change callback.
void FriendManager::CallbackOptFriend(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // The cast gives null for a null parameter or one of another type, and then there is no callback
  // to answer.
  auto* opt = dynamic_cast<service::FriendOptParam*>(param);
  if (!opt)
    return;
  if (opt->callback)
    opt->callback(opt->code, std::string());
  if (opt->code != base::core::ResultOk)
    return;
  Json::Value change;
  // Builds the same change JSON the host gets for the service's notifications, except that an add
  // made here carries no "msg".
  switch (opt->change_type) {
    case service::kFriendChangeAdd:
      change["accid"] = opt->accid;
      change["type"] = opt->verify_type;
      break;
    case service::kFriendChangeDelete:
      change["accid"] = opt->accid;
      break;
    case service::kFriendChangeUpdate: {
      // The record is read back from the service, not taken from the reply. If the service has
      // gone meanwhile, the requester has its answer but no change is announced.
      auto friends = FriendService();
      if (!friends)
        return;
      // With a database the notification is finished by CallbackOptFriendDataUpdate, so this
      // branch must return before the common call at the end.
      if (friends->IsUseDB()) {
        // The service queued the write of the updated record on thread 107
        // before it replied; reading there afterwards sees it.
        const std::string accid = opt->accid;
        nbase::ThreadManager::PostTask(service::kThreadFriendIO, ToWeakCallback([this, accid] {
                                         CallbackOptFriendDataUpdate(accid, service::kFriendChangeUpdate);
                                       }));
        return;
      }
      // Without a database the record can be read at once on this thread.
      base::core::Property record;
      friends->GetFriendListInfo(opt->accid, record);
      change = InfoJson(record);
      break;
    }
    // Other change types answer the requester but announce nothing.
    default:
      return;
  }
  RunFriendDataChangeCallback(static_cast<FriendDataChangeType>(opt->change_type), Styled(change));
}

// Second half of an update's reply while a database is in use. It runs on the friend thread, so
// the host's change callback is called there too.
void FriendManager::CallbackOptFriendDataUpdate(const std::string& accid, FriendDataChangeType type) {
  auto friends = FriendService();
  if (!friends)
    return;
  base::core::Property record;
  friends->GetFriendListInfo(accid, record);
  RunFriendDataChangeCallback(type, Styled(InfoJson(record)));
}

void FriendManager::CallbackGetFriendList(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* list = dynamic_cast<service::GetFriendListParam*>(param);
  if (!list || !list->callback)
    return;
  // The service's own result code is passed on, also for a failure. The list is written unstyled
  // here, whereas the local queries use styled text.
  list->callback(list->code, GetNoStyledJsonString(FriendListJson(list->friends)), std::string());
}

// Each change type goes with its own parameter class. A parameter of another class leaves `change`
// null, and the host still hears the type, with an empty text.
void FriendManager::InvokeFriendChangeCallback(FriendDataChangeType type, base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  Json::Value change;
  switch (type) {
    case service::kFriendChangeAdd:
      if (auto* add = dynamic_cast<service::SyncAddFriendParam*>(param)) {
        change["accid"] = add->accid;
        change["msg"] = add->message;
        change["type"] = add->verify_type;
      }
      break;
    case service::kFriendChangeDelete:
      if (auto* del = dynamic_cast<service::SyncDelFriendParam*>(param))
        change["accid"] = del->accid;
      break;
    // An update carries its record in the parameter, so nothing is read from the service and no
    // move to the friend thread is needed.
    case service::kFriendChangeUpdate:
      if (auto* update = dynamic_cast<service::SyncUpdateFriendParam*>(param))
        change = InfoJson(update->record);
      break;
    case service::kFriendChangeListSync:
      if (auto* list = dynamic_cast<service::GetFriendListParam*>(param))
        change = FriendListJson(list->friends);
      break;
  }
  // A synced list without friends is null too and so becomes an empty text, not "null".
  RunFriendDataChangeCallback(type, change.empty() ? std::string() : Styled(change));
}

// The single exit to the host's change callback, used from the core thread and, for stored
// updates, from the friend thread.
void FriendManager::RunFriendDataChangeCallback(FriendDataChangeType type, const std::string& json) {
  YLOG_APP("[api]friend.invoke data change cb, type:{0}") << static_cast<int>(type);
  change_cb_.Run(static_cast<int32_t>(type), json);
}

// This and the next three are plain functions without a captured object; each finds the manager
// through its singleton and adds the change type, which the parameter alone does not name.
void SyncAddFriendCallback(base::core::IAsynCallbackParam* param) {
  FriendManager::GetInstance()->InvokeFriendChangeCallback(service::kFriendChangeAdd, param);
}

void SyncDelFriendCallback(base::core::IAsynCallbackParam* param) {
  FriendManager::GetInstance()->InvokeFriendChangeCallback(service::kFriendChangeDelete, param);
}

void SyncUpdateFriendCallback(base::core::IAsynCallbackParam* param) {
  FriendManager::GetInstance()->InvokeFriendChangeCallback(service::kFriendChangeUpdate, param);
}

void SyncFriendListCallback(base::core::IAsynCallbackParam* param) {
  FriendManager::GetInstance()->InvokeFriendChangeCallback(service::kFriendChangeListSync, param);
}

}  // namespace yub
