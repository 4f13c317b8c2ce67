/* Message-history functions: the local history of the logged-in account
   (queries, status changes, deletion, export and import of the database file)
   and the history kept on the server (queries and deletion). Local results come
   on the library's message-history thread, server results on its core thread.
   Session types: 0 one-to-one, 1 team, 5 super team. */
#ifndef YUB_SDK_YUB_MSGLOG_H_
#define YUB_SDK_YUB_MSGLOG_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* One message: result code, client message id, message JSON, extension text. */
typedef void (*yub_msglog_query_single_cb_func)(int res_code, const char *msg_id, const char *result,
                                                const char *json_ext, const void *user_data);
/* A query result {"count", "source", "content"}: result code, session id,
   session type, result JSON, extension text. */
typedef void (*yub_msglog_query_cb_func)(int res_code, const char *id, int to_type, const char *result,
                                         const char *json_ext, const void *user_data);
/* A session-wide change: result code, session id, session type, extension text. */
typedef void (*yub_msglog_modify_ex_cb_func)(int res_code, const char *id, int to_type, const char *json_ext,
                                             const void *user_data);

/* A server-side page query. */
typedef struct {
  int to_type;
  int limit_count;
  int64_t from_time;
  int64_t end_time;
  int64_t end_msg_id;
  bool reverse;
  bool need_save_to_local;
  bool auto_download_attachment;
  const int *msg_type_list; /* message types, or NULL */
  int msg_type_count;
  bool is_exclusion_type; /* true: msg_type_list names the types to leave out */
} YUBOnlineMsgQueryInfo;

/* A server-side keyword search. */
typedef struct {
  int to_type;
  int limit_count;
  int64_t from_time;
  int64_t end_time;
  bool reverse;
} YUBKeywordMsgQueryInfo;

YUB_SDK_EXPORT void yub_msglog_query_msg_by_id_async(const char *client_msg_id, const char *json_extension,
                                                     yub_msglog_query_single_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_query_msg_async(const char *account_id, int to_type, int limit_count,
                                               int64_t anchor_msg_time, const char *json_extension,
                                               yub_msglog_query_cb_func cb, const void *user_data);
/* The server-side queries (a page, a keyword search) still waiting for the
   server when a logout lets the account go are answered 20001, as the texts
   it ends are. They leave out, neither handing it on nor storing it, a
   message whose id, sender or receiver is not UTF-8 text, or a team
   notification naming such a member; "count" counts what is left. */
YUB_SDK_EXPORT void yub_msglog_query_msg_online_async(const char *id, int to_type, int limit_count, int64_t from_time,
                                                      int64_t end_time, int64_t end_msg_id, bool reverse,
                                                      bool need_save_to_local, const char *json_extension,
                                                      yub_msglog_query_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_query_msg_online_async2(const char *id, yub_msglog_query_cb_func cb,
                                                       const void *user_data, YUBOnlineMsgQueryInfo info);
YUB_SDK_EXPORT void yub_msglog_query_msg_by_keyword_online_async(const char *id, const char *keyword,
                                                                 yub_msglog_query_cb_func cb, const void *user_data,
                                                                 YUBKeywordMsgQueryInfo info);
YUB_SDK_EXPORT void yub_msglog_query_the_message_of_the_specified_type_async(
    int to_type, const char *id, int limit_count, int64_t from_time, int64_t end_time,
    const char *end_client_msg_id, bool reverse, const char *msg_types, const char *json_extension,
    yub_msglog_query_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_query_msg_by_options_async(int query_range, const char *ids, int limit_count,
                                                          int64_t from_time, int64_t end_time,
                                                          const char *end_client_msg_id, bool reverse, int msg_type,
                                                          const char *search_content, const char *json_extension,
                                                          yub_msglog_query_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_batch_status_read_async(const char *account_id, int to_type,
                                                       const char *json_extension, yub_msglog_modify_ex_cb_func cb,
                                                       const void *user_data);
/* cb: result code, client message id, extension text. */
YUB_SDK_EXPORT void yub_msglog_set_status_async(const char *msg_id, int msglog_status, const char *json_extension,
                                                yub_result_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_set_sub_status_async(const char *msg_id, int msglog_sub_status,
                                                    const char *json_extension, yub_result_cb_func cb,
                                                    const void *user_data);
YUB_SDK_EXPORT void yub_msglog_insert_msglog_async(const char *talk_id, const char *json_msg, bool need_update_session,
                                                   const char *json_extension, yub_result_cb_func cb,
                                                   const void *user_data);
YUB_SDK_EXPORT void yub_msglog_batch_status_delete_async(const char *account_id, int to_type,
                                                         const char *json_extension, yub_msglog_modify_ex_cb_func cb,
                                                         const void *user_data);
YUB_SDK_EXPORT void yub_msglog_delete_by_session_type_async(bool delete_sessions, int to_type,
                                                            const char *json_extension,
                                                            yub_msglog_modify_ex_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_delete_async(const char *session_id, int to_type, const char *msg_id,
                                            const char *json_extension, yub_result_cb_func cb,
                                            const void *user_data);
/* cb: result code, extension text. */
YUB_SDK_EXPORT void yub_msglog_delete_all_async(bool delete_sessions, const char *json_extension,
                                                yub_result_text_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_delete_by_time_async(const char *session_id, int to_type, uint64_t timestamp1,
                                                    uint64_t timestamp2, const char *json_extension,
                                                    yub_result_text_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_export_db_async(const char *dst_path, const char *json_extension,
                                               yub_result_text_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_msglog_import_db_async(const char *src_path, const char *json_extension,
                                               yub_result_text_cb_func res_cb, const void *res_user_data,
                                               yub_progress_cb_func prg_cb, const void *prg_user_data);
YUB_SDK_EXPORT void yub_msglog_update_localext_async(const char *msg_id, const char *local_ext,
                                                     const char *json_extension, yub_result_cb_func cb,
                                                     const void *user_data);
YUB_SDK_EXPORT void yub_msglog_read_all_async(const char *json_extension, yub_result_text_cb_func cb,
                                              const void *user_data);
/* cb: the server's result code and the account. */
YUB_SDK_EXPORT void yub_msglog_delete_history_online_async(const char *accid, bool delete_roam,
                                                           const char *json_extension, yub_result_text_cb_func cb,
                                                           const void *user_data);
/* Sends a read receipt for a received one-to-one message (message JSON with
   "to_type", "from_id", "client_msg_id", "time"); cb gets the code and
   [{"talk_id", "msg_timetag", "status"}] (only "talk_id" when answered
   without the server); 10414 when the JSON is no such message or its "time"
   is no integer; the extension is NULL. */
YUB_SDK_EXPORT void yub_msglog_send_receipt_async(const char *json_msg, const char *json_extension,
                                                  yub_result_cb_func cb, const void *user_data);
/* True when the peer has read this sent message. */
YUB_SDK_EXPORT bool yub_msglog_query_be_readed(const char *json_msg);
/* True when a read receipt covering this received message has been sent. */
YUB_SDK_EXPORT bool yub_msglog_query_receipt_sent(const char *json_msg);
/* Read receipts of peers: code 200 and [{"talk_id", "msg_timetag", "status":7}]. */
YUB_SDK_EXPORT void yub_msglog_reg_status_changed_cb(const char *json_extension, yub_result_cb_func cb,
                                                     const void *user_data);

/* Remote backup of the message history. Operations: 0 export, 1 import.
   Final states 5 to 18: 5 cancelled, 6 service missing, 7 no backup on the
   server, 8 backup list failed, 9 download failed, 10 archive cannot be
   opened, 11 archive cannot be parsed, 12 merge failed, 13 local database
   failed, 14 archive cannot be written, 15 upload failed, 16 registration
   failed, 17 success, 18 nothing to back up. Every function below is called
   on the library's backup thread. A package, encrypt, unpackage or decrypt
   function returns the path of the file it made (given back through
   release_buffer_cb) or NULL to keep the file. */
typedef struct {
  char *(*package_cb)(const char *file_path, const void *user_data);
  char *(*encrypt_cb)(const char *file_path, const char *encrypt_key, const void *user_data);
  const char *encrypt_key; /* stays on this device: it is not sent with the backup */
  void (*progress_cb)(int operate, float progress, const void *user_data);
  void (*complete_cb)(int operate, int state, const void *user_data);
  bool (*msg_filter_cb)(const char *msg_json, const void *user_data); /* NULL: every message */
  void (*release_buffer_cb)(void *text_pointer_address);
  const void *user_data;
} YUBLogsBackupExportInfo;

/* decrypt_cb gets the key text the server's backup record holds: empty for
   every backup this library made, since an export registers no key (its
   encrypt_key stays on this device). The host deciphers with the key it
   kept itself. */
typedef struct {
  char *(*unpackage_cb)(const char *file_path, const void *user_data);
  char *(*decrypt_cb)(const char *file_path, const char *recorded_key, const void *user_data);
  void (*progress_cb)(int operate, float progress, const void *user_data);
  void (*complete_cb)(int operate, int state, const void *user_data);
  void (*release_buffer_cb)(void *text_pointer_address);
  const void *user_data;
} YUBLogsBackupImportInfo;

/* True when the run started; false before login or while another runs. */
YUB_SDK_EXPORT bool yub_export_backup_to_remote(const YUBLogsBackupExportInfo *info);
YUB_SDK_EXPORT bool yub_import_backup_from_remote(const YUBLogsBackupImportInfo *info);
/* Both cancel whichever backup run is current. */
YUB_SDK_EXPORT void yub_cancel_export_backup_to_remote(void);
YUB_SDK_EXPORT void yub_cancel_import_backup_from_remote(void);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_MSGLOG_H_ */
