// The signalling family: the one family whose parameters and results are C
// structures. Each operation copies its parameter structure into the
// service's request record and hands it to the signalling manager, which
// answers the host itself; a NULL structure sends an empty request.
#include "yub_sdk/yub_signaling.h"

#include <string>
#include <utility>

#include "c_sdk/common/yub_api_adaptor.h"
#include "yub_lib/signaling/yub_avsignal_manager.h"

namespace {

using yub::YubAVSignalManager;
using yub::capi::HostCallbackScope;
using yub::capi::Str;
namespace svc = yub::service;

// Each exported function below calls this after its door macro has run, and no pointer to the
// manager is kept in this file. Keep that order in a new function, so that a refused call does not
// reach the manager.
YubAVSignalManager* Manager() { return YubAVSignalManager::GetInstance(); }

// The library builds the structures of its own twin header; the layouts are
// one (a test compares them), so the host reads them as its own.
template <typename Public, typename Internal>
Public* AsPublic(Internal* internal) {
  // Nothing is converted or copied: the host gets a pointer into the library's own structure, and
  // a null pointer stays null. A field added to one of the two headers must therefore be added to
  // the other at the same place and with the same type, or the host reads the wrong bytes.
  return reinterpret_cast<Public*>(internal);
}

// These callbacks reach the host without the shared adaptor, so each marks
// that host code runs on this thread, as the adaptor does: a clean-up called
// from inside one is then refused instead of waiting for this very thread.
YubAVSignalManager::OperationCallback Answer(yub_signaling_opt_cb_func cb, const void* user_data) {
  // A NULL host function becomes an empty callback instead of a lambda, so the lambda below can
  // call cb without testing it.
  if (!cb)
    return nullptr;
  // Both values are captured by copy because the lambda can run after the exported function has
  // returned. user_data is carried along as a bare pointer, so whatever it points to must stay
  // alive until the answer has been delivered.
  return [cb, user_data](int32_t code, void* result) {
    // The scope needs a name: a named local lives until the closing brace and so covers the call
    // of cb, while an unnamed temporary would be destroyed at the end of its own statement, before
    // the host code runs.
    HostCallbackScope host_runs;
    // The result goes out as an untyped pointer, without AsPublic. The host has to cast it to the
    // structure that belongs to the operation it started.
    cb(code, result, user_data);
  };
}

// Serves the two registrations that deliver one notification at a time, online and multi-client
// sync. The offline, channel and member registrations have other signatures and build their own
// lambdas in the same pattern.
YubAVSignalManager::NotifyCallback Notice(yub_signaling_notify_cb_func cb, const void* user_data) {
  if (!cb)
    return nullptr;
  // The qualified yub:: name is the library's structure, while the unqualified name in the cast
  // below is the one from the public C header. Mixing them up would not match the manager's
  // callback type.
  return [cb, user_data](const yub::YUBSignalingNotifyInfo* info) {
    HostCallbackScope host_runs;
    cb(AsPublic<const YUBSignalingNotifyInfo>(info), user_data);
  };
}

svc::ASPushInfo GetPushInfoByC(const YUBSignalingPushInfo& push) {
  svc::ASPushInfo info;
  // The flag is copied in both cases, the texts and the badge setting just when it is set. With
  // need_push false and a title of "Hi", the record says no push and its title keeps the default
  // value.
  info.need_push = push.need_push;
  if (push.need_push) {
    info.push_title = Str(push.push_title);
    info.push_content = Str(push.push_content);
    info.push_payload = Str(push.push_payload);
    info.need_badge = push.need_badge;
  }
  return info;
}

// Takes single fields because the call, invite, cancel and accept parameters are separate
// structures that share these fields. The arguments include four texts in a row, so a swapped pair
// would still compile.
svc::AVSignalCancelInvite InvitationRecord(const char* channel_id, const char* account_id, const char* request_id,
                                           const char* custom_info, bool offline_enabled) {
  svc::AVSignalCancelInvite record;
  record.channel_id = Str(channel_id);
  record.to_account_id = Str(account_id);
  record.request_id = Str(request_id);
  record.custom_info = Str(custom_info);
  record.offline_enabled = offline_enabled;
  return record;
}

// Serves cancel and reject: yub_signaling_reject passes its own parameter pointer here, so the two
// public parameter types must stay compatible, and the returned record must stay assignable to the
// reject record.
svc::AVSignalCancelInvite InvitationRecord(const YUBSignalingCancelInviteParam* param) {
  // The NULL case is settled here, which is why cancel and reject can read the returned record
  // without a test of their own.
  if (!param)
    return svc::AVSignalCancelInvite();
  return InvitationRecord(param->channel_id, param->account_id, param->request_id, param->custom_info,
                          param->offline_enabled);
}

svc::AVSignalJoinRoom JoinRecord(const char* channel_id, const char* custom_info, uint64_t uid, bool offline) {
  svc::AVSignalJoinRoom join;
  join.channel_id = Str(channel_id);
  join.custom_info = Str(custom_info);
  // The service field is signed, so the bits are kept but large values change their meaning: 5
  // stays 5, while 18446744073709551615 becomes -1. Code that reads the id back must cast it to
  // unsigned again.
  join.uid = static_cast<int64_t>(uid);
  join.offline_enabled = offline;
  return join;
}

}  // namespace

extern "C" {

void yub_signaling_reg_online_notify_cb(yub_signaling_notify_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]signaling reg online notify cb");
  // With a NULL cb the manager is still called and receives an empty callback; the registration is
  // not skipped.
  Manager()->RegOnlineNotifyCb(Notice(cb, user_data));
}

void yub_signaling_reg_mutil_client_sync_notify_cb(yub_signaling_notify_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]signaling reg mutil client notify cb");
  Manager()->RegClientSyncNotifyCb(Notice(cb, user_data));
}

void yub_signaling_reg_offline_notify_cb(yub_signaling_notify_list_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]signaling reg offline notify cb");
  YubAVSignalManager::NotifyListCallback callback;
  if (cb)
    callback = [cb, user_data](const yub::YUBSignalingNotifyInfo** infos, int count) {
      HostCallbackScope host_runs;
      // Here the public type is itself a pointer, so the cast covers a whole array of pointers at
      // once. The elements are not visited, and count passes through unchanged.
      cb(AsPublic<const YUBSignalingNotifyInfo*>(infos), count, user_data);
    };
  Manager()->RegOfflineNotifyCb(std::move(callback));
}

void yub_signaling_reg_channels_sync_cb(yub_signaling_channels_sync_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]signaling reg channels sync cb");
  YubAVSignalManager::ChannelListCallback callback;
  if (cb)
    callback = [cb, user_data](const yub::YUBSignalingChannelDetailedinfo* infos, int count) {
      HostCallbackScope host_runs;
      // Unlike the offline list, this is an array of structures rather than of pointers. The host
      // steps through it with its own sizeof, so the total size of the two structures must agree
      // as well as the offsets of their fields.
      cb(AsPublic<const YUBSignalingChannelDetailedinfo>(infos), count, user_data);
    };
  Manager()->RegRoomsListNotifyCb(std::move(callback));
}

void yub_signaling_reg_members_sync_cb(yub_signaling_members_sync_cb_func cb, const void* user_data) {
  YUB_API_DOOR_REG();
  YUB_API_LOG("[api]signaling reg members sync cb");
  YubAVSignalManager::ChannelCallback callback;
  if (cb)
    callback = [cb, user_data](const yub::YUBSignalingChannelDetailedinfo* info) {
      HostCallbackScope host_runs;
      cb(AsPublic<const YUBSignalingChannelDetailedinfo>(info), user_data);
    };
  Manager()->RegRoomInfoNotifyCb(std::move(callback));
}

void yub_signaling_create(const YUBSignalingCreateParam* param, yub_signaling_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  // The record starts with its default values and is filled just when the host gave a structure,
  // so the manager is called in either case.
  svc::AVSignalCreateRoom create;
  if (param) {
    create.channel_type = param->channel_type;
    create.channel_name = Str(param->channel_name);
    create.channel_ext = Str(param->channel_ext);
  }
  YUB_API_LOG("[api]signaling create channel");
  Manager()->CreateRoom(std::move(create), Answer(cb, user_data));
}

void yub_signaling_close(const YUBSignalingCloseParam* param, yub_signaling_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalCloseRoom close;
  if (param) {
    close.channel_id = Str(param->channel_id);
    close.custom_info = Str(param->custom_info);
    close.offline_enabled = param->offline_enabled;
  }
  YUB_API_LOG("[api]signaling.call close");
  Manager()->CloseRoom(std::move(close), Answer(cb, user_data));
}

void yub_signaling_join(const YUBSignalingJoinParam* param, yub_signaling_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalJoinRoom join;
  if (param)
    join = JoinRecord(param->channel_id, param->custom_info, param->uid, param->offline_enabled);
  // The log line has to stand before the manager call: after std::move the channel id in this
  // record can no longer be relied on.
  YUB_API_LOG("[api]signaling join channel {0}", join.channel_id);
  Manager()->JoinRoom(std::move(join), Answer(cb, user_data));
}

void yub_signaling_leave(const YUBSignalingLeaveParam* param, yub_signaling_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalLeaveRoom leave;
  if (param) {
    leave.channel_id = Str(param->channel_id);
    leave.custom_info = Str(param->custom_info);
    leave.offline_enabled = param->offline_enabled;
  }
  YUB_API_LOG("[api]signaling leave channel {0}", leave.channel_id);
  Manager()->LeaveRoom(std::move(leave), Answer(cb, user_data));
}

void yub_signaling_query_channel_info(const YUBSignalingQueryInfoParam* param, yub_signaling_opt_cb_func cb,
                                      const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalGetRoomInfo query;
  // The channel is looked up by its name here, whereas join, leave and close identify it by
  // channel id.
  if (param)
    query.channel_name = Str(param->channel_name);
  YUB_API_LOG("[api]signaling query channel {0}", query.channel_name);
  Manager()->QueryRoomInfo(std::move(query), Answer(cb, user_data));
}

void yub_signaling_call(const YUBSignalingCallParam* param, yub_signaling_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  // One parameter structure feeds three records. The type, name and extension go to the create,
  // the uid to the join, the account, request id and push settings to the invitation, while
  // custom_info and offline_enabled go to both the join and the invitation.
  svc::AVSignalCreateRoom create;
  svc::AVSignalJoinRoom join;
  svc::AVSignalInvite invite;
  if (param) {
    create.channel_type = param->channel_type;
    create.channel_name = Str(param->channel_name);
    create.channel_ext = Str(param->channel_ext);
    // The channel id of the join and the invitation comes from the create.
    join = JoinRecord(nullptr, param->custom_info, param->uid, param->offline_enabled);
    // The helper returns the base record, so the cast assigns just the base part of the
    // invitation. push_info lies outside that part and has to be set separately.
    static_cast<svc::AVSignalCancelInvite&>(invite) =
        InvitationRecord(nullptr, param->account_id, param->request_id, param->custom_info, param->offline_enabled);
    invite.push_info = GetPushInfoByC(param->push_info);
  }
  YUB_API_LOG("[api]signaling call");
  Manager()->Call(std::move(create), std::move(join), std::move(invite), Answer(cb, user_data));
}

void yub_signaling_invite(const YUBSignalingInviteParam* param, yub_signaling_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalInvite invite;
  if (param) {
    // The same base-part assignment as in yub_signaling_call, but with the host's channel id,
    // because no create request comes before this one to supply it.
    static_cast<svc::AVSignalCancelInvite&>(invite) = InvitationRecord(
        param->channel_id, param->account_id, param->request_id, param->custom_info, param->offline_enabled);
    invite.push_info = GetPushInfoByC(param->push_info);
  }
  YUB_API_LOG("[api]signaling invite {0}, to:{1}, invite id:{2}", invite.channel_id, invite.to_account_id,
              invite.request_id);
  Manager()->Invite(std::move(invite), Answer(cb, user_data));
}

void yub_signaling_cancel_invite(const YUBSignalingCancelInviteParam* param, yub_signaling_opt_cb_func cb,
                                 const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalCancelInvite cancel = InvitationRecord(param);
  YUB_API_LOG("[api]signaling cancel invite {0}, to:{1}, invite id:{2}", cancel.channel_id, cancel.to_account_id,
              cancel.request_id);
  Manager()->CancelInvite(std::move(cancel), Answer(cb, user_data));
}

void yub_signaling_reject(const YUBSignalingRejectParam* param, yub_signaling_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalReject reject = InvitationRecord(param);
  YUB_API_LOG("[api]signaling reject {0}, to:{1}, invite id:{2}", reject.channel_id, reject.to_account_id,
              reject.request_id);
  Manager()->Reject(std::move(reject), Answer(cb, user_data));
}

void yub_signaling_accept(const YUBSignalingAcceptParam* param, yub_signaling_opt_cb_func cb, const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalAccept accept;
  svc::AVSignalJoinRoom join;
  // Declared outside the test so that a NULL structure is sent as an acceptance without automatic
  // join.
  bool auto_join = false;
  if (param) {
    // The acceptance takes custom_info, while the join below takes join_custom_info. The channel
    // id and the offline flag are shared by both records.
    accept = InvitationRecord(param->channel_id, param->account_id, param->request_id, param->custom_info,
                              param->offline_enabled);
    auto_join = param->auto_join;
    // Without auto_join the manager still receives a join record, but one with default values, so
    // the flag and not the record tells whether to join.
    if (auto_join)
      join = JoinRecord(param->channel_id, param->join_custom_info, param->uid, param->offline_enabled);
  }
  YUB_API_LOG("[api]signaling accept {0}, invite id:{1}, autojoin:{2}", accept.channel_id, accept.request_id,
              auto_join);
  Manager()->Accept(std::move(accept), auto_join, std::move(join), Answer(cb, user_data));
}

void yub_signaling_control(const YUBSignalingControlParam* param, yub_signaling_opt_cb_func cb,
                           const void* user_data) {
  YUB_API_DOOR_ANSWER(cb, user_data);
  svc::AVSignalControl control;
  if (param) {
    // A control message sets neither a request id nor an offline flag, so InvitationRecord is not
    // used here.
    control.channel_id = Str(param->channel_id);
    control.to_account_id = Str(param->account_id);
    control.custom_info = Str(param->custom_info);
  }
  YUB_API_LOG("[api]signaling control {0}, to:{1}", control.channel_id, control.to_account_id);
  Manager()->Control(std::move(control), Answer(cb, user_data));
}

}  // extern "C"
