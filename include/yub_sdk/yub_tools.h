/* Tool functions: folders, digests and identifiers. Each returned text is
   allocated by the library, never NULL unless memory ran out, and freed by
   the host with yub_global_free_str_buf. NULL text arguments read as "". */
#ifndef YUB_SDK_YUB_TOOLS_H_
#define YUB_SDK_YUB_TOOLS_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Kinds of data kept in folders of their own inside a user's folder. */
enum YUBAppDataType {
  kYUBAppDataTypeImage = 1, /* "image" */
  kYUBAppDataTypeAudio = 2, /* "audio" */
  kYUBAppDataTypeVideo = 3  /* "video"; any other value gives "res" */
};

/* The account's data folder: the library's data folder, the MD5 text of the
   trimmed account and "/"; the data folder itself for an account that is
   empty once trimmed. No folder is created. */
YUB_SDK_EXPORT char *yub_tool_get_user_appdata_dir(const char *account_id);
/* The account's folder for one kind of data (a YUBAppDataType value),
   ending with "/"; "" when the account is NULL or empty once trimmed. */
YUB_SDK_EXPORT char *yub_tool_get_user_specific_appdata_dir(const char *account_id, int app_data_type);
/* The local application-data folder the host gave at initialisation. */
YUB_SDK_EXPORT char *yub_tool_get_local_appdata_dir(void);
/* The folder of the library's module, ending with "/". */
YUB_SDK_EXPORT char *yub_tool_get_cur_module_dir(void);
/* 32 lower-case hexadecimal digits of the MD5 of the text's bytes. */
YUB_SDK_EXPORT char *yub_tool_get_md5(const char *input);
/* The same for a file's content; "" when the file cannot be read. */
YUB_SDK_EXPORT char *yub_tool_get_file_md5(const char *file_path);
/* A new identifier: 36 lower-case hexadecimal digits and hyphens (8-4-4-4-12). */
YUB_SDK_EXPORT char *yub_tool_get_uuid(void);

/* The client-side word filter's answer: whether a rule hit, the code of the
   last operation that hit (0 none, 1 replaced, 2 and 3 reported) and the text
   after replacements; json_ext is NULL. */
typedef void (*yub_tool_filter_client_antispam_cb_func)(bool succeed, int ret, const char *text,
                                                        const char *json_ext, const void *user_data);
/* Filters `text` through the word list the server named after login (with
   "client_antispam" on): through the library `lib_name`, or every library
   when it is empty or NULL. Matches of replacing rules become `replace_str`,
   in which $& is the match, $1 a group, $$ a dollar. Answers exactly once:
   at once with (false, 0, text) when the filter is off, no list is held or
   no library has that name, else from the library's global thread. A rule
   that runs past its matching limits counts as no hit. */
YUB_SDK_EXPORT void yub_tool_filter_client_antispam_async(const char *text, const char *replace_str,
                                                          const char *lib_name, const char *json_extension,
                                                          yub_tool_filter_client_antispam_cb_func cb,
                                                          const void *user_data);

/* The server's text of an audio message: (result code, text, NULL). */
typedef void (*yub_tool_get_audio_text_cb_func)(int res_code, const char *text, const char *json_extension,
                                                const void *user_data);
/* Asks the server for the text of an audio message. json_audio is a JSON
   object as the audio message carries it: "mime" (media type), "samp"
   (sample rate) and "url" (texts), "dur" (duration, an unsigned integer);
   absent keys read as "" and 0. Answers once: from the core thread with the
   server's code and text, or, without asking the server and still after the
   call returned, with 414 (not a JSON object, or a "dur" that is no unsigned
   integer) or 20001 (no login). json_extension is not read. */
YUB_SDK_EXPORT void yub_tool_get_audio_text_async(const char *json_audio, const char *json_extension,
                                                  yub_tool_get_audio_text_cb_func cb, const void *user_data);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_TOOLS_H_ */
