/*
 * Runs the user service on the core's link. The Invoke_ methods fill a request and send it with a
 * command descriptor; waited-for replies enter through OnWaitablePacket and reach the handler
 * named in that descriptor, while other frames enter through OnPacket. Successful results are
 * mostly stored first, relations and the push setting in the core document, name cards through
 * UInfoDBHelper, pushed robots in robots_, and then handed to the caller's callback or to the
 * service's registered one. OnLoad opens the data sets and the store that these steps use, and
 * OnUnLoad closes them.
 */
#include "yub_service/service/user/user_service.h"

#include <utility>

#include "core/core/host_named_ids.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "yub_service/service/user/sync_timetags.h"
#include "yub_service/service/user/uinfo_db_helper.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/service/user/user_relations.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

using base::core::CoreCallback;
using base::core::LinkFrame;
using base::core::Property;
using base::core::ResultOk;

// A command may be sent without a callback, in which case its outcome ends here. The callback gets
// a pointer into the handler's stack frame, valid only during the call.
void Answer(const ReplyCallback& callback, base::core::IAsynCallbackParam& param) {
  if (callback)
    callback(&param);
}

// Stores a black or mute flag the server accepted (answered or pushed), then
// hands the outcome to `deliver` as that list's record.
template <typename Deliver>
void SettleRelationFlag(bool black, uint16_t res, const SetRelationFlagRequest& asked, const Deliver& deliver) {
  // A refused change leaves the stored relation alone but is still delivered below with its code.
  // The same holds when there is no core: nothing is stored, yet the outcome goes out.
  if (res == ResultOk) {
    if (auto core = IYubCore_Get())
      UserRelations(*core).ApplyFlag(asked.accid, black ? kRelationTagBlack : kRelationTagMute, asked.flag);
  }
  // The two record types differ only in the name of their flag, `black` or `mute`, so `deliver`
  // takes their common base and each branch fills its own type.
  if (black) {
    SetBlackUserParam param;
    param.res_code = res;
    param.accid = asked.accid;
    param.black = asked.flag;
    param.host_callback = asked.host_callback;
    deliver(param);
  } else {
    SetMuteUserParam param;
    param.res_code = res;
    param.accid = asked.accid;
    param.mute = asked.flag;
    param.host_callback = asked.host_callback;
    deliver(param);
  }
}

// A robot is named by its account: one the host could never name back is no
// robot of its list, nor of the one kept.
void DropRobotsHostCannotName(PropertyList& robots) {
  // Robot records carry the account in tag 4, unlike name cards (tag 1) and relation records (tag
  // 0).
  base::core::DropRecordsHostCannotName(robots, {kRobotTagAccid}, "the robot list");
}

SetRelationFlagRequest RelationFlagRequest(const std::string& accid, bool flag, const UserCallbackA& host_callback) {
  SetRelationFlagRequest request;
  request.accid = accid;
  request.flag = flag;
  request.host_callback = host_callback;
  return request;
}

}  // namespace

constexpr char UserService::kDonnopData[];
constexpr char UserService::kDonnopItem[];
constexpr char UserService::kMyUInfoTimetag[];

UserService::UserService() : IUserService(base::core::SVID_YUB_USER) {}

bool UserService::OnLoad() {
  // A missing core only skips the two data sets. The result of loading is that of opening the
  // store.
  if (auto core = IYubCore_Get()) {
    core->OpenData(this, UserRelations::kDataName, true, true, false);
    core->OpenData(this, kDonnopData, true, true, false);
  }
  return OpenStoreOnce();
}

bool UserService::OpenStore() { return UInfoDBHelper::GetInstance()->CreateDB(); }

int64_t UserService::StoreThread() const { return kThreadUInfoIO; }

void UserService::OnUnLoad() {
  // The store is closed outside the core check, so it is closed even when the core is already
  // gone.
  UInfoDBHelper::GetInstance()->CloseDB();
  if (auto core = IYubCore_Get()) {
    core->CloseData(UserRelations::kDataName);
    core->CloseData(kDonnopData);
  }
}

// This descriptor and the next name no answer handler: their replies come in through OnPacket and
// go to the registered callbacks instead of a caller's.
const UserService::UserCommand<SetStatRequest> UserService::kSetStat{base::core::SVID_YUB_USER, kUserCidSetStat};
const UserService::UserCommand<SyncMuteBlackListRequest> UserService::kRefreshMuteBlackList{
    base::core::SVID_YUB_USER, kUserCidSyncMuteBlackList};
const UserService::UserCommand<UpdatePushTokenRequest> UserService::kUpdatePushToken{
    base::core::SVID_YUB_USER, kUserCidUpdatePushToken, &UserService::OnUpdatePushTokenAnswer};
const UserService::UserCommand<SetAppInBackgroundRequest> UserService::kSetAppInBackground{
    base::core::SVID_YUB_USER, kUserCidSetAppInBackground, &UserService::OnSetAppInBackgroundAnswer};
const UserService::UserCommand<SetRelationFlagRequest> UserService::kSetBlack{
    base::core::SVID_YUB_USER, kUserCidSetBlack, &UserService::OnRelationFlagAnswer};
const UserService::UserCommand<SetRelationFlagRequest> UserService::kSetMute{
    base::core::SVID_YUB_USER, kUserCidSetMute, &UserService::OnRelationFlagAnswer};
// Shares its command number with kRefreshMuteBlackList. The handler makes the difference: this one
// answers the caller who asked, the other ends in the list notification.
const UserService::UserCommand<SyncMuteBlackListRequest, SyncMuteBlackListResponse> UserService::kSyncMuteBlackList{
    base::core::SVID_YUB_USER, kUserCidSyncMuteBlackList, &UserService::OnSyncMuteBlackListAnswer};
const UserService::UserCommand<GetUInfoRequest, PropertyListResponse> UserService::kGetUInfos{
    base::core::SVID_YUB_USER, kUserCidGetUInfo, &UserService::OnGetUInfosAnswer};
const UserService::UserCommand<UpdateUInfoRequest, TimetagResponse> UserService::kUpdateUInfo{
    base::core::SVID_YUB_USER, kUserCidUpdateUInfo, &UserService::OnUpdateUInfoAnswer};
const UserService::UserCommand<UpdateDonnopRequest, TimetagResponse> UserService::kUpdateDonnop{
    base::core::SVID_YUB_USER, kUserCidUpdateDonnop, &UserService::OnUpdateDonnopAnswer};
const UserService::UserCommand<SyncRobotRequest, PropertyListResponse> UserService::kSyncRobot{
    base::core::SVID_YUB_USER, kUserCidSyncRobot, &UserService::OnSyncRobotAnswer};

// ---- commands ----

void UserService::Invoke_SetStat(uint32_t stat) {
  // No callback is taken, so the result is seen only through set_stat_cb_, which OnPacket runs.
  SetStatRequest request;
  request.stat = stat;
  SendCommand(FROM_HERE, this, kSetStat, std::move(request));
}

void UserService::Invoke_UpdatePushToken(const std::string& token_name, const std::string& push_token,
                                         int token_type, const UserServiceCallback& callback) {
  UpdatePushTokenRequest request;
  request.token_name = token_name;
  request.push_token = push_token;
  request.token_type = token_type;
  SendCommand(FROM_HERE, this, kUpdatePushToken, std::move(request), callback);
}

void UserService::Invoke_SetAppInBackground(bool in_background, int badge, const UserServiceCallback& callback) {
  SetAppInBackgroundRequest request;
  request.in_background = in_background;
  request.badge = badge;
  SendCommand(FROM_HERE, this, kSetAppInBackground, std::move(request), callback);
}

void UserService::Invoke_SetBlackUser(const std::string& accid, bool black, const UserServiceCallback& callback,
                                      const UserCallbackA& host_callback) {
  // The account, the flag and the host callback stay in the request, from which
  // OnRelationFlagAnswer takes them back when the reply arrives.
  SendCommand(FROM_HERE, this, kSetBlack, RelationFlagRequest(accid, black, host_callback), callback);
}

void UserService::Invoke_SetMuteUser(const std::string& accid, bool mute, const UserServiceCallback& callback,
                                     const UserCallbackA& host_callback) {
  SendCommand(FROM_HERE, this, kSetMute, RelationFlagRequest(accid, mute, host_callback), callback);
}

void UserService::Invoke_SyncMuteBlackList(const UserServiceCallback& callback,
                                           const UserCallbackB& host_callback) {
  // The timetag of the last sync comes from the core, so without one nothing is sent and the
  // callback does not run.
  auto core = IYubCore_Get();
  if (!core)
    return;
  SyncMuteBlackListRequest request;
  // ApplyMuteBlackList stores this timetag after each successful sync, which makes the next
  // request start where the last one ended.
  request.timetag = SyncTimetags::Get(*core, kSyncItemRelation);
  request.host_callback = host_callback;
  SendCommand(FROM_HERE, this, kSyncMuteBlackList, std::move(request), callback);
}

void UserService::Invoke_GetUInfo(const std::string& accid, const UserServiceCallback& callback,
                                  const UserCallbackB& host_callback) {
  // A single account goes out as a set of one, so it shares the batching, the reply handler and
  // the saving of the cards.
  Invoke_GetUInfos({accid}, callback, host_callback);
}

void UserService::Invoke_GetUInfos(const std::set<std::string>& accids, const UserServiceCallback& callback,
                                   const UserCallbackB& host_callback) {
  // Each frame has its own reply, so `callback` can run several times for one call. 1201 accounts
  // go out as 500, 500 and 201; 1000 go out as two frames, with nothing left over for a third.
  GetUInfoRequest batch;
  batch.host_callback = host_callback;
  // One frame carries kUInfoBatchSize cards at most; an empty query still
  // goes out (and is answered) once.
  for (const std::string& accid : accids) {
    batch.accids.insert(accid);
    if (batch.accids.size() == kUInfoBatchSize) {
      // The batch is passed as a copy because the loop goes on using it. Only its accounts are
      // cleared afterwards, so the host callback stays for the next frame.
      SendCommand(FROM_HERE, this, kGetUInfos, batch, callback);
      batch.accids.clear();
    }
  }
  if (!batch.accids.empty() || accids.empty())
    SendCommand(FROM_HERE, this, kGetUInfos, std::move(batch), callback);
}

void UserService::Invoke_UpdateUInfo(const Property& card, const UserServiceCallback& callback,
                                     const UserCallbackC& host_callback) {
  // The reply brings back only a timetag, so the card kept in this request is what
  // OnUpdateUInfoAnswer stores.
  UpdateUInfoRequest request;
  request.card = card;
  request.host_callback = host_callback;
  SendCommand(FROM_HERE, this, kUpdateUInfo, std::move(request), callback);
}

void UserService::Invoke_UpdateDonnop(const Property& setting, const UserServiceCallback& callback,
                                      const UserCallbackB& host_callback) {
  // As with the name card, the reply holds just a timetag, and the setting is stored from this
  // request once the server has accepted it.
  UpdateDonnopRequest request;
  request.setting = setting;
  request.host_callback = host_callback;
  SendCommand(FROM_HERE, this, kUpdateDonnop, std::move(request), callback);
}

void UserService::Invoke_SyncRobot(uint64_t timetag, const UserServiceCallback& callback,
                                   const UserCallbackB& host_callback) {
  // The timetag is the caller's own here, unlike the mute and black list sync, which reads it from
  // the core.
  SyncRobotRequest request;
  request.timetag = timetag;
  request.host_callback = host_callback;
  SendCommand(FROM_HERE, this, kSyncRobot, std::move(request), callback);
}

// ---- local data ----

void UserService::GetMuteAndBlackList(PropertyList& out) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  // `out` gets what is stored now. The request below is sent afterwards, and its result does not
  // come back through `out`.
  core->GetItemDatas(UserRelations::kDataName, out);
  // Whatever changed since the last sync comes back as an answer of
  // command 8 and is reported through the list notification.
  SyncMuteBlackListRequest request;
  request.timetag = SyncTimetags::Get(*core, kSyncItemRelation);
  SendCommandNow(this, kRefreshMuteBlackList, std::move(request));
}

void UserService::GetDonnop(Property& out) {
  if (auto core = IYubCore_Get())
    core->GetDataItem(kDonnopData, kDonnopItem, out);
}

// Copies the contents of the snapshot, so a robot push that arrives later does not change the
// caller's list.
void UserService::GetRobotList(PropertyList& out) { out = *robots_.Snapshot(); }

void UserService::GetRobotByAccid(const std::string& accid, Property& out) { robots_.Find(accid, out); }

// ---- pushes ----

int UserService::OnPacket(LinkFrame& frame, const nbase::Unpack& body) {
  // A frame with an error is logged but still goes through the switch, so that the registered
  // callback learns the code. Its body is not read: the handlers unmarshal only when the result is
  // ResultOk.
  if (frame.res != ResultOk)
    YLOG_WAR("User Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kUserCidSyncMuteBlackList: {
      SyncMuteAndBlackListParam param;
      param.res_code = frame.res;
      if (frame.res == ResultOk) {
        SyncMuteBlackListResponse response;
        response.unmarshal(body);
        ApplyMuteBlackList(response, param);
      }
      // Runs on failure too, with the code set and an empty list.
      relation_list_cb_.Run(&param);
      break;
    }
    case kUserCidSetStat: {
      SetStatResultParam param;
      param.res_code = frame.res;
      set_stat_cb_.Run(&param);
      // The server's code has already gone out in the record, so the frame is reported as handled
      // instead of returning frame.res as the other supported commands do.
      return base::core::kOnPacketHandled;
    }
    case kUserCidPushSetBlack:
    case kUserCidPushSetMute:
      OnPacket_SetRelationFlag(frame, body);
      break;
    case kUserCidPushMyUInfo:
    case kUserCidPushUpdateUInfo:
      OnPacket_UInfo(frame, body);
      break;
    case kUserCidPushDonnop:
    case kUserCidPushDonnopOtherClient:
      OnPacket_Donnop(frame, body);
      break;
    case kUserCidPushRobotList:
      OnPacket_RobotList(frame, body);
      break;
    default:
      YLOG_APP("User Service OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
  return frame.res;
}

void UserService::ApplyMuteBlackList(SyncMuteBlackListResponse& response, SyncMuteAndBlackListParam& param) {
  // Filled in before the core is looked up, so the host gets the list even when it can't be
  // stored.
  param.timetag = response.timetag;
  // Copied, not moved, because the loop below still reads the records from the response.
  param.relations = response.relations;
  auto core = IYubCore_Get();
  if (!core)
    return;
  UserRelations relations(*core);
  for (const Property& record : response.relations)
    relations.ApplyFull(record);
  // Comes last on purpose: a timetag stored ahead of its records would make the next sync skip
  // them if the work stopped in between.
  SyncTimetags::Set(*core, kSyncItemRelation, response.timetag);
}

void UserService::OnPacket_SetRelationFlag(LinkFrame& frame, const nbase::Unpack& body) {
  const bool black = frame.cid == kUserCidPushSetBlack;
  // On an error frame this stays at its defaults, so the callback gets the code with an empty
  // account and a false flag.
  SetRelationFlagRequest pushed;
  if (frame.res == ResultOk) {
    SyncRelationFlagResponse response;
    response.unmarshal(body);
    // A push for an account the host can't name ends here: it is neither stored nor announced.
    if (!base::core::HostCanName(response.accid, black ? "a black list change" : "a mute list change"))
      return;
    pushed.accid = response.accid;
    pushed.flag = response.flag;
  }
  // Pushes and replies share this path; only the delivery differs. Here the registered callback of
  // the matching list runs, and as no caller asked, host_callback stays empty.
  SettleRelationFlag(black, frame.res, pushed,
                     [&](base::core::IAsynCallbackParam& param) { (black ? black_cb_ : mute_cb_).Run(&param); });
}

void UserService::OnPacket_UInfo(LinkFrame& frame, const nbase::Unpack& body) {
  GetUInfoParam param;
  param.res_code = frame.res;
  if (frame.res == ResultOk) {
    PropertyTimetagResponse response;
    // The two pushes have different bodies: 109 is a card followed by its timetag, 110 is a card
    // alone. Reading 110 as the longer form would run past its end.
    if (frame.cid == kUserCidPushMyUInfo)
      response.unmarshal(body);
    else
      response.property.unmarshal(body);
    if (!base::core::RecordHostCanName(response.property, {kUInfoTagAccid}, "a name card's change"))
      return;
    param.cards.push_back(response.property);
    UInfoDBHelper* helper = UInfoDBHelper::GetInstance();
    // The card is handed over before its timetag, so that the timetag is not recorded ahead of the
    // card it stands for.
    helper->SaveUInfo(response.property, nullptr);
    // Only the own card's push moves the sync timetag; push 110 brings none, and response.timetag
    // would still be 0.
    if (frame.cid == kUserCidPushMyUInfo)
      helper->SaveUInfoSyncTimetag(kMyUInfoTimetag, response.timetag, nullptr);
  }
  uinfo_cb_.Run(&param);
}

void UserService::OnPacket_Donnop(LinkFrame& frame, const nbase::Unpack& body) {
  UpdateDonnopParam param;
  param.res_code = frame.res;
  if (frame.res == ResultOk) {
    PropertyTimetagResponse response;
    response.unmarshal(body);
    // The host's record is completed before the core is needed, so the change is announced even if
    // it can't be kept.
    param.open = IsDonnopOpen(response.property);
    param.timetag = response.timetag;
    if (auto core = IYubCore_Get()) {
      SyncTimetags::Set(*core, kSyncItemDonnop, response.timetag);
      core->SetDataItem(kDonnopData, kDonnopItem, response.property, true);
    }
  }
  donnop_cb_.Run(&param);
}

void UserService::OnPacket_RobotList(LinkFrame& frame, const nbase::Unpack& body) {
  SyncRobotListParam param;
  param.res_code = frame.res;
  if (frame.res == ResultOk) {
    PropertyListResponse response;
    response.unmarshal(body);
    // Filtering comes before Replace, so unnameable robots reach neither the kept list nor the
    // notification.
    DropRobotsHostCannotName(response.list);
    robots_.Replace(response.list);
    // Taken from the kept list rather than from the response, so the host sees the same robots
    // that GetRobotList would give.
    param.robots = *robots_.Snapshot();
  }
  robot_cb_.Run(&param);
}

// ---- answers ----

bool UserService::OnWaitablePacket(LinkFrame& frame, const nbase::Unpack& body, const CoreCallback& callback) {
  // Failed answers are logged and then delivered like the others, since the handlers are what pass
  // the code on to the caller.
  if (frame.res != ResultOk)
    YLOG_WAR("User Service OnWaitablePacket command id {0} res error: {1}")
        << static_cast<int>(frame.cid) << frame.res;
  return DeliverAnswer(frame, body, callback);
}

void UserService::OnUpdatePushTokenAnswer(CommandAnswer<UpdatePushTokenRequest>& answer) {
  // The reply has no body that is read here. The values come from the request copy, so the
  // callback can tell which token the code belongs to.
  UpdatePushTokenParam param;
  param.res_code = answer.code;
  param.token_name = answer.request.token_name;
  param.push_token = answer.request.push_token;
  param.token_type = answer.request.token_type;
  Answer(answer.reply_callback, param);
}

void UserService::OnSetAppInBackgroundAnswer(CommandAnswer<SetAppInBackgroundRequest>& answer) {
  // As with the push token, the record repeats what was asked and adds the code.
  SetAppInBackgroundParam param;
  param.res_code = answer.code;
  param.in_background = answer.request.in_background;
  param.badge = answer.request.badge;
  Answer(answer.reply_callback, param);
}

void UserService::OnRelationFlagAnswer(CommandAnswer<SetRelationFlagRequest>& answer) {
  // kSetBlack and kSetMute share this handler, and the command number of the frame tells them
  // apart. The account and flag to store are those of the request, as the reply brings only a
  // code.
  SettleRelationFlag(answer.frame.cid == kUserCidSetBlack, static_cast<uint16_t>(answer.code), answer.request,
                     [&](base::core::IAsynCallbackParam& param) { Answer(answer.reply_callback, param); });
}

void UserService::OnSyncMuteBlackListAnswer(
    CommandAnswer<SyncMuteBlackListRequest, SyncMuteBlackListResponse>& answer) {
  SyncMuteAndBlackListParam param;
  param.res_code = answer.code;
  // On failure the record keeps timetag 0 and an empty list, and the stored relations and timetag
  // stay as they were, so a later sync asks from the same point.
  if (answer.code == ResultOk)
    ApplyMuteBlackList(answer.reply, param);
  param.host_callback = answer.request.host_callback;
  Answer(answer.reply_callback, param);
}

void UserService::OnGetUInfosAnswer(CommandAnswer<GetUInfoRequest, PropertyListResponse>& answer) {
  GetUInfoParam param;
  param.res_code = answer.code;
  param.host_callback = answer.request.host_callback;
  if (answer.code == ResultOk) {
    param.cards = std::move(answer.reply.list);
    // The filter runs before the save, so a card without a nameable account goes neither into the
    // store nor to the host.
    base::core::DropRecordsHostCannotName(param.cards, {kUInfoTagAccid}, "the name cards");
    UInfoDBHelper::GetInstance()->SaveUInfos(param.cards, nullptr);
  }
  // Refreshes sent without a callback (stale senders' cards) still reach
  // the host as a name-card change.
  if (answer.reply_callback)
    answer.reply_callback(&param);
  else
    uinfo_cb_.Run(&param);
}

void UserService::OnUpdateUInfoAnswer(CommandAnswer<UpdateUInfoRequest, TimetagResponse>& answer) {
  UpdateUInfoParam param;
  param.res_code = answer.code;
  param.host_callback = answer.request.host_callback;
  if (answer.code == ResultOk) {
    param.timetag = answer.reply.timetag;
    // A copy, because the reply's timetag is added to it: it goes into tag 13,
    // kUInfoTagUpdateTime, which fills the updatetime column. A refused update leaves the stored
    // card unchanged.
    Property card = answer.request.card;
    card.put_uint64(13, param.timetag);
    UInfoDBHelper::GetInstance()->SaveUInfo(card, nullptr);
  }
  Answer(answer.reply_callback, param);
}

void UserService::OnUpdateDonnopAnswer(CommandAnswer<UpdateDonnopRequest, TimetagResponse>& answer) {
  UpdateDonnopParam param;
  param.res_code = answer.code;
  // Taken from the setting that was asked for, before the code is checked. After a failure it
  // therefore shows the wish, not the stored state, and timetag stays 0.
  param.open = IsDonnopOpen(answer.request.setting);
  param.host_callback = answer.request.host_callback;
  if (answer.code == ResultOk) {
    param.timetag = answer.reply.timetag;
    if (auto core = IYubCore_Get()) {
      SyncTimetags::Set(*core, kSyncItemDonnop, param.timetag);
      core->SetDataItem(kDonnopData, kDonnopItem, answer.request.setting, true);
    }
  }
  Answer(answer.reply_callback, param);
}

void UserService::OnSyncRobotAnswer(CommandAnswer<SyncRobotRequest, PropertyListResponse>& answer) {
  SyncRobotParam param;
  param.res_code = answer.code;
  param.host_callback = answer.request.host_callback;
  if (answer.code == ResultOk) {
    // The filtered list goes to the caller alone. robots_ is not changed here; in this service the
    // push of the robot list is what replaces it.
    DropRobotsHostCannotName(answer.reply.list);
    param.robots = std::move(answer.reply.list);
  }
  Answer(answer.reply_callback, param);
}

}  // namespace service
}  // namespace yub
