/* Global functions: releasing what the library hands out, the process proxy,
   database-error notices, exception reports. */
#ifndef YUB_SDK_YUB_GLOBAL_H_
#define YUB_SDK_YUB_GLOBAL_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Proxy kinds of yub_global_set_proxy. */
enum YUBProxyType {
  kYUBProxyNone = 0,
  kYUBProxyHttp11 = 1,
  kYUBProxySocks4 = 4,
  kYUBProxySocks4a = 5,
  kYUBProxySocks5 = 6
};

/* A failed per-user database operation: styled JSON with "db_name",
   "operation", "error_code", "error_description", "error_attach". Messages
   the history stores together and could not commit come in one record whose
   attach names them ("message_ids"); none of them is stored. Called on the
   library's core thread. */
typedef void (*yub_sdk_db_error_cb_func)(const char *error_json, const void *user_data);

/* A local exception: its kind and a text. Kind 1 (a store found the disk or
   its database full) comes with styled JSON holding "message" and
   "free_space" (MiB free where the data folder lies); other kinds with an
   empty text. Called on the library's core thread. */
typedef void (*yub_global_exception_report_cb_func)(int exception, const char *log, const void *user_data);

/* Steps of a proxy detection; every answer carries the last one. */
enum YUBProxyDetectStep {
  kYUBProxyDetectStepAllComplete = 5
};
/* The answer of a proxy detection: whether a messaging server's link address
   was reached through the proxy, the step, and json_params (always NULL). */
typedef void (*yub_global_detect_proxy_cb_func)(bool network_connect, int step, const char *json_params,
                                                const void *user_data);

/* Frees a text the library returned for the host to free. NULL is allowed. */
YUB_SDK_EXPORT void yub_global_free_str_buf(void *str);
/* Frees any other buffer the library handed out. NULL is allowed. */
YUB_SDK_EXPORT void yub_global_free_buf(void *data);
/* The proxy of every later transfer of the process. Type 0 clears it; the
   user name and password are kept for HTTP and SOCKS5 only. Other types are
   refused (logged). */
YUB_SDK_EXPORT void yub_global_set_proxy(int type, const char *host, int port, const char *user,
                                         const char *password);
/* Tests a proxy before the host sets it: a connection to the proxy through
   itself, then, a few seconds later, one to each link address the discovery
   service names, through the proxy. Answers exactly once: false inside the
   call, on the caller's thread, for type 0 or a test link that cannot start;
   else from the library's global thread, false when the proxy refuses or
   cannot be reached, else whether a link address was reached. The host name
   is resolved on the caller's thread. */
YUB_SDK_EXPORT void yub_global_detect_proxy(int type, const char *host, int port, const char *user,
                                            const char *password, yub_global_detect_proxy_cb_func cb,
                                            const void *user_data);
/* Needs an initialised library; registrations end with clean-up or logout. */
YUB_SDK_EXPORT void yub_global_reg_sdk_db_error_cb(yub_sdk_db_error_cb_func cb, const void *user_data);
/* Works before initialisation too; a later registration replaces it, NULL
   switches it off. json_extension is not read. */
YUB_SDK_EXPORT void yub_global_reg_exception_report_cb(const char *json_extension,
                                                       yub_global_exception_report_cb_func cb,
                                                       const void *user_data);

/* The cache files of one account: the regular files directly inside the
   folder file_type of the account's data folder whose names hold a dot,
   created at or after `timestamp` (seconds; 0 for all). login_id must name
   an account (not empty) and file_type one folder name (no "/", "\\", "."
   or ".."): otherwise the information callback gets "" and the deletion
   callback 414. The information is styled JSON with
   "file_type", "file_path", "total_size", "file_count". Called on the
   library's global thread. */
typedef void (*yub_global_get_sdk_cache_file_info_cb_func)(const char *info, const void *user_data);
typedef void (*yub_global_del_sdk_cache_file_cb_func)(int res_code, const void *user_data);
YUB_SDK_EXPORT void yub_global_get_sdk_cache_file_info_async(const char *login_id, const char *file_type,
                                                             int64_t timestamp, const char *json_extension,
                                                             yub_global_get_sdk_cache_file_info_cb_func cb,
                                                             const void *user_data);
/* Deletes what the information counts: 200 when every file went, 10404
   when some could not be deleted. */
YUB_SDK_EXPORT void yub_global_del_sdk_cache_file_async(const char *login_id, const char *file_type,
                                                        int64_t timestamp, const char *json_extension,
                                                        yub_global_del_sdk_cache_file_cb_func cb,
                                                        const void *user_data);

/* Sends the library's log files to the object store and names the archive
   to the server, after logging `feedback_str` (so it travels in the main
   log; it is sent nowhere else): the logs are packed 1 s later (3 s with a
   text), the archive goes only over https unless the host configured its own
   storage addresses, and it is deleted afterwards whatever happened. The
   callback comes once: the server's answer to the archive's address (200
   when it took it), or the code of the step that failed (10404 the logs
   could not be packed or read, 20001 no login, 20000 not initialised), an
   upload the store did not take ending as yub_ulk_upload_cb_func lists
   (10207, 408, 10508, or the store's status from 300 to 599).
   json_extension is not read. */
typedef void (*yub_global_sdk_feedback_cb_func)(int res_code, const void *user_data);
YUB_SDK_EXPORT void yub_global_sdk_feedback_async(const char *feedback_str, const char *json_extension,
                                                  yub_global_sdk_feedback_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_GLOBAL_H_ */
