/* Object storage: upload scenes, uploads of local files, downloads of message
   attachments and of URLs, stops, quick transfer and the exchange of a safe
   URL for its origin. Callbacks run on the library's threads (the core thread
   or the HTTP transfer thread); every text lives only for the call. A NULL
   text reads as "", a NULL callback is allowed everywhere: the transfer still
   runs. */
#ifndef YUB_SDK_YUB_ULK_H_
#define YUB_SDK_YUB_ULK_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Outcome of yub_ulk_init_config. */
typedef enum YUBUlkInitConfigResultType {
  kYUBUlkInitConfigResultOverLimit = 0, /* more custom scenes than allowed (10): nothing initialised */
  kYUBUlkInitConfigResultAllDone = 1,   /* every scene initialised or ignored */
  kYUBUlkInitConfigResultSomeFailed = 2,
  kYUBUlkInitConfigResultAllFailed = 3,
} YUBUlkInitConfigResultType;

/* Result type, result JSON {"yub_ulk_init_config_retcode", "..._succeed",
   "..._ignore", "..._failure"}, extension (""). */
typedef void (*yub_ulk_init_config_cb_func)(YUBUlkInitConfigResultType result, const char *result_json,
                                            const char *json_ext, const void *user_data);
/* Result code, the object's download URL (only with 200, else ""),
   {"res_id"} (global callback: {"call_id", "res_id"}). An upload ends with
   one of:
   200: the object is stored: the store took every block;
   10200: the upload was stopped;
   10207: the store answered a block with a success status but did not take
   it (an error text, a body that is not a JSON object, no body; a body
   longer than 64 KiB with another 2xx status);
   408: the transfer failed (no connection, cut short or timed out), or the
   store's answer was none to read (a 200 longer than 64 KiB, a status line
   no server means);
   10404: the file cannot be read: nothing at the path, not a regular file
   (a folder, a FIFO, a device; a symbolic link to a regular file is read),
   one that cannot be opened (no descriptor left, no permission: such an
   upload takes no token of its scene), or it became shorter than it was
   when the upload opened it (bytes added meanwhile are not sent);
   10414: an option of another kind (see yub_ulk_upload_ex);
   10508: refused, and nothing uploaded: the scene has no token, or the
   "task_id" names an upload not yet answered (that one goes on untouched);
   20001: not logged in, and nothing uploaded;
   or the status from 300 to 599 that the store answered a block with (a
   redirect is not followed: it carries no block). A document also ends with
   the server's code when the server refuses it an id (see
   yub_ulk_upload_ex). */
typedef void (*yub_ulk_upload_cb_func)(int res_code, const char *url, const char *json, const void *user_data);
/* Result code, file path, call id, res id, extension (NULL). The file is at
   the path only when the code is 200, a regular file of its own; a failed
   download leaves a file the host had there as it was (but see 10404).
   A download a function of this header asked for ends with one of:
   200: the whole file came: its answer's body ended where the answer said
   it ends (its Content-Length, the chunked end, the range of a partial
   answer, or the close of an answer that names no length), and a download
   of a known size (a file message's "size", "download_filesize") has the
   object of that very size (a plain download: the server answered 200);
   10206: stopped;
   10207: the answers ended before the whole file came, after its retries
   (answers with a part or with no content included, whether the size was
   known or not; a partial answer of an object smaller than the known size
   or of an untold one, or whose body runs past its range; a later try that
   brought another body than the first answer announced, a shorter one
   say); or a resumed file, when the store names no object (no strong ETag,
   no Last-Modified a second older than its answer's Date), that is not the
   MD5 its message declares: nothing is left at or beside the path, it is
   not tried again, and the next download starts over;
   408: the transfer failed (no connection, cut short or timed out), after
   its retries;
   413: the body passed the known size (a file message's "size",
   "download_filesize"), the size a message declares or the host's
   "attachment_download_max_size" (global configuration, bytes; 4 GiB by
   default), also when its answer named no length, or the store announced
   an object larger than the known size (the total of a partial answer);
   10404: the file could not be written (a full disk) or moved into place:
   what stood beside the path was not the file written (an entry another
   writer of its folder put there, a link among them); one put there at the
   very moment of the move leaves nothing at the path;
   10414: a message that is not a JSON object, no http or https URL, or no
   place to write;
   508: the resource expired;
   20001: not logged in (a safe URL, which the server exchanges for its
   origin, asked for before a login);
   or the status from 300 to 599 that the server answered with (a status
   line outside the statuses servers mean is a failed transfer: 408).
   A download the library starts itself reports to yub_ulk_reg_download_cb
   with the codes that function names. */
typedef void (*yub_ulk_download_cb_func)(int res_code, const char *file_path, const char *call_id, const char *res_id,
                                         const char *json_ext, const void *user_data);
typedef void (*yub_ulk_upload_prg_cb_func)(int64_t uploaded_size, int64_t total_size, const char *json,
                                           const void *user_data);
typedef void (*yub_ulk_download_prg_cb_func)(int64_t downloaded_size, int64_t total_size, const char *json_ext,
                                             const void *user_data);
typedef void (*yub_ulk_upload_speed_cb_func)(int64_t bytes_per_second, const char *json, const void *user_data);
typedef void (*yub_ulk_download_speed_cb_func)(int64_t bytes_per_second, const char *json_ext,
                                               const void *user_data);
typedef void (*yub_ulk_upload_info_cb_func)(int64_t transferred_size, int64_t average_speed, const char *json,
                                            const void *user_data);
typedef void (*yub_ulk_download_info_cb_func)(int64_t transferred_size, int64_t average_speed, const char *json_ext,
                                              const void *user_data);
/* Result code, origin URL. */
typedef void (*yub_ulk_safeurl_to_originurl_cb_func)(int res_code, const char *origin_url, const void *user_data);

/* Scenes: a JSON array of {"yub_ulk_tag_name", "yub_ulk_tag_survival_time"}.
   Before a login nothing is set up: each scene named fails with 20001 (not
   logged in), result type 3 (1 when the text names no scene). */
YUB_SDK_EXPORT void yub_ulk_init_config(const char *scenes, yub_ulk_init_config_cb_func cb, const char *json_ext,
                                        const void *user_data);
/* Global callbacks: transfers the library starts itself (received
   attachments and their thumbnails) report here; the C transfer functions
   never do. Such a download ends with 200 (the whole file), 10206 (stopped),
   508 (the resource expired) or 408 for every other failure, a body past its
   declared size and a full disk included. */
YUB_SDK_EXPORT void yub_ulk_reg_download_cb(yub_ulk_download_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_ulk_reg_upload_cb(yub_ulk_upload_cb_func cb, const void *user_data);

/* The attachment of a message JSON into the user folder. */
YUB_SDK_EXPORT void yub_ulk_download_media(const char *msg, yub_ulk_download_cb_func cb, const void *user_data,
                                           yub_ulk_download_prg_cb_func prg_cb, const void *prg_user_data);
YUB_SDK_EXPORT void yub_ulk_download_media_ex(const char *msg, const char *json_ext, yub_ulk_download_cb_func cb,
                                              const void *user_data, yub_ulk_download_prg_cb_func prg_cb,
                                              const void *prg_user_data, yub_ulk_download_speed_cb_func speed_cb,
                                              const void *speed_user_data, yub_ulk_download_info_cb_func info_cb,
                                              const void *info_user_data);
/* Stops the download of the message's "res_id", else its "client_msg_id". */
YUB_SDK_EXPORT void yub_ulk_stop_download_media(const char *msg);

/* Uploads to scene "yub_default_profile_icon" / to `tag`. */
YUB_SDK_EXPORT void yub_ulk_upload(const char *local_file, yub_ulk_upload_cb_func cb, const void *user_data,
                                   yub_ulk_upload_prg_cb_func prg_cb, const void *prg_user_data);
YUB_SDK_EXPORT void yub_ulk_upload2(const char *local_file, const char *tag, yub_ulk_upload_cb_func cb,
                                    const void *user_data, yub_ulk_upload_prg_cb_func prg_cb,
                                    const void *prg_user_data);
/* options: a JSON object: "task_id", "continue_trans", "upload_tag" (default
   "yub_default_profile_icon"); another text uploads with the defaults. An
   integer option ("upload_type", "source_type", "pic_type", "low_limit",
   "low_time", "timeout") given with another kind (1.5, true, "1", a number
   out of range) is answered 10414 and nothing is uploaded. A document
   ("upload_type" 1, see yub_doctrans.h) is answered without a request 10414
   when its "source_type" or "pic_type" is none of the listed ones or absent,
   10404 when its file cannot be read and 20001 before a login; when the
   server refuses it an id, with the server's code, and 10508 when the answer
   names no id. */
YUB_SDK_EXPORT void yub_ulk_upload_ex(const char *local_file, const char *options, yub_ulk_upload_cb_func cb,
                                      const void *user_data, yub_ulk_upload_prg_cb_func prg_cb,
                                      const void *prg_user_data, yub_ulk_upload_speed_cb_func speed_cb,
                                      const void *speed_user_data, yub_ulk_upload_info_cb_func info_cb,
                                      const void *info_user_data);
/* As yub_ulk_upload_ex with "upload_tag" set to `tag` (or the default when
   `tag` is empty). */
YUB_SDK_EXPORT void yub_ulk_upload_ex2(const char *local_file, const char *tag, const char *options,
                                       yub_ulk_upload_cb_func cb, const void *user_data,
                                       yub_ulk_upload_prg_cb_func prg_cb, const void *prg_user_data,
                                       yub_ulk_upload_speed_cb_func speed_cb, const void *speed_user_data,
                                       yub_ulk_upload_info_cb_func info_cb, const void *info_user_data);
YUB_SDK_EXPORT void yub_ulk_stop_upload_ex(const char *task_id);

/* A URL (http or https) into the user folder, named by the URL's MD5. */
YUB_SDK_EXPORT void yub_ulk_download(const char *url, yub_ulk_download_cb_func cb, const void *user_data,
                                     yub_ulk_download_prg_cb_func prg_cb, const void *prg_user_data);
/* options: "task_id", "download_filesize" (known size: a resumable
   download), "saveas_filepath" (a full path; none or a relative one: the
   user folder's resource folder). A resumable download that ended before
   its file was whole (cut short, timed out, stopped) keeps what it stored in
   "<path>.tmp" and "<path>.cfg" beside its path; the next download of the
   same URL and size to that path goes on from there, any other starts over.
   It goes on only with the object it began: it names it by the store's
   validator (a strong ETag, else a Last-Modified at least a second older
   than its answer's Date), and an object stored again meanwhile comes whole
   from its start. A resume without such a validator could not tell a
   changed object (an object stored again within the second of its
   Last-Modified keeps it), and this function takes no MD5 to check the
   file against: a download whose store names no object so never goes on,
   it starts over. A state kept by an earlier version, which names no
   object, starts over, and so does one that stored the whole size (the
   transfer that stored it never ended).
   An answer that cannot go on (a refusal, a full disk, a body too large)
   leaves nothing beside the path. */
YUB_SDK_EXPORT void yub_ulk_download_ex(const char *url, const char *options, yub_ulk_download_cb_func cb,
                                        const void *user_data, yub_ulk_download_prg_cb_func prg_cb,
                                        const void *prg_user_data, yub_ulk_download_speed_cb_func speed_cb,
                                        const void *speed_user_data, yub_ulk_download_info_cb_func info_cb,
                                        const void *info_user_data);
YUB_SDK_EXPORT void yub_ulk_stop_download_ex(const char *task_id);

/* Non-zero: an upload whose content the store holds already completes at
   once (default on). */
YUB_SDK_EXPORT void yub_ulk_set_quick_trans(int quick_trans);
/* Result code and origin URL; before a login 20001 (not logged in) and "". */
YUB_SDK_EXPORT void yub_ulk_safeurl_to_originurl(const char *safe_url, const char *json_ext,
                                                 yub_ulk_safeurl_to_originurl_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_ULK_H_ */
