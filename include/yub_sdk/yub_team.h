/* Team functions. Built so far: the registration of the team-event callback,
   which hears team events nobody asked for, among them the unread counts of
   team messages that asked for read receipts (notification id 2010, data
   [{"client_msg_id", "count"}]). It runs on the library's core thread, with an
   empty extension text. */
#ifndef YUB_SDK_YUB_TEAM_H_
#define YUB_SDK_YUB_TEAM_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Replaces the registered team-event callback; NULL switches team events off.
   json_extension is not read. */
YUB_SDK_EXPORT void yub_team_reg_team_event_cb(const char *json_extension, yub_team_event_cb_func cb,
                                               const void *user_data);

/* Team operations. Each answers its callback exactly once (a NULL callback
   drops the answer; it never goes to the registered callback), on the
   library's core thread or, for a refused call, before it returns: the result
   code (200; 10414 for JSON input that cannot be used; 414 for an empty team
   id or account; 20001 when not logged in; otherwise the server's code or 408),
   the operation's notification id, the team id, the result JSON {"data": ...,
   "id": notification id} and an extension text (the JSON given, for a refused
   create, team update or member update; else empty). json_extension is not
   read. */

/* Creates a team from team_info_json (members "name", "type", "intro", ...)
   and invites ids_json (a JSON array of accounts; a team of type 1 may go
   without); 2000, data {"ids": [...], "invalid_ids": [...]}, the team id the
   new team's. */
YUB_SDK_EXPORT void yub_team_create_team_async(const char *team_info_json, const char *ids_json,
                                               const char *postscript, const char *json_extension,
                                               yub_team_event_cb_func cb, const void *user_data);
/* Invites ids_json (JSON array) with an empty attachment; 0, data as create. */
YUB_SDK_EXPORT void yub_team_invite_async(const char *tid, const char *ids_json, const char *postscript,
                                          const char *json_extension, yub_team_event_cb_func cb,
                                          const void *user_data);
/* The same with an invitation attachment. */
YUB_SDK_EXPORT void yub_team_invite_async2(const char *tid, const char *ids_json, const char *postscript,
                                           const char *attachment, const char *json_extension,
                                           yub_team_event_cb_func cb, const void *user_data);
/* 1, data {"ids": [...]} (null when none). */
YUB_SDK_EXPORT void yub_team_kick_async(const char *tid, const char *ids_json, const char *json_extension,
                                        yub_team_event_cb_func cb, const void *user_data);
/* 2, data {"id": own account}. */
YUB_SDK_EXPORT void yub_team_leave_async(const char *tid, const char *json_extension, yub_team_event_cb_func cb,
                                         const void *user_data);
/* 4, data null. */
YUB_SDK_EXPORT void yub_team_dismiss_async(const char *tid, const char *json_extension, yub_team_event_cb_func cb,
                                           const void *user_data);
/* Changes the members of team_info_json among "name", "intro", "announcement",
   "join_mode", "custom", "icon", "be_invite_mode", "invite_mode",
   "update_info_mode", "update_custom_mode", "mute_type"; 3, data
   {"team_info": {...}}. */
YUB_SDK_EXPORT void yub_team_update_team_info_async(const char *tid, const char *team_info_json,
                                                    const char *json_extension, yub_team_event_cb_func cb,
                                                    const void *user_data);
/* 2001, data null; 808 while the team's managers decide. */
YUB_SDK_EXPORT void yub_team_apply_join_async(const char *tid, const char *reason, const char *json_extension,
                                              yub_team_event_cb_func cb, const void *user_data);
/* 5, data {"id": applicant}. */
YUB_SDK_EXPORT void yub_team_pass_join_apply_async(const char *tid, const char *applicant_id,
                                                   const char *json_extension, yub_team_event_cb_func cb,
                                                   const void *user_data);
/* 2002, data {"id": applicant}. */
YUB_SDK_EXPORT void yub_team_reject_join_apply_async(const char *tid, const char *applicant_id, const char *reason,
                                                     const char *json_extension, yub_team_event_cb_func cb,
                                                     const void *user_data);
/* 7, data {"ids": [...]}. */
YUB_SDK_EXPORT void yub_team_add_managers_async(const char *tid, const char *ids_json, const char *json_extension,
                                                yub_team_event_cb_func cb, const void *user_data);
/* 8, data {"ids": [...]}. */
YUB_SDK_EXPORT void yub_team_remove_managers_async(const char *tid, const char *ids_json,
                                                   const char *json_extension, yub_team_event_cb_func cb,
                                                   const void *user_data);
/* 6, data {"id": new owner, "leave": is_leave}. */
YUB_SDK_EXPORT void yub_team_transfer_team_async(const char *tid, const char *new_owner_id, bool is_leave,
                                                 const char *json_extension, yub_team_event_cb_func cb,
                                                 const void *user_data);
/* Own member record of team "tid": "nick", "bits", "custom"; 2004, data
   {"team_member": {...}}. */
YUB_SDK_EXPORT void yub_team_update_my_property_async(const char *info_json, const char *json_extension,
                                                      yub_team_event_cb_func cb, const void *user_data);
/* Another member's "nick" ("tid" and "accid" not empty); 2005, data
   {"team_member": {...}}. */
YUB_SDK_EXPORT void yub_team_update_other_nick_async(const char *info_json, const char *json_extension,
                                                     yub_team_event_cb_func cb, const void *user_data);
/* 9, data {"id": invitor}. */
YUB_SDK_EXPORT void yub_team_accept_invitation_async(const char *tid, const char *invitor_id,
                                                     const char *json_extension, yub_team_event_cb_func cb,
                                                     const void *user_data);
/* 2003, data {"id": invitor}. */
YUB_SDK_EXPORT void yub_team_reject_invitation_async(const char *tid, const char *invitor_id, const char *reason,
                                                     const char *json_extension, yub_team_event_cb_func cb,
                                                     const void *user_data);
/* The team's information from the server; 2006, data {"team_info": {...}}. */
YUB_SDK_EXPORT void yub_team_query_team_info_online_async(const char *tid, const char *json_extension,
                                                          yub_team_event_cb_func cb, const void *user_data);
/* 2008, data {"id": account, "mute": 0 or 1}. */
YUB_SDK_EXPORT void yub_team_mute_member_async(const char *tid, const char *member_id, bool set_mute,
                                               const char *json_extension, yub_team_event_cb_func cb,
                                               const void *user_data);
/* The whole team; 2009, data {"mute_all": 0 or 1}. */
YUB_SDK_EXPORT void yub_team_mute_async(const char *tid, bool set_mute, const char *json_extension,
                                        yub_team_event_cb_func cb, const void *user_data);

/* The muted members from the server: result code, their number, team id, an
   indented JSON array of their member records ("null" when there are none),
   an empty extension text. */
typedef void (*yub_team_query_mute_list_cb_func)(int res_code, int member_count, const char *tid,
                                                 const char *result, const char *json_ext, const void *user_data);
/* Answers once, as the operations above do (414, 20001 with count 0 and an
   empty result). */
YUB_SDK_EXPORT void yub_team_query_mute_list_online_async(const char *tid, const char *json_extension,
                                                          yub_team_query_mute_list_cb_func cb,
                                                          const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_TEAM_H_ */
