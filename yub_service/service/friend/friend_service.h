#ifndef YUB_SERVICE_SERVICE_FRIEND_FRIEND_SERVICE_H_
#define YUB_SERVICE_SERVICE_FRIEND_FRIEND_SERVICE_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "core/core/service.h"
#include "core/core/service_id.h"
#include "core/core/yub_core.h"
#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/service/friend/friend_protocol.h"
#include "yub_service/store_owning_service.h"

namespace yub {
namespace service {

class IFriendService : public base::core::IService {
 public:
  static constexpr unsigned short kServiceId = base::core::SVID_YUB_FRIEND;
  explicit IFriendService(unsigned short id) : base::core::IService(id) {}

  // True when the friend list lives in friend.db, false when it lives in the
  // per-user document's data set "ulist" (accounts that already had one).
  virtual bool IsUseDB() = 0;

  virtual void Invoke_AddFriend(const std::string& accid, int32_t verify_type, const std::string& postscript,
                                const FriendOperationCallback& reply, const FriendResultCallback& callback) = 0;
  virtual void Invoke_DelFriend(const std::string& accid, const base::core::Property& options,
                                const FriendOperationCallback& reply, const FriendResultCallback& callback) = 0;
  virtual void Invoke_UpdateFriend(const base::core::Property& record, const FriendOperationCallback& reply,
                                   const FriendResultCallback& callback) = 0;
  virtual void Invoke_GetFriendList(uint64_t timetag, const FriendOperationCallback& reply,
                                    const FriendListResultCallback& callback) = 0;

  virtual void RegisterSyncDelFriendCallback(const FriendOperationCallback& callback) = 0;
  virtual void RegisterSyncAddFriendCallback(const FriendOperationCallback& callback) = 0;
  virtual void RegisterSyncUpdateFriendCallback(const FriendOperationCallback& callback) = 0;
  virtual void RegisterSyncFriendListCallback(const FriendOperationCallback& callback) = 0;
  virtual void RegisterSyncFriendInfoCallback(const FriendOperationCallback& callback) = 0;

  // A friend system message (type 5: added, type 6: deleted) handed over by
  // the talk service: tag 3 the other account, tag 5 the attachment JSON.
  virtual void InvokeFriendChangeCallback(int32_t change_type, const base::core::Property& sysmsg) = 0;

  virtual int32_t GetFriendFlagType(const std::string& accid) = 0;
  // `out` is left as it is when the account is not stored.
  virtual void GetFriendListInfo(const std::string& accid, base::core::Property& out) = 0;
  // The stored friends whose flag is 1; then asks the server for the changes
  // since the stored friend-list timetag (their answer comes as a list sync).
  virtual void GetFriendList(std::list<base::core::Property>& out) = 0;
  virtual void GetFriendListByKeyword(const std::string& keyword, int32_t query_type,
                                      std::list<base::core::Property>& out) = 0;
};

// Service 12 of core 0: the friend commands, the friend pushes and the local
// friend list. Invoke_ methods and the Register/Get methods may be called from
// any thread; answers, pushes and every callback run on the core thread. Store writes run on the friend thread (107) in posting order.
class FriendService : public IFriendService, public StoreOwningService, public nbase::SupportWeakCallback {
 public:
  static constexpr char kDocumentDataSet[] = "ulist";

  static const Command<FriendService, AddFriendRequest> kAddFriend;
  static const Command<FriendService, DelFriendRequest> kDelFriend;
  static const Command<FriendService, UpdateFriendRequest> kUpdateFriend;
  static const Command<FriendService, GetFriendListRequest, GetFriendListResponse> kGetFriendList;

  FriendService();
  ~FriendService() override;

  void Release() override { delete this; }
  bool OnLoad() override;
  void OnUnLoad() override;
  bool OpenStore() override;
  int64_t StoreThread() const override;
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  bool IsUseDB() override { return use_db_; }

  void Invoke_AddFriend(const std::string& accid, int32_t verify_type, const std::string& postscript,
                        const FriendOperationCallback& reply, const FriendResultCallback& callback) override;
  void Invoke_DelFriend(const std::string& accid, const base::core::Property& options,
                        const FriendOperationCallback& reply, const FriendResultCallback& callback) override;
  void Invoke_UpdateFriend(const base::core::Property& record, const FriendOperationCallback& reply,
                           const FriendResultCallback& callback) override;
  void Invoke_GetFriendList(uint64_t timetag, const FriendOperationCallback& reply,
                            const FriendListResultCallback& callback) override;

  void RegisterSyncDelFriendCallback(const FriendOperationCallback& callback) override { del_cb_.Set(callback); }
  void RegisterSyncAddFriendCallback(const FriendOperationCallback& callback) override { add_cb_.Set(callback); }
  void RegisterSyncUpdateFriendCallback(const FriendOperationCallback& callback) override {
    update_cb_.Set(callback);
  }
  void RegisterSyncFriendListCallback(const FriendOperationCallback& callback) override { list_cb_.Set(callback); }
  void RegisterSyncFriendInfoCallback(const FriendOperationCallback& callback) override { info_cb_.Set(callback); }

  void InvokeFriendChangeCallback(int32_t change_type, const base::core::Property& sysmsg) override;

  int32_t GetFriendFlagType(const std::string& accid) override;
  void GetFriendListInfo(const std::string& accid, base::core::Property& out) override;
  void GetFriendList(std::list<base::core::Property>& out) override;
  void GetFriendListByKeyword(const std::string& keyword, int32_t query_type,
                              std::list<base::core::Property>& out) override;

 private:
  void OnAddFriendAnswer(CommandAnswer<AddFriendRequest>& answer);
  void OnDelFriendAnswer(CommandAnswer<DelFriendRequest>& answer);
  void OnUpdateFriendAnswer(CommandAnswer<UpdateFriendRequest>& answer);
  void OnGetFriendListAnswer(CommandAnswer<GetFriendListRequest, GetFriendListResponse>& answer);

  void OnPacket_SyncAddFriend(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_SyncDelFriend(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_SyncUpdateFriend(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_SyncFriendsList(base::core::LinkFrame& frame, const nbase::Unpack& body);
  void OnPacket_SyncFriendsInfo(base::core::LinkFrame& frame, const nbase::Unpack& body);
  // The friend-card notification with the pushed cards (none unless 200).
  void RaiseFriendInfo(int32_t code, std::list<base::core::Property> cards);
  // The friend-deleted notification; the friend leaves the list on 200.
  void RaiseFriendDeleted(int32_t code, const std::string& accid);
  // Stores a friend the server added once the list's changes are fetched,
  // then runs `then` on the core thread.
  void AddFriendAfterChanges(const std::string& accid, int32_t verify_type, const std::function<void()>& then);

  // Asks the server for the friend-list changes since the stored timetag;
  // `then` runs (on the core thread) once that answer has been applied,
  // whatever its result.
  void FetchChangesThen(const std::function<void()>& then);
  void SyncFriendData();
  uint64_t StoredListTimetag();

  void SaveFriendData(const base::core::Property& record);
  void DelFriendData(const std::string& accid);
  // Saves the records whose flag is set and deletes the others.
  void UpdateFriendData(const std::list<base::core::Property>& records);

  CallbackSlot<base::core::IAsynCallbackParam*> del_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> add_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> update_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> list_cb_;
  CallbackSlot<base::core::IAsynCallbackParam*> info_cb_;
  bool use_db_ = true;
};

// A new friend's record: owner, account, and both flags when the verify type
// makes the friendship at once.
base::core::Property NewFriendRecord(const std::string& owner, const std::string& accid, int32_t verify_type);

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_FRIEND_FRIEND_SERVICE_H_
