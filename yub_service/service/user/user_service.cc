#include "yub_service/service/user/user_service.h"

#include <utility>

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

// The request copy a reply handler reads back; null when the context holds
// none (a refusal built without one never happens, but a wrong type must not
// crash the core thread).
template <typename Request>
const Request* RequestOf(const CoreCallback& callback) {
  return nbase::any_cast_ptr<Request>(&callback.context);
}

void Answer(const CoreCallback& callback, base::core::IAsynCallbackParam& param) {
  if (callback.callback)
    callback.callback(&param);
}

// Stores a black or mute flag the server accepted (answered or pushed), then
// hands the outcome to `deliver` as that list's record.
template <typename Deliver>
void SettleRelationFlag(bool black, uint16_t res, const SetRelationFlagRequest& asked, const Deliver& deliver) {
  if (res == ResultOk) {
    if (auto core = IYubCore_Get())
      UserRelations(*core).ApplyFlag(asked.accid, black ? kRelationTagBlack : kRelationTagMute, asked.flag);
  }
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

}  // namespace

constexpr char UserService::kDonnopData[];
constexpr char UserService::kDonnopItem[];
constexpr char UserService::kMyUInfoTimetag[];

UserService::UserService() : IUserService(base::core::SVID_YUB_USER) {}

bool UserService::OnLoad() {
  if (auto core = IYubCore_Get()) {
    core->OpenData(this, UserRelations::kDataName, true, true, false);
    core->OpenData(this, kDonnopData, true, true, false);
  }
  return OpenStoreOnce();
}

bool UserService::OpenStore() { return UInfoDBHelper::GetInstance()->CreateDB(); }

int64_t UserService::StoreThread() const { return kThreadUInfoIO; }

void UserService::OnUnLoad() {
  UInfoDBHelper::GetInstance()->CloseDB();
  if (auto core = IYubCore_Get()) {
    core->CloseData(UserRelations::kDataName);
    core->CloseData(kDonnopData);
  }
}

void UserService::PostToCore(std::function<void()> task) {
  if (auto core = IYubCore_Get())
    core->PostTask(ToWeakCallback(std::move(task)));
}

void UserService::SendWaitable(uint8_t cid, const nbase::Marshallable& request, nbase::any context,
                               const UserServiceCallback& callback) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  LinkFrame frame(base::core::SVID_YUB_USER, cid);
  core->SendWaitablePacket(frame, request, CoreCallback(callback, std::move(context)), -1);
}

// ---- commands ----

void UserService::Invoke_SetStat(uint32_t stat) {
  PostToCore([this, stat] { Remote_SetStat(stat); });
}

void UserService::Remote_SetStat(uint32_t stat) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  SetStatRequest request;
  request.stat = stat;
  LinkFrame frame(base::core::SVID_YUB_USER, kUserCidSetStat);
  core->SendPacket(frame, request);
}

void UserService::Invoke_UpdatePushToken(const std::string& token_name, const std::string& push_token,
                                         int token_type, const UserServiceCallback& callback) {
  PostToCore([=] { Remote_UpdatePushToken(token_name, push_token, token_type, callback); });
}

void UserService::Remote_UpdatePushToken(const std::string& token_name, const std::string& push_token,
                                         int token_type, const UserServiceCallback& callback) {
  UpdatePushTokenRequest request;
  request.token_name = token_name;
  request.push_token = push_token;
  request.token_type = token_type;
  SendWaitable(kUserCidUpdatePushToken, request, nbase::any(request), callback);
}

void UserService::Invoke_SetAppInBackground(bool in_background, int badge, const UserServiceCallback& callback) {
  PostToCore([=] { Remote_SetAppInBackground(in_background, badge, callback); });
}

void UserService::Remote_SetAppInBackground(bool in_background, int badge, const UserServiceCallback& callback) {
  SetAppInBackgroundRequest request;
  request.in_background = in_background;
  request.badge = badge;
  SendWaitable(kUserCidSetAppInBackground, request, nbase::any(request), callback);
}

void UserService::Invoke_SetBlackUser(const std::string& accid, bool black, const UserServiceCallback& callback,
                                      const UserCallbackA& host_callback) {
  PostToCore([=] { Remote_SetBlackUser(accid, black, callback, host_callback); });
}

void UserService::Remote_SetBlackUser(const std::string& accid, bool black, const UserServiceCallback& callback,
                                      const UserCallbackA& host_callback) {
  SendRelationFlag(kUserCidSetBlack, accid, black, callback, host_callback);
}

void UserService::Invoke_SetMuteUser(const std::string& accid, bool mute, const UserServiceCallback& callback,
                                     const UserCallbackA& host_callback) {
  PostToCore([=] { Remote_SetMuteUser(accid, mute, callback, host_callback); });
}

void UserService::Remote_SetMuteUser(const std::string& accid, bool mute, const UserServiceCallback& callback,
                                     const UserCallbackA& host_callback) {
  SendRelationFlag(kUserCidSetMute, accid, mute, callback, host_callback);
}

void UserService::SendRelationFlag(uint8_t cid, const std::string& accid, bool flag,
                                   const UserServiceCallback& callback, const UserCallbackA& host_callback) {
  SetRelationFlagRequest request;
  request.accid = accid;
  request.flag = flag;
  request.host_callback = host_callback;
  SendWaitable(cid, request, nbase::any(request), callback);
}

void UserService::Invoke_SyncMuteBlackList(const UserServiceCallback& callback,
                                           const UserCallbackB& host_callback) {
  PostToCore([=] { Remote_SyncMuteBlackList(callback, host_callback); });
}

void UserService::Remote_SyncMuteBlackList(const UserServiceCallback& callback,
                                           const UserCallbackB& host_callback) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  SyncMuteBlackListRequest request;
  request.timetag = SyncTimetags::Get(*core, kSyncItemRelation);
  request.host_callback = host_callback;
  SendWaitable(kUserCidSyncMuteBlackList, request, nbase::any(request), callback);
}

void UserService::Invoke_GetUInfo(const std::string& accid, const UserServiceCallback& callback,
                                  const UserCallbackB& host_callback) {
  Invoke_GetUInfos({accid}, callback, host_callback);
}

void UserService::Invoke_GetUInfos(const std::set<std::string>& accids, const UserServiceCallback& callback,
                                   const UserCallbackB& host_callback) {
  if (accids.size() <= kUInfoBatchSize) {
    PostToCore([=] { Remote_GetUInfos(accids, callback, host_callback); });
    return;
  }
  std::set<std::string> batch;
  for (const std::string& accid : accids) {
    batch.insert(accid);
    if (batch.size() == kUInfoBatchSize) {
      PostToCore([=] { Remote_GetUInfos(batch, callback, host_callback); });
      batch.clear();
    }
  }
  if (!batch.empty())
    PostToCore([=] { Remote_GetUInfos(batch, callback, host_callback); });
}

void UserService::Remote_GetUInfos(const std::set<std::string>& accids, const UserServiceCallback& callback,
                                   const UserCallbackB& host_callback) {
  GetUInfoRequest request;
  request.accids = accids;
  request.host_callback = host_callback;
  SendWaitable(kUserCidGetUInfo, request, nbase::any(request), callback);
}

void UserService::Invoke_UpdateUInfo(const Property& card, const UserServiceCallback& callback,
                                     const UserCallbackC& host_callback) {
  PostToCore([=] { Remote_UpdateUInfo(card, callback, host_callback); });
}

void UserService::Remote_UpdateUInfo(const Property& card, const UserServiceCallback& callback,
                                     const UserCallbackC& host_callback) {
  UpdateUInfoRequest request;
  request.card = card;
  request.host_callback = host_callback;
  SendWaitable(kUserCidUpdateUInfo, request, nbase::any(request), callback);
}

void UserService::Invoke_UpdateDonnop(const Property& setting, const UserServiceCallback& callback,
                                      const UserCallbackB& host_callback) {
  PostToCore([=] { Remote_UpdateDonnop(setting, callback, host_callback); });
}

void UserService::Remote_UpdateDonnop(const Property& setting, const UserServiceCallback& callback,
                                      const UserCallbackB& host_callback) {
  UpdateDonnopRequest request;
  request.setting = setting;
  request.host_callback = host_callback;
  SendWaitable(kUserCidUpdateDonnop, request, nbase::any(request), callback);
}

void UserService::Invoke_SyncRobot(uint64_t timetag, const UserServiceCallback& callback,
                                   const UserCallbackB& host_callback) {
  PostToCore([=] { Remote_SyncRobot(timetag, callback, host_callback); });
}

void UserService::Remote_SyncRobot(uint64_t timetag, const UserServiceCallback& callback,
                                   const UserCallbackB& host_callback) {
  SyncRobotRequest request;
  request.timetag = timetag;
  request.host_callback = host_callback;
  SendWaitable(kUserCidSyncRobot, request, nbase::any(request), callback);
}

// ---- local data ----

void UserService::GetMuteAndBlackList(PropertyList& out) {
  auto core = IYubCore_Get();
  if (!core)
    return;
  core->GetItemDatas(UserRelations::kDataName, out);
  // Whatever changed since the last sync comes back as an answer of
  // command 8 and is reported through the list notification.
  SyncMuteBlackListRequest request;
  request.timetag = SyncTimetags::Get(*core, kSyncItemRelation);
  LinkFrame frame(base::core::SVID_YUB_USER, kUserCidSyncMuteBlackList);
  core->SendPacket(frame, request);
}

void UserService::GetDonnop(Property& out) {
  if (auto core = IYubCore_Get())
    core->GetDataItem(kDonnopData, kDonnopItem, out);
}

void UserService::GetRobotList(PropertyList& out) { out = *robots_.Snapshot(); }

void UserService::GetRobotByAccid(const std::string& accid, Property& out) { robots_.Find(accid, out); }

// ---- pushes ----

int UserService::OnPacket(LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != ResultOk)
    YLOG_WAR("User Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kUserCidSyncMuteBlackList: {
      SyncMuteAndBlackListParam param;
      OnPacket_SyncMuteBlackList(frame, body, param);
      relation_list_cb_.Run(&param);
      break;
    }
    case kUserCidSetStat: {
      SetStatResultParam param;
      param.res_code = frame.res;
      set_stat_cb_.Run(&param);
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

void UserService::OnPacket_SyncMuteBlackList(LinkFrame& frame, const nbase::Unpack& body,
                                             SyncMuteAndBlackListParam& param) {
  param.res_code = frame.res;
  if (frame.res != ResultOk)
    return;
  SyncMuteBlackListResponse response;
  response.unmarshal(body);
  param.timetag = response.timetag;
  param.relations = response.relations;
  auto core = IYubCore_Get();
  if (!core)
    return;
  UserRelations relations(*core);
  for (const Property& record : response.relations)
    relations.ApplyFull(record);
  SyncTimetags::Set(*core, kSyncItemRelation, response.timetag);
}

void UserService::OnPacket_SetRelationFlag(LinkFrame& frame, const nbase::Unpack& body) {
  const bool black = frame.cid == kUserCidPushSetBlack;
  SetRelationFlagRequest pushed;
  if (frame.res == ResultOk) {
    SyncRelationFlagResponse response;
    response.unmarshal(body);
    pushed.accid = response.accid;
    pushed.flag = response.flag;
  }
  SettleRelationFlag(black, frame.res, pushed,
                     [&](base::core::IAsynCallbackParam& param) { (black ? black_cb_ : mute_cb_).Run(&param); });
}

void UserService::OnPacket_UInfo(LinkFrame& frame, const nbase::Unpack& body) {
  GetUInfoParam param;
  param.res_code = frame.res;
  if (frame.res == ResultOk) {
    PropertyTimetagResponse response;
    if (frame.cid == kUserCidPushMyUInfo)
      response.unmarshal(body);
    else
      response.property.unmarshal(body);
    param.cards.push_back(response.property);
    UInfoDBHelper* helper = UInfoDBHelper::GetInstance();
    helper->SaveUInfo(response.property, nullptr);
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
    robots_.Replace(response.list);
    param.robots = *robots_.Snapshot();
  }
  robot_cb_.Run(&param);
}

// ---- replies ----

bool UserService::OnWaitablePacket(LinkFrame& frame, const nbase::Unpack& body, const CoreCallback& callback) {
  if (frame.res != ResultOk)
    YLOG_WAR("User Service OnWaitablePacket command id {0} res error: {1}")
        << static_cast<int>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kUserCidUpdatePushToken: {
      UpdatePushTokenParam param;
      param.res_code = frame.res;
      if (const auto* request = RequestOf<UpdatePushTokenRequest>(callback)) {
        param.token_name = request->token_name;
        param.push_token = request->push_token;
        param.token_type = request->token_type;
      }
      Answer(callback, param);
      return true;
    }
    case kUserCidSetAppInBackground: {
      SetAppInBackgroundParam param;
      param.res_code = frame.res;
      if (const auto* request = RequestOf<SetAppInBackgroundRequest>(callback)) {
        param.in_background = request->in_background;
        param.badge = request->badge;
      }
      Answer(callback, param);
      return true;
    }
    case kUserCidSetBlack:
    case kUserCidSetMute:
      OnReply_SetRelationFlag(frame, callback);
      return true;
    case kUserCidGetUInfo:
      OnReply_GetUInfos(frame, body, callback);
      return true;
    case kUserCidSyncMuteBlackList: {
      SyncMuteAndBlackListParam param;
      OnPacket_SyncMuteBlackList(frame, body, param);
      if (const auto* request = RequestOf<SyncMuteBlackListRequest>(callback))
        param.host_callback = request->host_callback;
      Answer(callback, param);
      return true;
    }
    case kUserCidUpdateUInfo:
      OnReply_UpdateUInfo(frame, body, callback);
      return true;
    case kUserCidUpdateDonnop:
      OnReply_UpdateDonnop(frame, body, callback);
      return true;
    case kUserCidSyncRobot:
      OnReply_SyncRobot(frame, body, callback);
      return true;
    default:
      return false;
  }
}

void UserService::OnReply_SetRelationFlag(LinkFrame& frame, const CoreCallback& callback) {
  const auto* request = RequestOf<SetRelationFlagRequest>(callback);
  SettleRelationFlag(frame.cid == kUserCidSetBlack, frame.res, request ? *request : SetRelationFlagRequest(),
                     [&](base::core::IAsynCallbackParam& param) { Answer(callback, param); });
}

void UserService::OnReply_GetUInfos(LinkFrame& frame, const nbase::Unpack& body, const CoreCallback& callback) {
  GetUInfoParam param;
  param.res_code = frame.res;
  if (const auto* request = RequestOf<GetUInfoRequest>(callback))
    param.host_callback = request->host_callback;
  if (frame.res == ResultOk) {
    PropertyListResponse response;
    response.unmarshal(body);
    param.cards = std::move(response.list);
    UInfoDBHelper::GetInstance()->SaveUInfos(param.cards, nullptr);
  }
  // Refreshes sent without a callback (stale senders' cards) still reach
  // the host as a name-card change.
  if (callback.callback)
    callback.callback(&param);
  else
    uinfo_cb_.Run(&param);
}

void UserService::OnReply_UpdateUInfo(LinkFrame& frame, const nbase::Unpack& body, const CoreCallback& callback) {
  UpdateUInfoParam param;
  param.res_code = frame.res;
  const auto* request = RequestOf<UpdateUInfoRequest>(callback);
  if (request)
    param.host_callback = request->host_callback;
  if (frame.res == ResultOk) {
    param.timetag = body.pop_uint64();
    if (request) {
      Property card = request->card;
      card.put_uint64(13, param.timetag);
      UInfoDBHelper::GetInstance()->SaveUInfo(card, nullptr);
    }
  }
  Answer(callback, param);
}

void UserService::OnReply_UpdateDonnop(LinkFrame& frame, const nbase::Unpack& body, const CoreCallback& callback) {
  UpdateDonnopParam param;
  param.res_code = frame.res;
  const auto* request = RequestOf<UpdateDonnopRequest>(callback);
  if (request) {
    param.open = IsDonnopOpen(request->setting);
    param.host_callback = request->host_callback;
  }
  if (frame.res == ResultOk) {
    param.timetag = body.pop_uint64();
    auto core = IYubCore_Get();
    if (core && request) {
      SyncTimetags::Set(*core, kSyncItemDonnop, param.timetag);
      core->SetDataItem(kDonnopData, kDonnopItem, request->setting, true);
    }
  }
  Answer(callback, param);
}

void UserService::OnReply_SyncRobot(LinkFrame& frame, const nbase::Unpack& body, const CoreCallback& callback) {
  SyncRobotParam param;
  param.res_code = frame.res;
  if (const auto* request = RequestOf<SyncRobotRequest>(callback))
    param.host_callback = request->host_callback;
  if (frame.res == ResultOk) {
    PropertyListResponse response;
    response.unmarshal(body);
    param.robots = std::move(response.list);
  }
  Answer(callback, param);
}

}  // namespace service
}  // namespace yub
