/*
 * Lets the host query and change name cards, black and mute relations, the push setting and the
 * background state, and turns the service's records into JSON for it. An Invoke method checks its
 * input, looks up the user service and hands it the work together with the host's callback, which
 * the reply handler finds again as host_callback in the parameter block. Reads go to the card
 * database or run as a task on the core thread. Relation changes that succeed, fetched cards and
 * the service's own notifications also reach the callbacks registered on the provider.
 */
#include "yub_lib/user/yub_user_provider.h"

#include <list>
#include <set>
#include <utility>

#include <json/json.h>

#include "core/core/answered_once.h"
#include "core/core/held_service.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "core/core/service_of.h"
#include "core/core/system_info.h"
#include "extension/log/log.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/check_service.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/session/session_manager.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/service/user/uinfo_db_helper.h"
#include "yub_service/service/user/user_service.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace {

using base::core::IAsynCallbackParam;
using base::core::Property;
using service::PropertyList;

// Pairs a JSON member name with the property tag its value is stored under.
struct DonnopMember {
  const char* key;
  uint32_t tag;
};
// DonnopToJson and DonnopFromJson both walk this table, so a member added here is written and read
// alike.
constexpr DonnopMember kDonnopWindow[] = {
    {"fromh", service::kDonnopTagFromHour},
    {"fromm", service::kDonnopTagFromMinute},
    {"toh", service::kDonnopTagToHour},
    {"tom", service::kDonnopTagToMinute},
};

std::string Styled(const Json::Value& value) { return value.toStyledString(); }

// A push token is a secret of the device: the log only says whether one is set.
const char* TokenForLog(const std::string& token) { return token.empty() ? "(empty)" : "(set)"; }

// False when the text yields no account, so an empty array is refused like one that does not read.
// Duplicates fall together in the set: ["a","a"] counts as one account.
bool AccountsOf(const std::string& accids_json, std::set<std::string>& accids) {
  StrArrayToSet(accids_json, accids);
  return !accids.empty();
}

}  // namespace

// The notification centre is given this object's own pointer, so the destructor has to take it
// back before the object is gone.
YubUserProvider::YubUserProvider() {
  base::extension::NotificaionCenter::GetInstance()->AddObserver(this);
}

YubUserProvider::~YubUserProvider() {
  base::extension::NotificaionCenter::GetInstance()->RemoveObserver(this);
}

// ---- JSON ----

std::string YubUserProvider::CardsToJson(const PropertyList& cards) {
  // Starts as a null value and becomes an array with the first append, so an empty list of cards
  // is written as null and not as []. RelationsToJson does the same.
  Json::Value list;
  for (const Property& card : cards)
    list.append(AssembleUserInfoData(card));
  return Styled(list);
}

std::string YubUserProvider::RelationsToJson(const PropertyList& relations) {
  Json::Value list;
  for (const Property& relation : relations)
    list.append(AssembleSpecialRelationData(relation));
  return Styled(list);
}

// The host reads 1 for open and 2 for closed, so a closed switch stays distinct from the 0 that
// DonnopFromJson stores for a missing one.
std::string YubUserProvider::DonnopSwitchJson(bool open) {
  Json::Value value;
  value["switch_open"] = open ? 1 : 2;
  return Styled(value);
}

std::string YubUserProvider::DonnopToJson(const Property& setting) {
  Json::Value value;
  value["switch_open"] = setting.get_int32(service::kDonnopTagSwitch);
  // The detail switch is the switch itself; it is reported when one is stored.
  if (setting.props.count(service::kDonnopTagSwitch))
    value["show_detail"] = setting.get_int32(service::kDonnopTagSwitch);
  // Only stored members are written: a start hour of 0 appears as "fromh": 0, while an hour that
  // was never set is left out.
  for (const DonnopMember& member : kDonnopWindow) {
    if (setting.props.count(member.tag))
      value[member.key] = setting.get_int32(member.tag);
  }
  return Styled(value);
}

// Returns false, with `setting` untouched, for text that is not a JSON object. Members that are
// missing or not integers are no error: the switch then becomes 0 and a window member is simply
// not stored.
bool YubUserProvider::DonnopFromJson(const std::string& text, Property& setting) {
  Json::Value root;
  if (!ParseJsonString(text, root) || !root.isObject())
    return false;
  const Json::Value& open = root["switch_open"];
  setting.put_int32(service::kDonnopTagSwitch, open.isInt() ? open.asInt() : 0);
  // Comes after switch_open and writes the same tag, so it wins when both are given:
  // {"switch_open": 1, "show_detail": 2} stores 2.
  if (root["show_detail"].isInt())
    setting.put_int32(service::kDonnopTagSwitch, root["show_detail"].asInt());
  for (const DonnopMember& member : kDonnopWindow) {
    if (root[member.key].isInt())
      setting.put_int32(member.tag, root[member.key].asInt());
  }
  return true;
}

// ---- checks ----

namespace {

// A result heard once: also when the task that would answer never runs (its
// thread ended with a logout or the clean-up), with the code of the absent
// service.
YubUserProvider::ResultCallback ResultOnce(YubUserProvider::ResultCallback cb) {
  // An empty callback stays empty, so the `if (cb)` tests inside the tasks still tell that nobody
  // listens.
  if (!cb)
    return cb;
  return base::core::AnsweredOnce<YubUserProvider::ResultCallback>(
      std::move(cb), [](const YubUserProvider::ResultCallback& answer) {
        tools::AnswerAbsentService(answer, std::string(), std::string());
      });
}

}  // namespace

// Must stay static: the tasks posted to the core thread call it without capturing the provider.
// The handle can be empty, so callers test it before use.
base::core::HeldService<service::IUserService> YubUserProvider::LookupService() {
  return base::core::HoldServiceOf<service::IUserService>(service::IYubCore_Get());
}

// Answers `cb` itself when it returns an empty handle, so a caller must then return without
// answering again. With a core that is not logged in the code is ResultNotLoggedIn and the service
// is not looked up; without a core or a service it is kResSDKNotReady.
base::core::HeldService<service::IUserService> YubUserProvider::CheckService(const ResultCallback& cb) {
  auto core = service::IYubCore_Get();
  int code = kResSDKNotReady;
  base::core::HeldService<service::IUserService> user;
  if (core && core->GetLoginStatus() != base::core::kLoginStatusLogined)
    code = base::core::ResultNotLoggedIn;
  else
    user = LookupService();
  if (!user && cb)
    cb(code, std::string(), std::string());
  return user;
}

// ---- name cards ----

void YubUserProvider::InvokeQueryUserInfo(const std::string& accids_json, const ResultCallback& cb) {
  // The returned handle is not kept: the call only makes sure of the login and the service, as the
  // cards themselves come from the database helper.
  if (!CheckService(cb))
    return;
  std::set<std::string> accids;
  if (!AccountsOf(accids_json, accids)) {
    if (cb)
      cb(kResParameterError, std::string(), std::string());
    return;
  }
  YLOG_APP("[api]user.call get user name card, count:{0}") << accids.size();
  // The lambda holds the callback but not the provider, so it needs no weak wrapper to outlive it.
  service::UInfoDBHelper::GetInstance()->QueryUsersInfo(
      accids, [cb = ResultOnce(cb)](uint32_t, const PropertyList& cards) {
        if (cb)
          cb(base::core::ResultOk, CardsToJson(cards), std::string());
      });
}

void YubUserProvider::InvokeQueryUserInfoOnline(const std::string& accids_json, const ResultCallback& cb) {
  auto user = CheckService(cb);
  if (!user)
    return;
  std::set<std::string> accids;
  // Both refusals share this branch and the set tells them apart: no account gives
  // kResParameterError, kMaxOnlineQuery + 1 accounts give kResLimitExceeded. Exactly
  // kMaxOnlineQuery accounts still pass.
  if (!AccountsOf(accids_json, accids) || accids.size() > kMaxOnlineQuery) {
    if (cb)
      cb(accids.empty() ? kResParameterError : kResLimitExceeded, std::string(), std::string());
    return;
  }
  YLOG_APP("[api]user.call get user name card online, count:{0}") << accids.size();
  // The reply takes the same path as a pushed card change, so the registered card callback hears
  // the fetched cards as well as `cb`. The weak wrapper guards the captured `this` should the
  // provider be gone by then.
  user->Invoke_GetUInfos(accids, ToWeakCallback([this](IAsynCallbackParam* param) {
                           InvokeUserInfoChangeCallback(param);
                         }),
                         cb);
}

void YubUserProvider::InvokeQueryUserInfoByKeyword(const std::string& keyword, const ResultCallback& cb) {
  if (!CheckService(cb))
    return;
  if (keyword.empty()) {
    YLOG_WAR("[YubUserProvider] Failed to query user info list by keyword, keyword is empty");
    if (cb)
      cb(kResParameterError, std::string(), std::string());
    return;
  }
  // The search runs on the card database's thread, not the caller's. If the provider goes first,
  // the weak wrapper drops the task, and ResultOnce is what still gives the host an answer.
  nbase::ThreadManager::PostTask(service::kThreadUInfoIO, ToWeakCallback([keyword, cb = ResultOnce(cb)] {
    PropertyList cards;
    service::UInfoDB::GetInstance()->QueryUsersInfoByKeyword(keyword, static_cast<service::UserQueryType>(0),
                                                             cards);
    if (cb)
      cb(base::core::ResultOk, CardsToJson(cards), std::string());
  }));
}

// The card is read before the service is looked up, so a bad card is answered with
// kResParameterError even when there is no service.
void YubUserProvider::InvokeUpdateUInfo(const std::string& card_json, const UpdateCallback& cb) {
  Property card;
  if (!AssembleUserInfoData(card_json, card)) {
    YLOG_WAR("[YubUserProvider] Update of the own card refused: the card does not read");
    if (cb)
      cb(kResParameterError, std::string());
    return;
  }
  // Both are needed below: the core for the account id, the service for the update.
  auto core = service::IYubCore_Get();
  auto user = LookupService();
  if (!user || !core) {
    tools::AnswerAbsentService(cb, std::string());
    return;
  }
  // The own card is stored under the own account whatever the text says.
  card.put_string(1, core->GetUid());
  // Answers only the host's callback; unlike the online query, this reply does not run the
  // registered card callback.
  user->Invoke_UpdateUInfo(card, ToWeakCallback([](IAsynCallbackParam* param) {
                             auto* result = static_cast<service::UpdateUInfoParam*>(param);
                             if (result->host_callback)
                               result->host_callback(result->res_code, std::string());
                           }),
                           cb);
}

// Serves the replies of InvokeQueryUserInfoOnline and the card changes pushed through
// SyncUserInfoCallback. The asker hears first, with the code; the registered callback then gets
// the same JSON without it.
void YubUserProvider::InvokeUserInfoChangeCallback(IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* result = static_cast<service::GetUInfoParam*>(param);
  const std::string json = CardsToJson(result->cards);
  if (result->host_callback)
    result->host_callback(result->res_code, json, std::string());
  YLOG_APP("[api]user.invoke user info changed cb");
  card_cb_.Run(json);
}

// ---- relations ----

void YubUserProvider::InvokeQueryMuteAndBlackList(const ResultCallback& cb) {
  if (!CheckService(cb))
    return;
  // Fetched again because CheckService returns only the service, and the core may have gone since.
  auto core = service::IYubCore_Get();
  if (!core) {
    tools::AnswerAbsentService(cb, std::string(), std::string());
    return;
  }
  // The lists are read on the core thread. The service is looked up anew inside the task, since it
  // can go away between posting and running; the host then still hears the absent-service answer.
  core->PostTask(FROM_HERE, ToWeakCallback([cb = ResultOnce(cb)] {
    auto user = LookupService();
    if (!user) {
      tools::AnswerAbsentService(cb, std::string(), std::string());
      return;
    }
    PropertyList relations;
    user->GetMuteAndBlackList(relations);
    if (cb)
      cb(base::core::ResultOk, RelationsToJson(relations), std::string());
  }));
}

// Makes no login check of its own, unlike the query above: only a missing service is answered
// here, and other outcomes come with the reply's code.
void YubUserProvider::InvokeSyncMuteBlackList(const ResultCallback& cb) {
  if (auto user = LookupService())
    user->Invoke_SyncMuteBlackList(ToWeakCallback([this](IAsynCallbackParam* param) { OnSyncMuteBlackList(param); }),
                                   cb);
  else
    tools::AnswerAbsentService(cb, std::string(), std::string());
}

void YubUserProvider::OnSyncMuteBlackList(IAsynCallbackParam* param) {
  auto* result = static_cast<service::SyncMuteAndBlackListParam*>(param);
  const std::string json = RelationsToJson(result->relations);
  if (result->host_callback)
    result->host_callback(result->res_code, json, std::string());
  // A failed sync is told to the asker alone, so listeners do not take its list for the current
  // relations. The JSON built above is reused rather than built a second time.
  if (result->res_code == base::core::ResultOk)
    RunUserSpecialRelationshipChangeCallback(service::kUserSpecialRelationshipChangeTypeSyncMuteAndBlackList, json);
}

// When the service is absent, the answer repeats the account and the wanted flag, so the host can
// match it to its request. InvokeSetMuteUser does the same.
void YubUserProvider::InvokeSetBlackUser(const std::string& accid, bool black, const FlagCallback& cb) {
  if (auto user = LookupService())
    user->Invoke_SetBlackUser(accid, black,
                              ToWeakCallback([this](IAsynCallbackParam* param) { OnSetRelationFlag(param); }), cb);
  else
    tools::AnswerAbsentService(cb, accid, black, std::string());
}

void YubUserProvider::InvokeSetMuteUser(const std::string& accid, bool mute, const FlagCallback& cb) {
  if (auto user = LookupService())
    user->Invoke_SetMuteUser(accid, mute,
                             ToWeakCallback([this](IAsynCallbackParam* param) { OnSetRelationFlag(param); }), cb);
  else
    tools::AnswerAbsentService(cb, accid, mute, std::string());
}

void YubUserProvider::OnSetRelationFlag(IAsynCallbackParam* param) {
  // Both records share the code, the account and the flag; the type says which.
  int type = service::kUserSpecialRelationshipChangeTypeMarkMute;
  int code = 0;
  std::string accid;
  bool flag = false;
  FlagCallback host;
  // One handler takes the replies of both calls, so the record's real type has to be asked at run
  // time. `type` is preset to the mute case, which is why only this branch sets it; any other
  // record is dropped.
  if (auto* black = dynamic_cast<service::SetBlackUserParam*>(param)) {
    type = service::kUserSpecialRelationshipChangeTypeMarkBlack;
    code = black->res_code, accid = black->accid, flag = black->black, host = black->host_callback;
  } else if (auto* mute = dynamic_cast<service::SetMuteUserParam*>(param)) {
    code = mute->res_code, accid = mute->accid, flag = mute->mute, host = mute->host_callback;
  } else {
    return;
  }
  if (host)
    host(code, accid, flag, std::string());
  // `type` was chosen from the record itself, so the static_cast that follows from it fits.
  // Blacklisting "a" with success first answers the host with "a" and true, then reports a
  // MarkBlack change with {"accid": "a", "black": true}.
  if (code == base::core::ResultOk)
    InvokeUserSpecialRelationshipChangeCallback(type, param);
}

// `param` must be the record that belongs to `type`, as the casts are unchecked. Any type other
// than the sync and black ones is read as a mute record.
void YubUserProvider::InvokeUserSpecialRelationshipChangeCallback(int type, IAsynCallbackParam* param) {
  Json::Value value;
  if (type == service::kUserSpecialRelationshipChangeTypeSyncMuteAndBlackList) {
    RunUserSpecialRelationshipChangeCallback(
        type, RelationsToJson(static_cast<service::SyncMuteAndBlackListParam*>(param)->relations));
    return;
  }
  if (type == service::kUserSpecialRelationshipChangeTypeMarkBlack) {
    auto* black = static_cast<service::SetBlackUserParam*>(param);
    value["accid"] = black->accid;
    value["black"] = black->black;
  } else {
    auto* mute = static_cast<service::SetMuteUserParam*>(param);
    value["accid"] = mute->accid;
    value["mute"] = mute->mute;
  }
  RunUserSpecialRelationshipChangeCallback(type, Styled(value));
}

void YubUserProvider::RunUserSpecialRelationshipChangeCallback(int type, const std::string& json) {
  YLOG_APP("[api]user.invoke special relationship changed cb, type:{0}") << type;
  relation_cb_.Run(type, json);
}

// ---- push token, background, set-stat ----

void YubUserProvider::InvokeUpdatePushToken(const std::string& cer_name, const std::string& token, int type) {
  // There is no callback to answer, so a missing service ends the call silently, and the outcome
  // of a sent token shows only in the log.
  auto user = LookupService();
  if (!user)
    return;
  user->Invoke_UpdatePushToken(cer_name, token, type, [](IAsynCallbackParam* param) {
    auto* result = static_cast<service::UpdatePushTokenParam*>(param);
    YLOG_APP("update pushtoken: -- error:{0},--token_name:{1},--push_token:{2},--type:{3}")
        << result->res_code << result->token_name << TokenForLog(result->push_token) << result->token_type;
  });
}

// A badge of 0 or more is taken as it is; a negative one falls back to the total of unread
// messages. With 7 unread, a badge of -1 gives 7 and a badge of 0 gives 0.
int YubUserProvider::BadgeCount() {
  SessionManager* sessions = SessionManager::GetInstance();
  const int badge = sessions->GetBadgeCount();
  return badge >= 0 ? badge : static_cast<int>(sessions->GetTotalUnreadCounts());
}

void YubUserProvider::InvokeSetAppInBackground(bool in_background) {
  auto user = LookupService();
  if (!user)
    return;
  // The badge is worked out at the moment of the call, so it reflects the sessions as they are
  // when the app changes state.
  user->Invoke_SetAppInBackground(in_background, BadgeCount(), [](IAsynCallbackParam* param) {
    auto* result = static_cast<service::SetAppInBackgroundParam*>(param);
    YLOG_APP("set app in background:-- error:{0},--inbackground:{1},--badges:{2}")
        << result->res_code << result->in_background << result->badge;
  });
}

void YubUserProvider::enterBackground() {
  YLOG_APP("--------- app enter in background ---------");
  // Recorded before the service is asked, so the state is kept even when InvokeSetAppInBackground
  // finds no service and returns. enterForeground keeps the same order.
  base::core::SystemInfo::GetInstance()->app_state_ = 2;
  InvokeSetAppInBackground(true);
}

void YubUserProvider::enterForeground() {
  YLOG_APP("--------- app enter in foreground ---------");
  base::core::SystemInfo::GetInstance()->app_state_ = 0;
  InvokeSetAppInBackground(false);
}

// The outcome does not come back here: the service reports it to SetStatCallback, which hands it
// to RunSetStatCB.
void YubUserProvider::SetStat(uint32_t stat) {
  if (auto user = LookupService())
    user->Invoke_SetStat(stat);
}

void YubUserProvider::RunSetStatCB(const std::string& json) { set_stat_cb_.Run(json); }

// ---- push setting ----

void YubUserProvider::InvokeGetDonnop(const ResultCallback& cb) {
  auto core = service::IYubCore_Get();
  if (!core) {
    tools::AnswerAbsentService(cb, std::string(), std::string());
    return;
  }
  // Reads the setting on the core thread from what the service holds, looking the service up again
  // because it may be gone by the time the task runs. ResultOnce answers if the task is dropped.
  core->PostTask(FROM_HERE, ToWeakCallback([cb = ResultOnce(cb)] {
    auto user = LookupService();
    if (!user) {
      tools::AnswerAbsentService(cb, std::string(), std::string());
      return;
    }
    Property setting;
    user->GetDonnop(setting);
    if (cb)
      cb(base::core::ResultOk, DonnopToJson(setting), std::string());
  }));
}

// Text that does not read is refused before the service is looked up, so it gets
// kResParameterError either way.
void YubUserProvider::InvokeUpdateDonnop(const std::string& donnop_json, const ResultCallback& cb) {
  Property setting;
  if (!DonnopFromJson(donnop_json, setting)) {
    YLOG_WAR("[YubUserProvider] Push setting refused: the setting does not read");
    if (cb)
      cb(kResParameterError, std::string(), std::string());
    return;
  }
  auto user = LookupService();
  if (!user) {
    tools::AnswerAbsentService(cb, std::string(), std::string());
    return;
  }
  // The answer carries only the switch from the reply, not the hours and minutes that were sent: a
  // closed switch comes back as {"switch_open": 2}.
  user->Invoke_UpdateDonnop(setting, ToWeakCallback([](IAsynCallbackParam* param) {
                              auto* result = static_cast<service::UpdateDonnopParam*>(param);
                              if (result->host_callback)
                                result->host_callback(result->res_code, DonnopSwitchJson(result->open),
                                                      std::string());
                            }),
                            cb);
}

// Reached through SyncDonnopCallback, which checks for the core thread. The code goes along with
// the switch, so the registered callback hears failures too.
void YubUserProvider::InvokeSyncDonnopCallback(IAsynCallbackParam* param) {
  auto* result = static_cast<service::UpdateDonnopParam*>(param);
  YLOG_APP("[api]user.invoke donnop cb({0}), open:{1}") << result->res_code << result->open;
  donnop_cb_.Run(result->res_code, DonnopSwitchJson(result->open));
}

}  // namespace yub
