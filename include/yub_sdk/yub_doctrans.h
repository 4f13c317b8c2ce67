/* Document transcoding: the server turns an uploaded presentation or PDF into
   one picture per page. A document is sent with yub_ulk_upload_ex and the
   options {"upload_type":1, "name", "source_type", "pic_type",
   "doc_trans_ext"}; its result then arrives through the notice registered
   with yub_doctrans_reg_notify_cb. Records are JSON objects {"id", "name",
   "url_prefix", "size", "source_type", "state", "pic_type", "page_num", "ext",
   "flag", "upload_status", "file_path", "pic_info": [{"quality", "size",
   "width", "height"}]}. Callbacks run on the library's threads; every text
   lives only for the call. A NULL text reads as "". */
#ifndef YUB_SDK_YUB_DOCTRANS_H_
#define YUB_SDK_YUB_DOCTRANS_H_

#include "yub_sdk/yub_sdk_defs.h"

YUB_SDK_EXTERN_C_BEGIN

/* Type of a document's source file. */
typedef enum YUBDocTranscodingFileType {
  kYUBDocTranscodingFileTypePPT = 1,
  kYUBDocTranscodingFileTypePPTX = 2,
  kYUBDocTranscodingFileTypePDF = 3,
} YUBDocTranscodingFileType;

/* Type of its page pictures. */
typedef enum YUBDocTranscodingImageType {
  kYUBDocTranscodingImageTypeJPG = 10,
  kYUBDocTranscodingImageTypePNG = 11,
} YUBDocTranscodingImageType;

/* A page picture's quality: a number the server names in "pic_info", put
   into the page URL unchanged. */
typedef int YUBDocTranscodingQuality;

/* Result code, a record (a page: {"count", "infos"}; "" on failure and for a
   deletion), user data. 20001: called before login. */
typedef void (*yub_doctrans_opt_cb_func)(int res_code, const char *json, const void *user_data);

/* Replaces the receiver of transcoding results (a NULL callback: none). */
YUB_SDK_EXPORT void yub_doctrans_reg_notify_cb(const char *json_ext, yub_doctrans_opt_cb_func cb,
                                               const void *user_data);
YUB_SDK_EXPORT void yub_doctrans_get_info(const char *id, const char *json_ext, yub_doctrans_opt_cb_func cb,
                                          const void *user_data);
/* The records after `id` (all from the first when ""), at most `limit`. */
YUB_SDK_EXPORT void yub_doctrans_get_info_list(const char *id, int limit, const char *json_ext,
                                               yub_doctrans_opt_cb_func cb, const void *user_data);
YUB_SDK_EXPORT void yub_doctrans_del_info(const char *id, const char *json_ext, yub_doctrans_opt_cb_func cb,
                                          const void *user_data);
/* The source file's URL; "" for another type. Freed with
   yub_global_free_str_buf. */
YUB_SDK_EXPORT char *yub_doctrans_get_source_file_url(const char *url_prefix, int file_type);
/* A page picture's URL ("<prefix>_<quality>_<page>.jpg"); "" for another
   picture type. Freed with yub_global_free_str_buf. */
YUB_SDK_EXPORT char *yub_doctrans_get_page_url(const char *url_prefix, int img_type, int quality, int page_num);

YUB_SDK_EXTERN_C_END

#endif /* YUB_SDK_YUB_DOCTRANS_H_ */
