/* Team functions: the team operations, the local queries, the read receipts
   of team messages, and the registration of the team-event callback, which
   hears team events nobody asked for, among them the unread counts of team
   messages that asked for read receipts (notification id 2010, data
   [{"client_msg_id", "count", "read_accid"}]). It runs on the library's core
   thread, with an empty extension text. */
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
   library's core thread, a refused call's too, after the call returned: the result
   code (200; 10414 for JSON input that cannot be used; 414 for an empty team
   id or account; 20001 when not logged in; otherwise the server's code or 408;
   20001 or 20000 too when a logout or the clean-up ends it while it waits for
   the server, which may have done it all the same: the library stopped
   waiting),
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
/* ---- Local queries and read receipts of team messages ----
   Every call answers its callback once (on a library thread) unless the
   callback is NULL. A query the library cannot serve (not logged in: 20001;
   an empty keyword: 414; a member list whose refresh from the server failed:
   the server's code) answers with a count of 0, an empty result and the
   extension text {"res_code": code}; a served one has an empty extension
   text. A count of 0 comes with an empty result, not "[]". */

/* Count, result JSON array, extension text. */
typedef void (*yub_team_query_teams_cb_func)(int count, const char *result, const char *json_ext,
                                             const void *user_data);
/* Team id, team-info JSON (null when the team is not stored), extension text. */
typedef void (*yub_team_query_team_info_cb_func)(const char *tid, const char *result, const char *json_ext,
                                                 const void *user_data);
/* Team id, count, whether the result holds member objects (else accounts),
   result JSON array, extension text. */
typedef void (*yub_team_query_team_members_cb_func)(const char *tid, int count, bool include_user_info,
                                                    const char *result, const char *json_ext,
                                                    const void *user_data);
/* Team id, account, member JSON (null when not stored), extension text. */
typedef void (*yub_team_query_team_member_cb_func)(const char *tid, const char *accid, const char *result,
                                                   const char *json_ext, const void *user_data);
/* Result code, team id, [{account: invitor}, ...] in account order (null when
   there is none). */
typedef void (*yub_team_query_members_invitor_cb_func)(int res_code, const char *tid, const char *result,
                                                       const void *user_data);

/* The ids of my teams. json_extension is not read. */
YUB_SDK_EXPORT void yub_team_query_all_my_teams_async(const char *json_extension, yub_team_query_teams_cb_func cb,
                                                      const void *user_data);
/* The information of my teams; json_extension {"include_invalid": true} adds
   teams I left and dismissed teams. */
YUB_SDK_EXPORT void yub_team_query_all_my_teams_info_async(const char *json_extension,
                                                           yub_team_query_teams_cb_func cb, const void *user_data);
/* My own member records of every team. */
YUB_SDK_EXPORT void yub_team_query_my_all_member_infos_async(const char *json_extension,
                                                             yub_team_query_teams_cb_func cb, const void *user_data);
/* The members of a team (member objects when include_user_info, else
   accounts); json_extension {"include_invalid": true} adds members who left.
   A stored list older than the team's is answered at once and refreshed
   (team event 2007 tells when); one whose count differs from the team's member
   count is fetched again first. */
YUB_SDK_EXPORT void yub_team_query_team_members_async(const char *tid, bool include_user_info,
                                                      const char *json_extension,
                                                      yub_team_query_team_members_cb_func cb, const void *user_data);
/* One stored member. json_extension is not read. */
YUB_SDK_EXPORT void yub_team_query_team_member_async(const char *tid, const char *accid, const char *json_extension,
                                                     yub_team_query_team_member_cb_func cb, const void *user_data);
/* The same read on the caller's thread: the member JSON, "null" when not
   stored, "" when not logged in. Free it with yub_global_free_str_buf. */
YUB_SDK_EXPORT char *yub_team_query_team_member_block(const char *tid, const char *accid);
/* One stored team on the caller's thread, as yub_team_query_team_member_block. */
YUB_SDK_EXPORT char *yub_team_query_team_info_block(const char *tid);
/* One stored team. json_extension is not read. */
YUB_SDK_EXPORT void yub_team_query_team_info_async(const char *tid, const char *json_extension,
                                                   yub_team_query_team_info_cb_func cb, const void *user_data);
/* Who invited the members named in accids (a JSON array; anything else or []:
   every member) of a team I belong to: 414 for another team. */
YUB_SDK_EXPORT void yub_team_query_members_invitor(const char *tid, const char *accids,
                                                   yub_team_query_members_invitor_cb_func cb, const void *user_data);
/* My stored teams whose name contains keyword. json_extension is not read. */
YUB_SDK_EXPORT void yub_team_query_teams_info_by_keyword(const char *keyword, yub_team_query_teams_cb_func cb,
                                                         const char *json_extension, const void *user_data);

/* Read receipts of team messages (the initialisation's "team_msg_ack" must be
   true). Sends receipts for the messages of json_msgs (a JSON array of message
   JSON) that asked for them ("team_msg_ack": 1), came from others and were not
   acknowledged yet; a message without "server_msg_id" is left out. The
   callback gets 2010 with {"acked": [client ids the server took], "skipped":
   [client ids without a server id]}: 200; 414 for a team id or messages it
   cannot use; 403 with receipts off; 20001 when not logged in; or the
   server's code. The stored messages taken are marked "team_msg_ack_sent". The
   senders' counts reach their registered team-event callbacks as 2010
   [{"client_msg_id", "count", "read_accid"}]. json_extension is not read. */
YUB_SDK_EXPORT void yub_team_msg_ack_read(const char *tid, const char *json_msgs, const char *json_extension,
                                          yub_team_event_cb_func cb, const void *user_data);
/* Who has read one of my team messages (its JSON; without "server_msg_id" the
   stored copy's is used): 2011 with {"client_msg_id", "read": [...] or null,
   "unread": [...] or null}, or 414, 403, 20001 as yub_team_msg_ack_read.
   json_extension is not read. */
YUB_SDK_EXPORT void yub_team_msg_query_unread_list(const char *tid, const char *json_msg,
                                                   const char *json_extension, yub_team_event_cb_func cb,
                                                   const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_TEAM_H_ */
