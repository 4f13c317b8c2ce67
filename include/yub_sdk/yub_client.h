/* Client functions: initialisation, clean-up, login state and version.

   Callbacks run on the library's threads, one after another on each (most
   on its core thread), and an end (a logout, a clean-up) is answered behind
   the callbacks queued there before it. A host that holds, around its calls
   into the library, a lock that its callbacks also take starves those
   callbacks and every end queued behind them: with threads that each held
   one mutex around each send, and an acknowledgement callback that took it,
   a logout's callback came after 98.9 s with 3 such threads, and had not
   come after 73 s with 8. Hold such a lock only to copy what a call needs,
   and make the call with it released.

   An end's answer (20001 of a logout, 20000 of a clean-up) to a send or a
   request means that the library stopped waiting for it, not that the
   server never got it: a text already written to the link may be stored and
   delivered by the server even after the logout's callback was heard (the
   local history marks it failed), and an operation may have been done. A
   logout still completes locally; send again only knowing the peer may get
   the text twice. */
#ifndef YUB_SDK_YUB_CLIENT_H_
#define YUB_SDK_YUB_CLIENT_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Logout kinds. */
enum YUBLogoutType {
  kYUBLogoutChangeAccount = 1,
  kYUBLogoutKickout = 2,
  kYUBLogoutAppExit = 3,
  kYUBLogoutRelogin = 4
};

/* Login states answered by yub_client_get_login_state. */
enum YUBLoginState {
  kYUBLoginStateLogin = 1,
  kYUBLoginStateUnLogin = 2
};

/* Called once clean-up has finished; both arguments are NULL. */
typedef void (*yub_client_cleanup_cb_func)(const char *json_params, const void *user_data);
/* Logout result: {"err_code":200}. */
typedef void (*yub_client_logout_cb_func)(const char *json_params, const void *user_data);
/* Login and relogin progress: styled JSON with "err_code", "relogin",
   "login_step" (0 connecting, 1 link result, 2 request sent, 3 result),
   "retrying" and, when other clients are online, "other_clients_pres". */
typedef void (*yub_client_login_cb_func)(const char *json_params, const void *user_data);
/* Kicked off by the server: {"reason_code":N,"client_type":N}. */
typedef void (*yub_client_kickout_cb_func)(const char *json_params, const void *user_data);
/* The link was lost: the empty text. */
typedef void (*yub_client_disconnect_cb_func)(const char *json_params, const void *user_data);
/* Another client of the account came or went: {"multi_spot_notiy_type":N,
   "other_clients_pres":[...]}. */
typedef void (*yub_client_multispot_login_cb_func)(const char *json_params, const void *user_data);
/* Result of yub_client_kick_other_client: {"err_code":N,"device_ids":[...]}. */
typedef void (*yub_client_kickout_other_cb_func)(const char *json_params, const void *user_data);

/* Starts the library. app_data_dir: an absolute folder, or NULL/"" for the
   user's data folder. app_install_dir is not read. json_extension: the
   configuration JSON object, or NULL/"" for the defaults. A second call before
   clean-up answers true and changes nothing; two calls at once run one after
   the other. Called while a clean-up runs it answers false; once a host's
   clean-up has returned none runs (one called while another ran returns
   after that one). */
YUB_SDK_EXPORT bool yub_client_init(const char *app_data_dir, const char *app_install_dir,
                                    const char *json_extension);
/* Stops the library; refused (only logged) while an account is logged in.
   Call it from a host thread: called from inside one of the library's
   callbacks (an answer given inside the host's own call included) it is
   refused at once with an error line in the log and nothing is stopped.
   Called while another clean-up runs, it returns once that one has finished.
   While a clean-up runs (this one or yub_client_cleanup2) every other call
   returns at once and touches nothing; a request among them (a send, a
   query) is answered once with 20000 on a library thread after the call
   returned and before the clean-up returns (while many answers wait such a
   call waits as long as the library keeps answering them, going on once
   2 ms pass without an answer while a library callback runs in the host
   and none ends, and once 1 s passes without one), but in the clean-up's last step, once the
   answers owed so far have run (it waits for them the same way): a request
   made then is answered 20000 on the caller's thread before the call
   returns, so that host threads that keep calling cannot keep the clean-up
   answering. That answer is a callback of the library like the others: a
   clean-up called inside it is refused. A call made from inside the
   callback of any such 20000 answer, or of any answer the clean-up gives
   what it cut short as it takes the library down (a text still on its way,
   a request still waiting, on the core thread or the clean-up's own), is
   refused and answers nothing (one line on the process's error output, the
   log being gone), so a host that sends again each text refused with 20000
   cannot keep the clean-up from returning. After the clean-up returns, calls answer nothing until
   yub_client_init. */
YUB_SDK_EXPORT void yub_client_cleanup(const char *json_extension);
/* Logs out first when logged in (blocking the caller until that logout has
   ended; a logout the host asked for before keeps its own callback), then
   cleans up and calls cb once, on the caller's thread before returning. Its
   clean-up begins before its logout: calls made from its start on, during
   the logout and inside cb included, are refused and answered as
   yub_client_cleanup says (yub_client_init answers false), and texts and
   custom notifications sent before it that had not yet gone out are answered
   20001 without being stored. Called from inside one of the library's
   callbacks (cb included) it is refused at once with an error line in the
   log: nothing is torn down and cb is not called. Called while another
   clean-up runs, it returns after that one has finished, calling cb once. */
YUB_SDK_EXPORT void yub_client_cleanup2(yub_client_cleanup_cb_func cb);
/* 1 logged in, 2 otherwise. */
YUB_SDK_EXPORT int yub_client_get_login_state(const char *json_extension);
/* Logs the current account out; see YUBLogoutType. cb hears it once, on the
   core thread. From this call until the logout has ended, texts and custom
   notifications sent meanwhile, and those sent before that had not yet gone
   out, are answered 20001 without being stored; requests still waiting for
   the server when it ends (an online history query) are answered 20001 too,
   as are texts already sent and not yet acknowledged, which the server may
   have all the same (see the top of this header).
   Host threads that send or ask without a pause are held to the library's
   pace (a call may take a moment while many of its texts, requests or
   answers wait for the library's core thread or for the server's answers),
   so neither the logout nor a clean-up after it waits behind them. */
YUB_SDK_EXPORT void yub_client_logout(int logout_type, const char *json_extension,
                                      yub_client_logout_cb_func cb, const void *user_data);
/* Logs the account in (the account is lower-cased); progress and result come
   to cb. json_extension may carry {"custom_tag": "..."}. The result (step 3)
   carries "err_code" 200 when logged in; 302 (kYUBResWrongToken) when the
   server knows no such account or the token is wrong; else the server's code
   or the link's failure, 415 (kYUBResConnectionError). A logout while the
   login still looks up the server's address ends the login: its result
   comes once, 415 with "retrying" false. While an account is still logged in, cb hears
   kYUBResAlreadyLogined once and nothing changes: log out first. */
YUB_SDK_EXPORT void yub_client_login(const char *app_key, const char *account, const char *token,
                                     const char *json_extension, yub_client_login_cb_func cb,
                                     const void *user_data);
/* Logs in again with the stored account; the outcome comes to the relogin
   callback. */
YUB_SDK_EXPORT void yub_client_relogin(const char *json_extension);
/* {"device_ids":["..."]}: logs those clients of the account off. */
YUB_SDK_EXPORT void yub_client_kick_other_client(const char *json);
YUB_SDK_EXPORT void yub_client_reg_auto_relogin_cb(const char *json_extension, yub_client_login_cb_func cb,
                                                   const void *user_data);
YUB_SDK_EXPORT void yub_client_reg_kickout_cb(const char *json_extension, yub_client_kickout_cb_func cb,
                                              const void *user_data);
YUB_SDK_EXPORT void yub_client_reg_disconnect_cb(const char *json_extension, yub_client_disconnect_cb_func cb,
                                                 const void *user_data);
YUB_SDK_EXPORT void yub_client_reg_multispot_login_notify_cb(const char *json_extension,
                                                             yub_client_multispot_login_cb_func cb,
                                                             const void *user_data);
YUB_SDK_EXPORT void yub_client_reg_kickout_other_client_cb(const char *json_extension,
                                                           yub_client_kickout_other_cb_func cb,
                                                           const void *user_data);
/* The library's version text, owned by the library (never freed by the host). */
YUB_SDK_EXPORT const char *yub_client_version(void);
/* The logged-in account, lower-cased; "" while not logged in. The text is
   the library's: the host does not free it. */
YUB_SDK_EXPORT const char *yub_client_current_user_account(void);
/* The push device token sent with the next login. */
YUB_SDK_EXPORT void yub_client_update_apns_token(const char *device_token);

/* Multi-port push configuration: styled JSON with "switch_open" (1 open, 2
   closed) when set or synced; when read, "switch_open" and, when stored,
   "show_detail", "fromh", "fromm", "toh", "tom". The sync callback's json_ext
   is NULL. */
typedef void (*yub_client_multiport_push_config_cb_func)(int res_code, const char *content, const char *json_ext,
                                                         const void *user_data);
YUB_SDK_EXPORT void yub_client_reg_sync_multiport_push_config_cb(const char *json_extension,
                                                                 yub_client_multiport_push_config_cb_func cb,
                                                                 const void *user_data);
/* switch_content: {"switch_open":1|2, "fromh","fromm","toh","tom"}; not an
   object or not logged in: no callback. */
YUB_SDK_EXPORT void yub_client_set_multiport_push_config(const char *switch_content, const char *json_extension,
                                                         yub_client_multiport_push_config_cb_func cb,
                                                         const void *user_data);
YUB_SDK_EXPORT void yub_client_get_multiport_push_config(const char *json_extension,
                                                         yub_client_multiport_push_config_cb_func cb,
                                                         const void *user_data);

/* The server's current time in milliseconds since 1970, and whether it was
   computed from the last server answer and the local clock (true) or is a
   fresh answer (false). With calc_local true a known time is answered
   without asking the server. Not logged in and no time known yet: 20001
   and 0. */
typedef void (*yub_client_get_server_current_time_cb_func)(int res_code, bool calc_local, uint64_t time_ms,
                                                         const void *user_data);
YUB_SDK_EXPORT void yub_client_get_server_current_time(bool calc_local,
                                                       yub_client_get_server_current_time_cb_func cb,
                                                       const char *json_extension, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_CLIENT_H_ */
