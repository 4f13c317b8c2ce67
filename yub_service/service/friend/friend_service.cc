/*
 * Sends the friend commands to the server and applies their answers, the server's pushes and
 * friend system messages to the local friend list. That list lives in friend.db or in the
 * account's document, and use_db_, set on load, decides where saves and deletions go. A command's
 * answer comes back through OnWaitablePacket to its On...Answer method, while a push goes through
 * OnPacket to its own handler. Both change the local list before they tell the waiting reply or
 * the registered callback slot. A successful add first fetches the list's other changes, so its
 * record is saved last.
 */
#include "yub_service/service/friend/friend_service.h"

#include <json/value.h>

#include <memory>
#include <utility>

#include "core/core/answered_once.h"
#include "core/core/host_named_ids.h"
#include "core/core/result_code.h"
#include "core/core/service_id.h"
#include "extension/json/json_reader.h"
#include "extension/log/log.h"
#include "yub_service/service/friend/friend_db.h"
#include "yub_service/service/friend/friend_db_helper.h"
#include "yub_service/service/user/uinfo_db_helper.h"
#include "yub_service/service/user/user_info_db.h"
#include "yub_service/service/user/user_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {

namespace {

// Reads go straight to FriendDB on the caller's thread, while writes go through the helper, so a
// read may not yet see a write that was only just posted.
FriendDB* Store() { return FriendDB::GetInstance(); }
FriendDBHelper* Helper() { return FriendDBHelper::GetInstance(); }

// Empty when the core is out of reach, so a record built then has an empty owner.
std::string CurrentUid() {
  auto core = IYubCore_Get();
  return core ? core->GetUid() : std::string();
}

// The param belongs to the caller and may be gone once the call returns, so a callback that needs
// it later has to copy it.
void RunIfSet(const FriendOperationCallback& callback, base::core::IAsynCallbackParam* param) {
  if (callback)
    callback(param);
}

// The attachment of a friend system message; false when it is not an object.
bool ParseAttachment(const std::string& text, Json::Value& out) {
  // Valid JSON is not enough: looking up a member by name in an array or a plain value is an error
  // in JsonCpp, so only an object gets through to AttachmentVerifyType.
  return base::extension::ParseJson(text, out) && out.isObject();
}

// "vt" of the attachment; anything that is not a non-negative number is 0.
int32_t AttachmentVerifyType(const Json::Value& attachment) {
  // On a const value the lookup adds nothing: a missing "vt" gives a null value, which fails the
  // test below and ends as 0. A quoted number such as "2" is a string and ends as 0 too.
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
  // When the verify type does not make friends at once, both flag tags are left out of the record
  // instead of being written as 0.
  if (VerifyTypeMakesFriends(verify_type)) {
    record.put_string(kFriendTagFlag, "1");
    record.put_string(kFriendTagBeFlag, "1");
  }
  return record;
}

FriendService::FriendService() : IFriendService(base::core::SVID_YUB_FRIEND) {}
FriendService::~FriendService() = default;

bool FriendService::OnLoad() {
  // Without a core the expression below is true, so the list falls to friend.db. The choice must
  // stand before the first read or write of the list, since those branch on it.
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

// Neither close looks at use_db_: friend.db is open in document mode as well, because the timetag
// is kept there.
void FriendService::OnUnLoad() {
  Helper()->CloseDB();
  if (auto core = IYubCore_Get())
    core->CloseData(kDocumentDataSet);
}

// ---- commands ----

const Command<FriendService, AddFriendRequest> FriendService::kAddFriend{
    base::core::SVID_YUB_FRIEND, kFriendCidAdd, &FriendService::OnAddFriendAnswer};
const Command<FriendService, DelFriendRequest> FriendService::kDelFriend{
    base::core::SVID_YUB_FRIEND, kFriendCidDelete, &FriendService::OnDelFriendAnswer};
const Command<FriendService, UpdateFriendRequest> FriendService::kUpdateFriend{
    base::core::SVID_YUB_FRIEND, kFriendCidUpdate, &FriendService::OnUpdateFriendAnswer};
// The one command here with a response type of its own. The handlers of the other three need just
// the result code and the request, which comes back with the answer.
const Command<FriendService, GetFriendListRequest, GetFriendListResponse> FriendService::kGetFriendList{
    base::core::SVID_YUB_FRIEND, kFriendCidGetList, &FriendService::OnGetFriendListAnswer};

// The two callbacks play different parts: reply is run by the answer handler, while callback only
// travels inside the request and is handed to reply as param.callback. This class never runs
// callback itself, and the other Invoke_ methods work the same way.
void FriendService::Invoke_AddFriend(const std::string& accid, int32_t verify_type, const std::string& postscript,
                                     const FriendOperationCallback& reply, const FriendResultCallback& callback) {
  SendCommand(FROM_HERE, this, kAddFriend, AddFriendRequest(accid, verify_type, postscript, callback), reply);
}

void FriendService::Invoke_DelFriend(const std::string& accid, const base::core::Property& options,
                                     const FriendOperationCallback& reply, const FriendResultCallback& callback) {
  SendCommand(FROM_HERE, this, kDelFriend, DelFriendRequest(accid, options, callback), reply);
}

void FriendService::Invoke_UpdateFriend(const base::core::Property& record, const FriendOperationCallback& reply,
                                        const FriendResultCallback& callback) {
  SendCommand(FROM_HERE, this, kUpdateFriend, UpdateFriendRequest(record, callback), reply);
}

void FriendService::Invoke_GetFriendList(uint64_t timetag, const FriendOperationCallback& reply,
                                         const FriendListResultCallback& callback) {
  SendCommand(FROM_HERE, this, kGetFriendList, GetFriendListRequest(timetag, callback), reply);
}

// ---- answers ----

bool FriendService::OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                                     const base::core::CoreCallback& callback) {
  // An error is logged but still delivered, because the answer handlers must pass the failed code
  // on to whoever waits for the reply.
  if (frame.res != base::core::ResultOk)
    YLOG_WAR("Friend Service OnWaitablePacket command id {0} res error: {1}") << static_cast<int>(frame.cid)
                                                                             << frame.res;
  return DeliverAnswer(frame, body, callback);
}

void FriendService::OnAddFriendAnswer(CommandAnswer<AddFriendRequest>& answer) {
  const AddFriendRequest& request = answer.request;
  FriendOptParam param;
  param.code = answer.code;
  param.accid = request.accid;
  param.verify_type = request.verify_type;
  param.change_type = kFriendChangeAdd;
  param.callback = request.callback;
  // A failed add changes nothing locally, so it is reported at once without fetching the list's
  // changes.
  if (answer.code != base::core::ResultOk) {
    RunIfSet(answer.reply_callback, &param);
    return;
  }
  // The lambda runs after this method has returned, when the answer and its request may be gone,
  // so it holds its own copies of the reply and the param. It is mutable because the reply takes a
  // pointer to a param it may change.
  const FriendOperationCallback reply = answer.reply_callback;
  AddFriendAfterChanges(request.accid, request.verify_type, [param, reply]() mutable { RunIfSet(reply, &param); });
}

void FriendService::OnDelFriendAnswer(CommandAnswer<DelFriendRequest>& answer) {
  FriendOptParam param;
  param.code = answer.code;
  param.accid = answer.request.accid;
  param.change_type = kFriendChangeDelete;
  param.callback = answer.request.callback;
  // The deletion is issued before the reply runs. With friend.db it is only posted to the friend
  // thread, so the reply can still find the row there.
  if (answer.code == base::core::ResultOk)
    DelFriendData(answer.request.accid);
  RunIfSet(answer.reply_callback, &param);
}

void FriendService::OnUpdateFriendAnswer(CommandAnswer<UpdateFriendRequest>& answer) {
  FriendOptParam param;
  param.code = answer.code;
  // The answer is matched to a friend by the account tag of the record that was sent; the param
  // carries that account but not the changed fields.
  param.accid = answer.request.record.get_string(kFriendTagAccid);
  param.change_type = kFriendChangeUpdate;
  param.callback = answer.request.callback;
  if (answer.code == base::core::ResultOk)
    SaveFriendData(answer.request.record);
  RunIfSet(answer.reply_callback, &param);
}

void FriendService::OnGetFriendListAnswer(CommandAnswer<GetFriendListRequest, GetFriendListResponse>& answer) {
  GetFriendListParam param;
  param.code = answer.code;
  param.callback = answer.request.callback;
  if (answer.code == base::core::ResultOk) {
    // The records are moved into the param first, so the update below has to read them from there
    // and no longer from the reply.
    param.friends = std::move(answer.reply.friends);
    UpdateFriendData(param.friends);
  }
  // Either the reply or the list slot hears of the answer, never both. A fetch sent without a
  // reply, as by SyncFriendData, therefore shows up as a list sync, on failure with an empty list.
  if (answer.reply_callback)
    answer.reply_callback(&param);
  else
    list_cb_.Run(&param);
}

// ---- pushes ----

int FriendService::OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  // As with answers, a failed push is still dispatched, so that its handler can raise the code.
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
      // Tells the caller that no handler took the packet. A known command returns the frame's own
      // code instead, even when its handler dropped the content.
      return base::core::kOnPacketCommandNotSupport;
  }
  return frame.res;
}

void FriendService::OnPacket_SyncAddFriend(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  SyncAddFriendParam param;
  param.code = frame.res;
  // The body is read only on success; a failure reaches the callback with nothing but its code.
  if (frame.res != base::core::ResultOk) {
    add_cb_.Run(&param);
    return;
  }
  SyncAddFriendResponse response;
  response.unmarshal(body);
  // A refused account is dropped whole: nothing is fetched or stored, and no callback runs.
  if (!base::core::HostCanName(response.accid, "a friend's addition"))
    return;
  param.accid = response.accid;
  param.verify_type = response.verify_type;
  param.message = response.message;
  // Capturing this is allowed here because FetchChangesThen wraps the continuation in a weak
  // callback, which does nothing once the service is gone.
  AddFriendAfterChanges(response.accid, response.verify_type, [this, param]() mutable { add_cb_.Run(&param); });
}

void FriendService::AddFriendAfterChanges(const std::string& accid, int32_t verify_type,
                                          const std::function<void()>& then) {
  // The new friend is stored after the changes the add brought about on the
  // server, so a fetched record never overwrites it; whoever waits for the
  // add hears of it only then.
  const base::core::Property record = NewFriendRecord(CurrentUid(), accid, verify_type);
  // The record was built before the fetch, so its owner is the account current when the add
  // arrived, not when the fetch ends. The save comes before then, so the listener is told after
  // the write was issued.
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
    // Never stored, so nothing to delete either.
    if (!base::core::HostCanName(accid, "a friend's deletion"))
      return;
  }
  // On a failed push accid is still empty; the code passed along keeps it from being used as a key
  // for a deletion.
  RaiseFriendDeleted(frame.res, accid);
}

// Shared by the delete push and the delete system message, so both change the list and notify in
// the same way.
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
    if (!base::core::RecordHostCanName(response.record, {kFriendTagAccid}, "a friend's update"))
      return;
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
    // Posted after the records on purpose. If the timetag were stored first and the process
    // stopped in between, the next fetch would ask only for later changes and the lost records
    // would not come again. The answer to a fetch does not touch the stored timetag.
    Helper()->SaveFriendListSyncTimetag(kFriendListTimetag, param.timetag, nullptr);
  }
  // Listeners get the records as the server sent them, including those with flag 0 that were just
  // deleted locally.
  list_cb_.Run(&param);
}

void FriendService::OnPacket_SyncFriendsInfo(base::core::LinkFrame& frame, const nbase::Unpack& body) {
  std::list<base::core::Property> cards;
  if (frame.res == base::core::ResultOk) {
    SyncFriendUserInfoResponse response;
    response.unmarshal(body);
    cards = std::move(response.cards);
    UInfoDBHelper* uinfo = UInfoDBHelper::GetInstance();
    // The cards go to the user info store, not to the friend list, and must be saved before the
    // call at the end moves them away.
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
  // Moves the cards one by one into the param's own container, which avoids copying each property.
  param.cards.assign(std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
  info_cb_.Run(&param);
}

// ---- friend system messages ----

void FriendService::InvokeFriendChangeCallback(int32_t change_type, const base::core::Property& sysmsg) {
  const std::string accid = sysmsg.get_string(3);
  // A deletion needs only the account, so it is handled before the attachment is parsed; a broken
  // attachment cannot hold it up.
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
  // Unlike the add push, this saves at once and fetches no changes first, so the callback runs
  // before this method returns.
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
  // The check keeps out untouched for an account that is not in the data set.
  if (core && core->HasDataItem(kDocumentDataSet, accid))
    core->GetDataItem(kDocumentDataSet, accid, out);
}

void FriendService::GetFriendList(std::list<base::core::Property>& out) {
  out.clear();
  if (use_db_) {
    Store()->GetFriendInfoList(out);
  } else if (auto core = IYubCore_Get()) {
    core->ForeachDataItem(kDocumentDataSet, [&out](const base::core::Property& record) {
      // Stricter than UpdateFriendData, which stores a record with any flag other than 0: here the
      // flag must equal kFriendFlagNormal.
      if (record.get_int32(kFriendTagFlag) == kFriendFlagNormal)
        out.push_back(record);
    });
  }
  // Sent after the read, so the caller gets the list as stored now and newer changes arrive later
  // through the list slot. Each call costs a request to the server.
  SyncFriendData();
}

void FriendService::GetFriendListByKeyword(const std::string& keyword, int32_t query_type,
                                           std::list<base::core::Property>& out) {
  out.clear();
  Store()->GetFriendInfoListByKeyword(keyword, query_type, out);
}

uint64_t FriendService::StoredListTimetag() {
  // The result of the query is ignored, so 0 is what gets sent if the query fails and leaves the
  // value alone.
  uint64_t timetag = 0;
  (void)Store()->QueryFriendListSyncTimetag(kFriendListTimetag, timetag);
  return timetag;
}

void FriendService::SyncFriendData() { Invoke_GetFriendList(StoredListTimetag(), nullptr, nullptr); }

void FriendService::FetchChangesThen(const std::function<void()>& then) {
  // The reply handler applies the fetched records before it calls this. A
  // fetch that is never sent (the clean-up took the core out of reach first)
  // goes on without the changes when its request is let go, on this (the
  // core) thread: whoever waits behind it is answered all the same. Nothing
  // goes on once this service is gone.
  using Then = std::function<void()>;
  Then once = base::core::AnsweredOnce<Then>(ToWeakCallback(then), [](const Then& go_on) { go_on(); });
  // Passing a reply also keeps this fetch from the list slot, since OnGetFriendListAnswer then
  // calls only the reply. The result code is not looked at, so a failed fetch goes on as well.
  Invoke_GetFriendList(StoredListTimetag(), ToWeakCallback([once](base::core::IAsynCallbackParam*) { once(); }),
                       nullptr);
}

void FriendService::SaveFriendData(const base::core::Property& record) {
  if (use_db_) {
    Helper()->SaveFriendData(record, nullptr);
  } else if (auto core = IYubCore_Get()) {
    // The account tag is the key in the data set, so the record must carry it, even for an update
    // of a single field.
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
  // The document is changed record by record in the order received, so for an account listed twice
  // the last record decides.
  if (!use_db_) {
    for (const base::core::Property& record : records) {
      if (record.get_int32(kFriendTagFlag) != 0)
        SaveFriendData(record);
      else
        DelFriendData(record.get_string(kFriendTagAccid));
    }
    return;
  }
  // Splits the records by flag: with a=1, b=0 and c=1, kept holds a and c, and gone holds b.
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
  // Runs after the deletions on the friend thread, so an account found in both batches ends up
  // stored.
  Helper()->SaveFriendsData(kept, nullptr);
}

}  // namespace service
}  // namespace yub
