// The host's way to its friends: the three changes that need the server, the
// local queries, and every friend change turned into JSON for the host's
// friend-change callback. Change requests run on the caller's thread (they
// only post); replies and notifications run on the core thread (2); local
// queries run on the friend thread (107) while the friend service keeps
// friend.db, else on the core thread.
#ifndef YUB_LIB_FRIEND_FRIEND_MANAGER_H_
#define YUB_LIB_FRIEND_FRIEND_MANAGER_H_

#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/friend/friend_protocol.h"

namespace yub {

namespace service {
class IFriendService;
}

class FriendManager : public nbase::SupportWeakCallback, public nbase::Singleton<FriendManager, true> {
 public:
  // (result code, extension text)
  using OperationCallback = service::FriendResultCallback;
  // (result code, result JSON, extension text)
  using ListCallback = service::FriendListResultCallback;
  // (account, profile JSON, extension text)
  using ProfileCallback = std::function<void(const std::string&, const std::string&, const std::string&)>;
  // (change type, change JSON); the C layer adds the empty extension text.
  using ChangeCallback = std::function<void(int32_t, const std::string&)>;

  FriendManager() = default;
  ~FriendManager() override = default;

  // The host's friend-change callback; an empty function switches it off.
  void RegisterFriendChangeCallback(ChangeCallback callback) { change_cb_.Set(std::move(callback)); }

  void InvokeAddFriend(const std::string& accid, int32_t verify_type, const std::string& postscript,
                       const OperationCallback& callback);
  void InvokeDelFriend(const std::string& accid, const std::string& options_json, const OperationCallback& callback);
  void InvokeUpdateFriend(const std::string& profile_json, const OperationCallback& callback);
  void InvokeGetFriendList(uint64_t timetag, const ListCallback& callback);
  void InvokeQueryFriendInfo(const std::string& accid, const ProfileCallback& callback);
  void InvokeQueryFriendList(const ListCallback& callback);
  void InvokeQueryFriendListByKeyword(const std::string& keyword, const ListCallback& callback);
  // Both sides friends (flag and beflag 1); false without a friend service.
  bool QueryFriendshipBlock(const std::string& accid);

  // A notification of the friend service, as the host's change JSON.
  void InvokeFriendChangeCallback(service::FriendDataChangeType type, base::core::IAsynCallbackParam* param);
  void RunFriendDataChangeCallback(service::FriendDataChangeType type, const std::string& json);

  // Reply handlers (core thread).
  void CallbackOptFriend(base::core::IAsynCallbackParam* param);
  void CallbackGetFriendList(base::core::IAsynCallbackParam* param);

 private:
  // Posts `task` where the service keeps its friends.
  void PostQuery(const std::function<void()>& task);
  void DoQueryFriendInfo(const std::string& accid, const ProfileCallback& callback);
  void DoQueryFriendList(const ListCallback& callback);
  void DoQueryFriendListByKeyword(const std::string& keyword, const ListCallback& callback);
  void CallbackOptFriendDataUpdate(const std::string& accid, service::FriendDataChangeType type);

  CallbackSlot<int32_t, const std::string&> change_cb_;
};

// The forwarders registered on the friend service after login.
void SyncAddFriendCallback(base::core::IAsynCallbackParam* param);
void SyncDelFriendCallback(base::core::IAsynCallbackParam* param);
void SyncUpdateFriendCallback(base::core::IAsynCallbackParam* param);
void SyncFriendListCallback(base::core::IAsynCallbackParam* param);

}  // namespace yub

#endif  // YUB_LIB_FRIEND_FRIEND_MANAGER_H_
