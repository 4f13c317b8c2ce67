/* Signalling functions: channels on the server that accounts create, join,
   leave and close, invitations into them (with their cancel, reject and
   accept), control messages, and the notices of all this from other clients.
   Unlike the other families, parameters and results are C structures. A
   parameter structure is read during the call only (a NULL string reads as
   ""). Every structure a callback receives, and every string it points to,
   belongs to the library and lives only for that call. Every callback runs on
   the library's core thread; each operation is answered exactly once, with
   res_code 0 and a NULL result when no signalling service can answer (before
   login, after logout). */
#ifndef YUB_SDK_YUB_SIGNALING_H_
#define YUB_SDK_YUB_SIGNALING_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Push settings of an invitation; the texts and the badge count only when
   need_push is true. */
typedef struct {
  bool need_push;
  const char *push_title;
  const char *push_content;
  const char *push_payload;
  bool need_badge;
} YUBSignalingPushInfo;

/* ---- parameters ---- */

typedef struct {
  int channel_type;
  const char *channel_name;
  const char *channel_ext;
} YUBSignalingCreateParam;

typedef struct {
  const char *channel_id;
  const char *custom_info;
  bool offline_enabled;
} YUBSignalingCloseParam;

typedef struct {
  const char *channel_id;
  const char *custom_info;
  uint64_t uid; /* this client's id inside the channel; sent when above 0 */
  bool offline_enabled;
} YUBSignalingJoinParam;

typedef struct {
  const char *channel_id;
  const char *custom_info;
  bool offline_enabled;
} YUBSignalingLeaveParam;

typedef struct {
  const char *channel_name;
} YUBSignalingQueryInfoParam;

/* Create, join and invite in one: custom_info and offline_enabled serve both
   the join and the invitation. */
typedef struct {
  int channel_type;
  const char *channel_name;
  const char *channel_ext;
  uint64_t uid;
  const char *account_id;
  const char *request_id;
  const char *custom_info;
  bool offline_enabled;
  YUBSignalingPushInfo push_info;
} YUBSignalingCallParam;

typedef struct {
  const char *channel_id;
  const char *account_id; /* the invitee */
  const char *request_id; /* the host's id of this invitation */
  const char *custom_info;
  bool offline_enabled;
  YUBSignalingPushInfo push_info;
} YUBSignalingInviteParam;

typedef struct {
  const char *channel_id;
  const char *account_id;
  const char *request_id;
  const char *custom_info;
  bool offline_enabled;
} YUBSignalingCancelInviteParam;

typedef YUBSignalingCancelInviteParam YUBSignalingRejectParam;

/* With auto_join, a successful accept goes on to join the channel with
   channel_id, join_custom_info, uid and offline_enabled. */
typedef struct {
  const char *channel_id;
  const char *account_id; /* the inviter */
  const char *request_id;
  const char *custom_info;
  bool offline_enabled;
  bool auto_join;
  uint64_t uid;
  const char *join_custom_info;
} YUBSignalingAcceptParam;

typedef struct {
  const char *channel_id;
  const char *account_id; /* the receiver; "" for every member */
  const char *custom_info;
} YUBSignalingControlParam;

/* ---- results ---- */

typedef struct {
  int channel_type;
  const char *channel_name;
  const char *channel_id;
  const char *channel_ext;
  uint64_t create_timestamp;
  uint64_t expire_timestamp;
  const char *creator_id;
  bool invalid;
} YUBSignalingChannelInfo;

typedef struct {
  const char *account_id;
  uint64_t uid;
  uint64_t create_timestamp; /* when the member joined */
  uint64_t expire_timestamp;
} YUBSignalingMemberInfo;

typedef struct {
  YUBSignalingChannelInfo channel_info;
  YUBSignalingMemberInfo *members; /* NULL when there are none */
  int member_count;
} YUBSignalingChannelDetailedinfo;

/* ---- notices ----
   Every notice starts with YUBSignalingNotifyInfo; event_type tells which
   structure the pointer is:
     1 channel closed, 7 member left, 8 control message: YUBSignalingNotifyInfo
     2 member joined: YUBSignalingNotifyInfoJoin
     3 invitation: YUBSignalingNotifyInfoInvite
     4 invitation cancelled, 5 rejected, 6 accepted:
       YUBSignalingNotifyInfoCancelInvite (alias Reject, Accept) */
typedef struct {
  int event_type;
  YUBSignalingChannelInfo channel_info;
  const char *from_account_id;
  const char *custom_info;
  uint64_t timestamp;
} YUBSignalingNotifyInfo;

typedef struct {
  YUBSignalingNotifyInfo info;
  YUBSignalingMemberInfo member;
} YUBSignalingNotifyInfoJoin;

typedef struct {
  YUBSignalingNotifyInfo info;
  const char *to_account_id;
  const char *request_id;
  YUBSignalingPushInfo push_info;
} YUBSignalingNotifyInfoInvite;

typedef struct {
  YUBSignalingNotifyInfo info;
  const char *to_account_id;
  const char *request_id;
} YUBSignalingNotifyInfoCancelInvite;

typedef YUBSignalingNotifyInfoCancelInvite YUBSignalingNotifyInfoReject;
typedef YUBSignalingNotifyInfoCancelInvite YUBSignalingNotifyInfoAccept;

/* ---- callbacks ---- */

/* An operation's answer: result is a YUBSignalingChannelInfo (create), a
   YUBSignalingChannelDetailedinfo (join, query, call and accept with
   auto_join when they have one) or NULL. */
typedef void (*yub_signaling_opt_cb_func)(int res_code, void *result, const void *user_data);
/* One notice (online, or of this account's other clients). */
typedef void (*yub_signaling_notify_cb_func)(const YUBSignalingNotifyInfo *info, const void *user_data);
/* Notices kept while offline, oldest first; infos is NULL when count is 0. */
typedef void (*yub_signaling_notify_list_cb_func)(const YUBSignalingNotifyInfo **infos, int count,
                                                  const void *user_data);
/* The channels this account is in, after login; infos is NULL when count is 0. */
typedef void (*yub_signaling_channels_sync_cb_func)(const YUBSignalingChannelDetailedinfo *infos, int count,
                                                    const void *user_data);
/* A joined channel whose members changed. */
typedef void (*yub_signaling_members_sync_cb_func)(const YUBSignalingChannelDetailedinfo *info,
                                                   const void *user_data);

/* ---- registrations: each replaces the earlier one; NULL switches it off ---- */

YUB_SDK_EXPORT void yub_signaling_reg_online_notify_cb(yub_signaling_notify_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_signaling_reg_mutil_client_sync_notify_cb(yub_signaling_notify_cb_func cb,
                                                                  const void *user_data);
YUB_SDK_EXPORT void yub_signaling_reg_offline_notify_cb(yub_signaling_notify_list_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_signaling_reg_channels_sync_cb(yub_signaling_channels_sync_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_signaling_reg_members_sync_cb(yub_signaling_members_sync_cb_func cb, const void *user_data);

/* ---- operations (param may be NULL: an empty request) ---- */

YUB_SDK_EXPORT void yub_signaling_create(const YUBSignalingCreateParam *param, yub_signaling_opt_cb_func cb,
                                         const void *user_data);
YUB_SDK_EXPORT void yub_signaling_close(const YUBSignalingCloseParam *param, yub_signaling_opt_cb_func cb,
                                        const void *user_data);
YUB_SDK_EXPORT void yub_signaling_join(const YUBSignalingJoinParam *param, yub_signaling_opt_cb_func cb,
                                       const void *user_data);
YUB_SDK_EXPORT void yub_signaling_leave(const YUBSignalingLeaveParam *param, yub_signaling_opt_cb_func cb,
                                        const void *user_data);
YUB_SDK_EXPORT void yub_signaling_query_channel_info(const YUBSignalingQueryInfoParam *param,
                                                     yub_signaling_opt_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_signaling_call(const YUBSignalingCallParam *param, yub_signaling_opt_cb_func cb,
                                       const void *user_data);
YUB_SDK_EXPORT void yub_signaling_invite(const YUBSignalingInviteParam *param, yub_signaling_opt_cb_func cb,
                                         const void *user_data);
YUB_SDK_EXPORT void yub_signaling_cancel_invite(const YUBSignalingCancelInviteParam *param,
                                                yub_signaling_opt_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_signaling_reject(const YUBSignalingRejectParam *param, yub_signaling_opt_cb_func cb,
                                         const void *user_data);
YUB_SDK_EXPORT void yub_signaling_accept(const YUBSignalingAcceptParam *param, yub_signaling_opt_cb_func cb,
                                         const void *user_data);
YUB_SDK_EXPORT void yub_signaling_control(const YUBSignalingControlParam *param, yub_signaling_opt_cb_func cb,
                                          const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_SIGNALING_H_ */
