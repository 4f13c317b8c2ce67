#include "yub_service/service/friend/friend_service.h"

#include <json/reader.h>
#include <json/value.h>

#include <memory>
#include <utility>

#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/log/log.h"
#include "extension/thread/thread_manager.h"
#include "yub_service/service/friend/friend_db.h"
#include "yub_service/service/friend/friend_db_helper.h"
#include "yub_service/service/user/uinfo_db_helper.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/service/user/user_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

constexpr int kDefaultTimeout = -1;  // the core's configured waitable time-out

FriendDB* Store() { return FriendDB::GetInstance(); }
FriendDBHelper* Helper() { return FriendDBHelper::GetInstance(); }

std::string CurrentUid() {
  auto core = IYubCore_Get();
  return core ? core->GetUid() : std::string();
}

// The request a reply belongs to, copied out of the waitable context; an
// empty request when the context holds something else.
template <typename Request>
Request RequestOf(const base::core::CoreCallback& callback) {
  if (const Request* request = nbase::any_cast_ptr<Request>(&callback.context))
    return *request;
  return Request();
}

void RunIfSet(const FriendOperationCallback& callback, base::core::IAsynCallbackParam* param) {
  if (callback)
    callback(param);
}

// The attachment of a friend system message; false when it is not an object.
bool ParseAttachment(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &out, &errors) && out.isObject();
}

// "vt" of the attachment; anything that is not a non-negative number is 0.
int32_t AttachmentVerifyType(const Json::Value& attachment) {
  const Json::Value& vt = attachment["vt"];
  if (vt.isUInt())
    return static_cast<int32_t>(vt.asUInt());
  return 0;
}

}  // namespace

base::core::Property NewFriendRecord(const std::string& owner, const std::string& accid, int32_t verify_type) {
  base::core::Property record;
  record.put_string(kFriendTagOwner, owner);
  record.put_string(kFriendTagAccid, accid);
  if (VerifyTypeMakesFriends(verify_type)) {
    record.put_string(kFriendTagFlag, "1");
    record.put_string(kFriendTagBeFlag, "1");
  }
  return record;
}

FriendService::FriendService() : IFriendService(base::core::SVID_YUB_FRIEND) {}
FriendService::~FriendService() = default;

bool FriendService::OnLoad() {
  auto core = IYubCore_Get();
  // The document keeps the list only for an account whose saved document
  // already holds it; everyone else uses friend.db.
  use_db_ = !(core && core->OpenData(this, kDocumentDataSet, true, true, false));
  YLOG_APP("Friend Service use database:{0}") << (use_db_ ? "db" : "doc");
  // The friend-list timetag lives in friend.db whichever keeps the list.
  return OpenStoreOnce();
}

bool FriendService::OpenStore() { return Helper()->CreateDB(); }

int64_t FriendService::StoreThread() const { return kThreadFriendIO; }

BizDatabaseBase* FriendService::AheadStore() { return FriendDB::GetInstance(); }

void FriendService::OnUnLoad() {
  Helper()->CloseDB();
  if (auto core = IYubCore_Get())
    core->CloseData(kDocumentDataSet);
}

// ---- commands ----

void FriendService::Invoke_AddFriend(const std::string& accid, int32_t verify_type, const std::string& postscript,
                                     const FriendOperationCallback& reply, const FriendResultCallback& callback) {
  nbase::ThreadManager::PostTask(kThreadCore, ToWeakCallback([this, accid, verify_type, postscript, reply, callback] {
                                   Remote_AddFriend(accid, verify_type, postscript, reply, callback);
                                 }));
}

void FriendService::Remote_AddFriend(const std::string& accid, int32_t verify_type, const std::string& postscript,
                                     const FriendOperationCallback& reply, const FriendResultCallback& callback) {
  AddFriendRequest request;
  request.accid = accid;
  request.verify_type = verify_type;
  request.postscript = postscript;
  request.callback = callback;
  SendRequest(kFriendCidAdd, request, base::core::CoreCallback(reply, nbase::any(request)));
}

void FriendService::Invoke_DelFriend(const std::string& accid, const base::core::Property& options,
                                     const FriendOperationCallback& reply, const FriendResultCallback& callback) {
  nbase::ThreadManager::PostTask(kThreadCore, ToWeakCallback([this, accid, options, reply, callback] {
                                   Remote_DelFriend(accid, options, reply, callback);
                                 }));
}

void FriendService::Remote_DelFriend(const std::string& accid, const base::core::Property& options,
                                     const FriendOperationCallback& reply, const FriendResultCallback& callback) {
  DelFriendRequest request;
  request.accid = accid;
  request.options = options;
  request.callback = callback;
  SendRequest(kFriendCidDelete, request, base::core::CoreCallback(reply, nbase::any(request)));
}

void FriendService::Invoke_UpdateFriend(const base::core::Property& record, const FriendOperationCallback& reply,
                                        const FriendResultCallback& callback) {
  nbase::ThreadManager::PostTask(kThreadCore, ToWeakCallback([this, record, reply, callback] {
                                   Remote_UpdateFriend(record, reply, callback);
                                 }));
}

void FriendService::Remote_UpdateFriend(const base::core::Property& record, const FriendOperationCallback& reply,
                                        const FriendResultCallback& callback) {
  UpdateFriendRequest request;
  request.record = record;
  request.callback = callback;
  SendRequest(kFriendCidUpdate, request, base::core::CoreCallback(reply, nbase::any(request)));
}

void FriendService::Invoke_GetFriendList(uint64_t timetag, const FriendOperationCallback& reply,
                                         const FriendListResultCallback& callback) {
  nbase::ThreadManager::PostTask(kThreadCore, ToWeakCallback([this, timetag, reply, callback] {
                                   Remote_GetFriendList(timetag, reply, callback);
                                 }));
}

void FriendService::Remote_GetFriendList(uint64_t timetag, const FriendOperationCallback& reply,
                                         const FriendListResultCallback& callback) {
  GetFriendListRequest request;
  request.timetag = timetag;
  request.callback = callback;
  SendRequest(kFriendCidGetList, request, base::core::CoreCallback(reply, nbase::any(request)));
}

void FriendService::SendRequest(uint8_t cid, const nbase::Marshallable& body,
                                const base::core::CoreCallback& callback) {
  auto core = IYubCore_Get();
  if (!core) {
    YLOG_APP("Friend Service SendPacket command id {0} local error: ") << static_cast<int>(cid);
    return;
  }
  base::core::LinkFrame frame(base::core::SVID_YUB_FRIEND, cid);
  core->SendWaitablePacket(frame, body, callback, kDefaultTimeout);
}

// ---- replies ----

bool FriendService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                     const base::core::CoreCallback& callback) {
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Friend Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid)
                                                                             << frame.res;
  switch (frame.cid) {
    case kFriendCidAdd:
      OnWaitPacket_AddFriend(frame, callback);
      return true;
    case kFriendCidDelete:
      OnWaitPacket_DelFriend(frame, callback);
      return true;
    case kFriendCidUpdate:
      OnWaitPacket_UpdateFriend(frame, callback);
      return true;
    case kFriendCidGetList:
      OnWaitPacket_GetFriendList(frame, body, callback);
      return true;
    default:
      return false;
  }
}

void FriendService::OnWaitPacket_AddFriend(base::core::LinkFrame& frame, const base::core::CoreCallback& callback) {
  const AddFriendRequest request = RequestOf<AddFriendRequest>(callback);
  FriendOptParam param;
  param.code = frame.res;
  param.accid = request.accid;
  param.verify_type = request.verify_type;
  param.change_type = kFriendChangeAdd;
  param.callback = request.callback;
  if (frame.res != base::core::ResultOk) {
    RunIfSet(callback.callback, &param);
    return;
  }
  const FriendOperationCallback reply = callback.callback;
  AddFriendAfterChanges(request.accid, request.verify_type, [param, reply]() mutable { RunIfSet(reply, &param); });
}

void FriendService::OnWaitPacket_DelFriend(base::core::LinkFrame& frame, const base::core::CoreCallback& callback) {
  const DelFriendRequest request = RequestOf<DelFriendRequest>(callback);
  FriendOptParam param;
  param.code = frame.res;
  param.accid = request.accid;
  param.change_type = kFriendChangeDelete;
  param.callback = request.callback;
  if (frame.res == base::core::ResultOk)
    DelFriendData(request.accid);
  RunIfSet(callback.callback, &param);
}

void FriendService::OnWaitPacket_UpdateFriend(base::core::LinkFrame& frame,
                                              const base::core::CoreCallback& callback) {
  const UpdateFriendRequest request = RequestOf<UpdateFriendRequest>(callback);
  FriendOptParam param;
  param.code = frame.res;
  param.accid = request.record.get_string(kFriendTagAccid);
  param.change_type = kFriendChangeUpdate;
  param.callback = request.callback;
  if (frame.res == base::core::ResultOk)
    SaveFriendData(request.record);
  RunIfSet(callback.callback, &param);
}

void FriendService::OnWaitPacket_GetFriendList(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                               const base::core::CoreCallback& callback) {
  const GetFriendListRequest request = RequestOf<GetFriendListRequest>(callback);
  GetFriendListParam param;
  param.code = frame.res;
  param.callback = request.callback;
  if (frame.res == base::core::ResultOk) {
    GetFriendListResponse response;
    response.unmarshal(body);
    param.friends = std::move(response.friends);
    UpdateFriendData(param.friends);
  }
  if (callback.callback)
    callback.callback(&param);
  else
    list_cb_.Run(&param);
}

// ---- pushes ----

int FriendService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Friend Service OnPacket command id {0} res error: {1}") << static_cast<int>(frame.cid) << frame.res;
  switch (frame.cid) {
    case kFriendCidSyncList:
      OnPacket_SyncFriendsList(frame, body);
      break;
    case kFriendCidSyncUserInfo:
      OnPacket_SyncFriendsInfo(frame, body);
      break;
    case kFriendCidSyncAdd:
      OnPacket_SyncAddFriend(frame, body);
      break;
    case kFriendCidSyncDelete:
      OnPacket_SyncDelFriend(frame, body);
      break;
    case kFriendCidSyncUpdate:
      OnPacket_SyncUpdateFriend(frame, body);
      break;
    default:
      YLOG_APP("Friend Service OnPacket command id {0} is not support: ") << static_cast<int>(frame.cid);
      return base::core::kOnPacketCommandNotSupport;
  }
  return frame.res;
}

void FriendService::OnPacket_SyncAddFriend(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  SyncAddFriendParam param;
  param.code = frame.res;
  if (frame.res != base::core::ResultOk) {
    add_cb_.Run(&param);
    return;
  }
  SyncAddFriendResponse response;
  response.unmarshal(body);
  param.accid = response.accid;
  param.verify_type = response.verify_type;
  param.message = response.message;
  AddFriendAfterChanges(response.accid, response.verify_type, [this, param]() mutable { add_cb_.Run(&param); });
}

void FriendService::AddFriendAfterChanges(const std::string& accid, int32_t verify_type,
                                          const std::function<void()>& then) {
  // The new friend is stored after the changes the add brought about on the
  // server, so a fetched record never overwrites it; whoever waits for the
  // add hears of it only then.
  const base::core::Property record = NewFriendRecord(CurrentUid(), accid, verify_type);
  FetchChangesThen([this, record, then] {
    SaveFriendData(record);
    then();
  });
}

void FriendService::OnPacket_SyncDelFriend(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  std::string accid;
  if (frame.res == base::core::ResultOk) {
    SyncDelFriendResponse response;
    response.unmarshal(body);
    accid = response.accid;
  }
  RaiseFriendDeleted(frame.res, accid);
}

void FriendService::RaiseFriendDeleted(int32_t code, const std::string& accid) {
  SyncDelFriendParam param;
  param.code = code;
  param.accid = accid;
  if (code == base::core::ResultOk)
    DelFriendData(accid);
  del_cb_.Run(&param);
}

void FriendService::OnPacket_SyncUpdateFriend(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  SyncUpdateFriendParam param;
  param.code = frame.res;
  if (frame.res == base::core::ResultOk) {
    SyncUpdateFriendResponse response;
    response.unmarshal(body);
    param.record = response.record;
    SaveFriendData(response.record);
  }
  update_cb_.Run(&param);
}

void FriendService::OnPacket_SyncFriendsList(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  GetFriendListParam param;
  param.code = frame.res;
  if (frame.res == base::core::ResultOk) {
    SyncFriendListResponse response;
    response.unmarshal(body);
    param.friends = std::move(response.friends);
    param.timetag = response.timetag;
    UpdateFriendData(param.friends);
    Helper()->SaveFriendListSyncTimetag(kFriendListTimetag, param.timetag, nullptr);
  }
  list_cb_.Run(&param);
}

void FriendService::OnPacket_SyncFriendsInfo(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  std::list<base::core::Property> cards;
  if (frame.res == base::core::ResultOk) {
    SyncFriendUserInfoResponse response;
    response.unmarshal(body);
    cards = std::move(response.cards);
    UInfoDBHelper* uinfo = UInfoDBHelper::GetInstance();
    uinfo->SaveUInfos(cards, nullptr);
    uinfo->SaveUInfoSyncTimetag(kFriendUInfoTimetag, response.timetag, nullptr);
  }
  RaiseFriendInfo(frame.res, std::move(cards));
}

void FriendService::RaiseFriendInfo(int32_t code, std::list<base::core::Property> cards) {
  // The user provider's name-card record, so its forwarder reads friends'
  // cards as it reads the user service's.
  GetUInfoParam param;
  param.res_code = code;
  param.cards.assign(std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
  info_cb_.Run(&param);
}

// ---- friend system messages ----

void FriendService::InvokeFriendChangeCallback(int32_t change_type, const base::core::Property& sysmsg) {
  const std::string accid = sysmsg.get_string(3);
  if (change_type == kFriendChangeDelete) {
    RaiseFriendDeleted(base::core::ResultOk, accid);
    return;
  }
  if (change_type != kFriendChangeAdd)
    return;
  Json::Value attachment;
  if (!ParseAttachment(sysmsg.get_string(5), attachment))
    return;
  SyncAddFriendParam param;
  param.code = base::core::ResultOk;
  param.accid = accid;
  param.verify_type = AttachmentVerifyType(attachment);
  SaveFriendData(NewFriendRecord(CurrentUid(), accid, param.verify_type));
  add_cb_.Run(&param);
}

// ---- local data ----

int32_t FriendService::GetFriendFlagType(const std::string& accid) {
  if (use_db_)
    return Store()->GetFriendFlagType(accid);
  uint32_t flag = 0;
  if (auto core = IYubCore_Get())
    core->GetDataItemTag(kDocumentDataSet, accid, kFriendTagFlag, flag, nullptr);
  return static_cast<int32_t>(flag);
}

void FriendService::GetFriendListInfo(const std::string& accid, base::core::Property& out) {
  if (use_db_) {
    (void)Store()->GetFriendInfo(accid, out);
    return;
  }
  auto core = IYubCore_Get();
  if (core && core->HasDataItem(kDocumentDataSet, accid))
    core->GetDataItem(kDocumentDataSet, accid, out);
}

void FriendService::GetFriendList(std::list<base::core::Property>& out) {
  out.clear();
  if (use_db_) {
    Store()->GetFriendInfoList(out);
  } else if (auto core = IYubCore_Get()) {
    core->ForeachDataItem(kDocumentDataSet, [&out](const base::core::Property& record) {
      if (record.get_int32(kFriendTagFlag) == kFriendFlagNormal)
        out.push_back(record);
    });
  }
  SyncFriendData();
}

void FriendService::GetFriendListByKeyword(const std::string& keyword, int32_t query_type,
                                           std::list<base::core::Property>& out) {
  out.clear();
  Store()->GetFriendInfoListByKeyword(keyword, query_type, out);
}

uint64_t FriendService::StoredListTimetag() {
  uint64_t timetag = 0;
  (void)Store()->QueryFriendListSyncTimetag(kFriendListTimetag, timetag);
  return timetag;
}

void FriendService::SyncFriendData() { Invoke_GetFriendList(StoredListTimetag(), nullptr, nullptr); }

void FriendService::FetchChangesThen(const std::function<void()>& then) {
  // The reply handler applies the fetched records before it calls this.
  Invoke_GetFriendList(StoredListTimetag(), ToWeakCallback([then](base::core::IAsynCallbackParam*) { then(); }),
                       nullptr);
}

void FriendService::SaveFriendData(const base::core::Property& record) {
  if (use_db_) {
    Helper()->SaveFriendData(record, nullptr);
  } else if (auto core = IYubCore_Get()) {
    core->SetDataItem(kDocumentDataSet, record.get_string(kFriendTagAccid), record, true);
  }
}

void FriendService::DelFriendData(const std::string& accid) {
  if (use_db_) {
    Helper()->DelFriendData(accid, nullptr);
  } else if (auto core = IYubCore_Get()) {
    core->DeleteDataItem(kDocumentDataSet, accid, true);
  }
}

void FriendService::UpdateFriendData(const std::list<base::core::Property>& records) {
  if (!use_db_) {
    for (const base::core::Property& record : records) {
      if (record.get_int32(kFriendTagFlag) != 0)
        SaveFriendData(record);
      else
        DelFriendData(record.get_string(kFriendTagAccid));
    }
    return;
  }
  std::list<std::string> gone;
  std::list<base::core::Property> kept;
  for (const base::core::Property& record : records) {
    if (record.get_int32(kFriendTagFlag) != 0)
      kept.push_back(record);
    else
      gone.push_back(record.get_string(kFriendTagAccid));
  }
  // Both batches post even when empty (they then do nothing): deletions first.
  Helper()->DelFriendsData(gone, nullptr);
  Helper()->SaveFriendsData(kept, nullptr);
}

}  // namespace service
}  // namespace yub
