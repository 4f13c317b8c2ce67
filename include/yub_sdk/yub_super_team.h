/* Super-team functions: the operations on large teams (invitations, kicks,
   leaving, information and member updates, applications, managers, ownership,
   muting), their local and server queries, and the registration of the
   super-team event callback, which hears the super-team notifications the
   server pushes (notification ids 401 to 411) on the library's core thread,
   with an empty extension text. There is no create, dismiss, mute-list, read
   receipt or inviter function for super teams. */
#ifndef YUB_SDK_YUB_SUPER_TEAM_H_
#define YUB_SDK_YUB_SUPER_TEAM_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Replaces the registered super-team event callback; NULL switches it off.
   json_extension is not read. */
YUB_SDK_EXPORT void yub_super_team_reg_team_event_cb(const char *json_extension, yub_team_event_cb_func cb,
                                                     const void *user_data);

/* Super-team operations. Each answers its callback exactly once (a NULL
   callback drops the answer; it never goes to the registered callback), on the
   library's core thread, a refused call's too, after the call returned: the result
   code (200; 10414 for input that cannot be used; 20001 when not logged in;
   otherwise the server's code or 408; 20001 or 20000 too when a logout or the
   clean-up ends it while it waits for the server, which may have done it all
   the same: the library stopped waiting), the operation's notification id, the
   team id, the result JSON {"data": ..., "id": notification id} and an
   extension text (the JSON given, for a refused team or member update; else
   empty). json_extension is not read. */

/* Invites ids_json (a JSON array of accounts) without a postscript or an
   attachment; 401, data {"ids": [...], "invalid_ids": [...]}. */
YUB_SDK_EXPORT void yub_super_team_invite_async(const char *tid, const char *ids_json, const char *json_extension,
                                                yub_team_event_cb_func cb, const void *user_data);
/* The same with a postscript and an attachment (together at most 5000
   bytes). */
YUB_SDK_EXPORT void yub_super_team_invite_async2(const char *tid, const char *ids_json, const char *postscript,
                                                 const char *attachment, const char *json_extension,
                                                 yub_team_event_cb_func cb, const void *user_data);
/* 402, data {"ids": [...]}. */
YUB_SDK_EXPORT void yub_super_team_kick_async(const char *tid, const char *ids_json, const char *json_extension,
                                              yub_team_event_cb_func cb, const void *user_data);
/* 403, data {"id": own account}. */
YUB_SDK_EXPORT void yub_super_team_leave_async(const char *tid, const char *json_extension,
                                               yub_team_event_cb_func cb, const void *user_data);
/* Changes the members of team_info_json among "name", "intro",
   "announcement", "join_mode", "custom", "icon", "be_invite_mode"; 404, data
   {"team_info": {...}}. */
YUB_SDK_EXPORT void yub_super_team_update_team_info_async(const char *tid, const char *team_info_json,
                                                          const char *json_extension, yub_team_event_cb_func cb,
                                                          const void *user_data);
/* Own member record of super team "tid" ("nick", "bits", "custom"); 2004,
   data {"team_member": {...}}. */
YUB_SDK_EXPORT void yub_super_team_update_my_property_async(const char *info_json, const char *json_extension,
                                                            yub_team_event_cb_func cb, const void *user_data);
/* 2001, data null; a reason over 5000 bytes is refused with 4000, data
   "reason". */
YUB_SDK_EXPORT void yub_super_team_apply_join_async(const char *tid, const char *reason,
                                                    const char *json_extension, yub_team_event_cb_func cb,
                                                    const void *user_data);
/* 5, data {"id": applicant}. */
YUB_SDK_EXPORT void yub_super_team_pass_join_apply_async(const char *tid, const char *applicant_id,
                                                         const char *json_extension, yub_team_event_cb_func cb,
                                                         const void *user_data);
/* 2002, data {"id": applicant}; a reason over 5000 bytes is refused with
   4001. */
YUB_SDK_EXPORT void yub_super_team_reject_join_apply_async(const char *tid, const char *applicant_id,
                                                           const char *reason, const char *json_extension,
                                                           yub_team_event_cb_func cb, const void *user_data);
/* 7, data {"ids": [...]}. */
YUB_SDK_EXPORT void yub_super_team_add_managers_async(const char *tid, const char *ids_json,
                                                      const char *json_extension, yub_team_event_cb_func cb,
                                                      const void *user_data);
/* 8, data {"ids": [...]}. */
YUB_SDK_EXPORT void yub_super_team_remove_managers_async(const char *tid, const char *ids_json,
                                                         const char *json_extension, yub_team_event_cb_func cb,
                                                         const void *user_data);
/* 6, data {"id": new owner, "leave": is_leave}. */
YUB_SDK_EXPORT void yub_super_team_transfer_team_async(const char *tid, const char *new_owner_id, bool is_leave,
                                                       const char *json_extension, yub_team_event_cb_func cb,
                                                       const void *user_data);
/* Another member's "nick" ("tid" and "accid" not empty); 2005, data
   {"team_member": {...}}. */
YUB_SDK_EXPORT void yub_super_team_update_other_nick_async(const char *info_json, const char *json_extension,
                                                           yub_team_event_cb_func cb, const void *user_data);
/* 9, data {"id": invitor}. */
YUB_SDK_EXPORT void yub_super_team_accept_invitation_async(const char *tid, const char *invitor_id,
                                                           const char *json_extension, yub_team_event_cb_func cb,
                                                           const void *user_data);
/* 2003, data {"id": invitor}; a reason over 5000 bytes is refused with
   4002. */
YUB_SDK_EXPORT void yub_super_team_reject_invitation_async(const char *tid, const char *invitor_id,
                                                           const char *reason, const char *json_extension,
                                                           yub_team_event_cb_func cb, const void *user_data);
/* 2008, data {"id": account, "mute": 0 or 1}. */
YUB_SDK_EXPORT void yub_super_team_mute_member_async(const char *tid, const char *member_id, bool set_mute,
                                                     const char *json_extension, yub_team_event_cb_func cb,
                                                     const void *user_data);
/* The whole super team; 2009, data null. */
YUB_SDK_EXPORT void yub_super_team_mute_async(const char *tid, bool set_mute, const char *json_extension,
                                              yub_team_event_cb_func cb, const void *user_data);
/* The super team's information from the server; 2006, data
   {"team_info": {...}}. */
YUB_SDK_EXPORT void yub_super_team_query_team_info_online_async(const char *tid, const char *json_extension,
                                                                yub_team_event_cb_func cb, const void *user_data);

/* ---- Local queries ----
   Every call answers its callback once (on a library thread) unless the
   callback is NULL. A count of 0 comes with an empty result and an empty
   extension text, not "[]". */

/* Count, result JSON array, extension text. */
typedef void (*yub_super_team_query_teams_cb_func)(int count, const char *result, const char *json_ext,
                                                   const void *user_data);
/* Result code (10602 while the super team's member list is being synced,
   with no members), team id, count, whether the result holds member objects
   (else accounts), result JSON array, extension text. */
typedef void (*yub_super_team_query_team_members_cb_func)(int res_code, const char *tid, int count,
                                                          bool include_user_info, const char *result,
                                                          const char *json_ext, const void *user_data);
/* Team id, account, member JSON (null when not stored), extension text. */
typedef void (*yub_super_team_query_team_member_cb_func)(const char *tid, const char *accid, const char *result,
                                                         const char *json_ext, const void *user_data);
/* Team id, team-info JSON (null when not stored), extension text. */
typedef void (*yub_super_team_query_team_info_cb_func)(const char *tid, const char *result, const char *json_ext,
                                                       const void *user_data);

/* The ids of my super teams. json_extension is not read. */
YUB_SDK_EXPORT void yub_super_team_query_all_my_teams_async(const char *json_extension,
                                                            yub_super_team_query_teams_cb_func cb,
                                                            const void *user_data);
/* The information of my super teams; json_extension {"include_invalid": true}
   adds super teams I left and dismissed ones. */
YUB_SDK_EXPORT void yub_super_team_query_all_my_teams_info_async(const char *json_extension,
                                                                 yub_super_team_query_teams_cb_func cb,
                                                                 const void *user_data);
/* My stored super teams whose name contains keyword (literally). */
YUB_SDK_EXPORT void yub_super_team_query_teams_info_by_keyword_async(const char *keyword,
                                                                     const char *json_extension,
                                                                     yub_super_team_query_teams_cb_func cb,
                                                                     const void *user_data);
/* My own member records of every super team. */
YUB_SDK_EXPORT void yub_super_team_query_my_all_member_infos_async(const char *json_extension,
                                                                   yub_super_team_query_teams_cb_func cb,
                                                                   const void *user_data);
/* The members of a super team (member objects when include_user_info, else
   accounts); json_extension may hold "include_invalid" (members who left
   too), and for one page in join order "anchor_join_time", "anchor_accid"
   and "max_count" (at most that many); a key of another kind (1.5, true,
   "1", a number out of range) answers 10414. A stored list older than the
   super team's is refreshed from the server first. */
YUB_SDK_EXPORT void yub_super_team_query_team_members_async(const char *tid, bool include_user_info,
                                                            const char *json_extension,
                                                            yub_super_team_query_team_members_cb_func cb,
                                                            const void *user_data);
/* One stored member. json_extension is not read. */
YUB_SDK_EXPORT void yub_super_team_query_team_member_async(const char *tid, const char *accid,
                                                           const char *json_extension,
                                                           yub_super_team_query_team_member_cb_func cb,
                                                           const void *user_data);
/* The same read on the caller's thread: the member JSON, "null" when not
   stored, "" when not logged in. Free it with yub_global_free_str_buf. */
YUB_SDK_EXPORT char *yub_super_team_query_team_member_block(const char *tid, const char *accid);
/* One stored super team on the caller's thread, as
   yub_super_team_query_team_member_block. */
YUB_SDK_EXPORT char *yub_super_team_query_team_info_block(const char *tid);
/* One stored super team. json_extension is not read. */
YUB_SDK_EXPORT void yub_super_team_query_team_info_async(const char *tid, const char *json_extension,
                                                         yub_super_team_query_team_info_cb_func cb,
                                                         const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_SUPER_TEAM_H_ */
