/* User functions: name cards, the mute and black lists and the push token. */
#ifndef YUB_SDK_YUB_USER_H_
#define YUB_SDK_YUB_USER_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Kinds of a special-relationship change. */
enum YUBUserSpecialRelationshipChangeType {
  kYUBUserSpecialRelationshipChangeTypeMarkBlack = 1, /* {"accid":..., "black":bool} */
  kYUBUserSpecialRelationshipChangeTypeMarkMute = 2,  /* {"accid":..., "mute":bool} */
  kYUBUserSpecialRelationshipChangeTypeSyncMuteAndBlackList = 3 /* array of relation objects */
};

/* A special relationship changed; json_ext is always empty. */
typedef void (*yub_user_special_relationship_change_cb_func)(int type, const char *result_json,
                                                              const char *json_ext, const void *user_data);
/* Result of setting a black or mute flag: the account and the flag asked for. */
typedef void (*yub_user_opt_cb_func)(int res_code, const char *accid, bool opt, const char *json_ext,
                                     const void *user_data);
/* Relation list: a JSON array of {"accid","is_black","is_mute","create_timetag","update_timetag"},
   or "null" when empty. */
typedef void (*yub_user_sync_muteandblacklist_cb_func)(int res_code, const char *mute_black_list_json,
                                                       const char *json_ext, const void *user_data);
/* Name cards: a JSON array of name-card objects, or "null" when none (a refused
   query also arrives as an empty result). */
typedef void (*yub_user_get_user_name_card_cb_func)(const char *result_json, const char *json_ext,
                                                    const void *user_data);
/* Name cards changed: a JSON array of name-card objects. */
typedef void (*yub_user_user_name_card_change_cb_func)(const char *result_json, const char *json_ext,
                                                       const void *user_data);
/* Result of updating the own name card. */
typedef void (*yub_user_update_my_user_name_card_cb_func)(int res_code, const char *json_ext,
                                                          const void *user_data);

YUB_SDK_EXPORT void yub_user_reg_special_relationship_changed_cb(const char *json_extension,
                                                                 yub_user_special_relationship_change_cb_func cb,
                                                                 const void *user_data);
YUB_SDK_EXPORT void yub_user_set_black(const char *accid, bool set_black, const char *json_extension,
                                       yub_user_opt_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_user_set_mute(const char *accid, bool set_mute, const char *json_extension,
                                      yub_user_opt_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_user_get_mute_blacklist(const char *json_extension, yub_user_sync_muteandblacklist_cb_func cb,
                                                const void *user_data);
YUB_SDK_EXPORT void yub_user_reg_user_name_card_changed_cb(const char *json_extension,
                                                           yub_user_user_name_card_change_cb_func cb,
                                                           const void *user_data);
/* accids: a JSON array of account ids. */
YUB_SDK_EXPORT void yub_user_get_user_name_card(const char *accids, const char *json_extension,
                                                yub_user_get_user_name_card_cb_func cb, const void *user_data);
/* At most 150 distinct accounts; more are refused without a request. */
YUB_SDK_EXPORT void yub_user_get_user_name_card_online(const char *accids, const char *json_extension,
                                                       yub_user_get_user_name_card_cb_func cb,
                                                       const void *user_data);
/* info_json: a name-card object with the members to change. */
YUB_SDK_EXPORT void yub_user_update_my_user_name_card(const char *info_json, const char *json_extension,
                                                      yub_user_update_my_user_name_card_cb_func cb,
                                                      const void *user_data);
YUB_SDK_EXPORT void yub_user_query_by_keyword(const char *keyword, const char *json_extension,
                                              yub_user_get_user_name_card_cb_func cb, const void *user_data);
/* Stores the certificate name and token for the next login and sends them
   when logged in; nothing is called back. */
YUB_SDK_EXPORT void yub_user_update_push_token(const char *cer_name, const char *token, int type);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_USER_H_ */
