#ifndef YUB_SERVICE_SERVICE_FRIEND_FRIEND_PROTOCOL_H_
#define YUB_SERVICE_SERVICE_FRIEND_FRIEND_PROTOCOL_H_

// Commands, wire bodies and result objects of the friend service (12).

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <utility>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

enum FriendCommand : uint8_t {
  kFriendCidAdd = 1,
  kFriendCidDelete = 2,
  kFriendCidUpdate = 3,
  kFriendCidGetList = 4,
  kFriendCidSyncList = 5,       // push: the friends changed since a timetag
  kFriendCidSyncUserInfo = 6,   // push: the friends' name cards since a timetag
  kFriendCidSyncAdd = 101,      // push
  kFriendCidSyncDelete = 102,   // push
  kFriendCidSyncUpdate = 103,   // push
};

// How an add request asks for the friendship; the host's verify types have
// the same numbers. Direct and agree make both sides friends as soon as the
// server accepts; the others change nothing locally.
enum FriendVerifyType : int32_t {
  kFriendVerifyDirect = 1,
  kFriendVerifyRequest = 2,
  kFriendVerifyAgree = 3,
  kFriendVerifyReject = 4,
};

// The first argument of the host's friend-change callback. There is no 4.
enum FriendDataChangeType : int32_t {
  kFriendChangeAdd = 1,
  kFriendChangeDelete = 2,
  kFriendChangeUpdate = 3,
  kFriendChangeListSync = 5,
};

inline bool VerifyTypeMakesFriends(int32_t verify_type) {
  return verify_type == kFriendVerifyDirect || verify_type == kFriendVerifyAgree;
}

// A notification or reply handler of the service's callers.
using FriendOperationCallback = std::function<void(base::core::IAsynCallbackParam*)>;
// The host's per-call functions, carried through the service untouched:
// (result code, extension text) and (result code, result JSON, extension text).
using FriendResultCallback = std::function<void(int32_t, const std::string&)>;
using FriendListResultCallback = std::function<void(int32_t, const std::string&, const std::string&)>;

// ---- requests: marshalled only ----

struct AddFriendRequest : public nbase::Marshallable {
  AddFriendRequest() = default;
  AddFriendRequest(std::string accid_in, int32_t verify_type_in, std::string postscript_in,
                   FriendResultCallback callback_in)
      : accid(std::move(accid_in)),
        verify_type(verify_type_in),
        postscript(std::move(postscript_in)),
        callback(std::move(callback_in)) {}
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  std::string accid;
  int32_t verify_type = 0;  // one byte on the wire
  std::string postscript;
  FriendResultCallback callback;
};

struct DelFriendRequest : public nbase::Marshallable {
  DelFriendRequest() = default;
  DelFriendRequest(std::string accid_in, base::core::Property options_in, FriendResultCallback callback_in)
      : accid(std::move(accid_in)), options(std::move(options_in)), callback(std::move(callback_in)) {}
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  std::string accid;
  base::core::Property options;  // tag 1: "1" or "0", whether the alias goes too
  FriendResultCallback callback;
};

struct UpdateFriendRequest : public nbase::Marshallable {
  UpdateFriendRequest() = default;
  UpdateFriendRequest(base::core::Property record_in, FriendResultCallback callback_in)
      : record(std::move(record_in)), callback(std::move(callback_in)) {}
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  base::core::Property record;
  FriendResultCallback callback;
};

struct GetFriendListRequest : public nbase::Marshallable {
  GetFriendListRequest() = default;
  GetFriendListRequest(uint64_t timetag_in, FriendListResultCallback callback_in)
      : timetag(timetag_in), callback(std::move(callback_in)) {}
  void marshal(nbase::Pack& pack) const override;
  void unmarshal(const nbase::Unpack&) override {}
  uint64_t timetag = 0;
  FriendListResultCallback callback;
};

// ---- responses and pushes: unmarshalled only ----

struct GetFriendListResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> friends;
};

struct SyncAddFriendResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string accid;
  int32_t verify_type = 0;
  std::string message;
};

struct SyncDelFriendResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  std::string accid;
};

struct SyncUpdateFriendResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  base::core::Property record;
};

// The friend-list push. A record carrying the server's extension (tag 13)
// has it moved into the local extension (tag 10010) as {"server_ex": text}.
struct SyncFriendListResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> friends;
  uint64_t timetag = 0;
};

struct SyncFriendUserInfoResponse : public nbase::Marshallable {
  void marshal(nbase::Pack&) const override {}
  void unmarshal(const nbase::Unpack& unpack) override;
  std::list<base::core::Property> cards;
  uint64_t timetag = 0;
};

// Tag 13 of a pushed friend record → tag 10010 as the JSON object text
// {"server_ex": value}, written by the JSON writer so that any text the server
// sends stays one well-formed string member.
void MoveServerExtension(base::core::Property& record);

// ---- result objects: built on the handler's stack, valid during the call ----

class SyncAddFriendParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::string accid;
  std::string message;
  int32_t verify_type = 0;
};

class SyncDelFriendParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::string accid;
};

class SyncUpdateFriendParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  base::core::Property record;
};

class GetFriendListParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::list<base::core::Property> friends;
  std::list<base::core::Property> others;  // left empty by the friend service
  uint64_t timetag = 0;
  FriendListResultCallback callback;
};

class FriendOptParam : public base::core::IAsynCallbackParam {
 public:
  int32_t code = 0;
  std::string accid;
  int32_t verify_type = 0;
  int32_t change_type = 0;  // FriendDataChangeType
  FriendResultCallback callback;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_FRIEND_FRIEND_PROTOCOL_H_
