/*
 * Runs the document transcoding requests: fetching an upload token, reading one record or a page,
 * deleting a record, and passing on results the server pushes. The public requests post themselves
 * to the core thread, where a Do method calls the misc service and the reply is turned into a code
 * and, for the reads, JSON text. An upload's token reply goes to the continuation, which carries
 * on with the job. Records read from the server are joined with their upload log through
 * UlklogManager unless they are in state 4; pushed results go out without a log.
 */
#include "yub_lib/doctrans/doctrans_manager.h"

#include <json/json.h>

#include <cstdint>
#include <climits>
#include <list>
#include <memory>
#include <set>
#include <utility>

#include "extension/file_util/file_util.h"
#include "extension/log/log.h"
#include "extension/strings/string_format.h"
#include "extension/thread/thread_checker.h"
#include "extension/thread/thread_manager.h"
#include "yub_lib/api/yub_res_code.h"
#include "yub_lib/helper/json_helper.h"
#include "yub_lib/http/ulklog_manager.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_service_interface.h"
#include "yub_service/service/misc/misc_tags.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {

namespace {

using service::DocTransRecordTag;

// Decides whether a record's upload log is looked up. The read callbacks leave such records out of
// the log query, and ListText gives them an empty log.
bool IsState4(const base::core::Property& record) {
  return record.get_int32(service::kDocTransTagState) == service::kDocTransStateWithoutUploadLog;
}

// A number outside int's range reads as 0.
int IntOrZero(int64_t value) {
  return value < INT32_MIN || value > INT32_MAX ? 0 : static_cast<int>(value);
}

// The value taken as text, then its leading decimal digits; 0 when there are
// none (also for arrays, objects and null).
int LeadingInteger(const Json::Value& value) {
  // Checked before asString, which fails on arrays and objects.
  if (!value.isNumeric() && !value.isString())
    return 0;
  const std::string text = value.asString();
  int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      break;
    number = number * 10 + (c - '0');
    // Checked after each digit, so the number entering the next round is at most 2147483647 and
    // the multiplication stays well inside 64 bits. "12ab" gives 12, "-5" gives 0 because the sign
    // is no digit, and "2147483648" gives 0.
    if (number > INT32_MAX)
      return 0;
  }
  return static_cast<int>(number);
}

// An integral value in 64 bits; 0 for anything else.
int64_t IntegerOf(const Json::Value& value) {
  // A number written as text is not converted: "300" gives 0 here, while LeadingInteger reads it
  // as 300.
  return value.isIntegral() && value.isInt64() ? value.asInt64() : 0;
}

// One "pic_info" element per object of the record's tag-10 array.
void AppendPicInfo(const std::string& variants, Json::Value& info) {
  // Text that is empty, does not parse or is no array leaves info without a "pic_info" key; the
  // key first appears with the first object appended.
  Json::Value array;
  if (variants.empty() || !ParseJsonString(variants, array) || !array.isArray())
    return;
  for (const Json::Value& element : array) {
    if (!element.isObject())
      continue;
    Json::Value pic(Json::objectValue);
    // An element with type 2, size 5000, width "1280px" and height 720 becomes quality 2, size
    // 5000, width 1280 and height 720. A missing member reads as null and so gives 0.
    pic["quality"] = IntOrZero(IntegerOf(element["type"]));
    pic["size"] = static_cast<Json::Int64>(IntegerOf(element["size"]));
    pic["width"] = LeadingInteger(element["width"]);
    pic["height"] = LeadingInteger(element["height"]);
    info["pic_info"].append(pic);
  }
}

std::string InfoText(const base::core::Property& record, const service::UlkLog& log) {
  return GetNoStyledJsonString(DocTransManager::GetDocTransInfoJsonValueByProp(record, log));
}

// The page JSON: each record with its log, each log serving one record only.
std::string ListText(const std::list<base::core::Property>& records, int count, std::list<service::UlkLog> logs) {
  // The logs are taken by value because matching uses them up.
  Json::Value page(Json::objectValue);
  // The count the server sent, passed on as it is; it is not worked out from the number of records
  // in this page.
  page["count"] = count;
  for (const base::core::Property& record : records) {
    service::UlkLog matched;
    if (!IsState4(record)) {
      const std::string id = record.get_string(service::kDocTransTagId);
      for (auto it = logs.begin(); it != logs.end(); ++it) {
        if (it->uuid == id) {
          matched = std::move(*it);
          // The log's content has been moved out, so the emptied entry must not be matched again.
          // If two records carry the same id and there is one log for it, the first record gets
          // the log and the second is written with an empty one.
          logs.erase(it);
          break;
        }
      }
    }
    // The append creates the array, so a page without records has a count but no "infos" key.
    page["infos"].append(DocTransManager::GetDocTransInfoJsonValueByProp(record, matched));
  }
  return GetNoStyledJsonString(page);
}

void RunIfSet(const DocTransManager::ResultCallback& callback, int code, const std::string& text) {
  if (callback)
    callback(code, text);
}

// The completion of a job that never reached the object store, with the
// code that says why.
void Unstarted(const UploadData& job, int code) {
  if (!job.complete_cb)
    return;
  // Only the code and the job's two ids are filled in. The task id is the one the job came with,
  // since no document token has been taken over at this point.
  UploadCompletedCallbackParam param;
  param.res_code = code;
  param.upload_data.call_id = job.call_id;
  param.upload_data.task_id = job.task_id;
  job.complete_cb(&param);
}

// 200 when the job can be asked for: 10414 for a document whose types are
// none of the listed ones (absent ones included), 10404 for a file that
// cannot be read, as any upload's; the job's size is set on the way.
int JobCheck(UploadData& job) {
  // The types are checked before the file is opened, so a job with both an unlisted type and an
  // unreadable file is refused for its type.
  if (job.upload_type != 1 || (job.pic_type != kYUBDocTranscodingImageTypeJPG &&
                               job.pic_type != kYUBDocTranscodingImageTypePNG))
    return kResMsgNotConvertible;
  // A range check: it relies on the listed file types being consecutive values from PPT to PDF.
  if (job.source_type < kYUBDocTranscodingFileTypePPT || job.source_type > kYUBDocTranscodingFileTypePDF)
    return kResMsgNotConvertible;
  // Opened here, once: the upload reads its blocks through this file.
  if (!job.OpenSource())
    return kResUploadError;
  job.file_size = job.source->size();
  // An empty file is refused with the same code as one that cannot be opened.
  return job.file_size > 0 ? kResSuccess : kResUploadError;
}

}  // namespace

// ---- upload ----

void DocTransManager::DocTransFile(UploadData job, Continuation continuation) {
  // The lambda is mutable so that the job and the continuation can be moved out of it; it is
  // therefore good for one run only.
  nbase::ThreadManager::PostTask(service::kThreadCore, ToWeakCallback([this, job, continuation]() mutable {
                                   DoDocTransFile(std::move(job), std::move(continuation));
                                 }),
                                 FROM_HERE);
}

void DocTransManager::DoDocTransFile(UploadData job, Continuation continuation) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // JobCheck also opens the source and sets file_size in this job, so it must run before the
  // request is filled and before the job is captured for the reply.
  const int check = JobCheck(job);
  if (check != kResSuccess) {
    YLOG_ERR("[doctrans]document upload refused before its request: {0}") << check;
    Unstarted(job, check);
    return;
  }
  service::IMiscService* misc = service::GetMiscService();
  if (!misc) {
    Unstarted(job, kResNotLogined);
    return;
  }
  // JobCheck has limited both types to listed values and the size to more than zero, so the cast
  // of the size to unsigned cannot wrap.
  base::core::Property request;
  request.put_string(service::kDocTransTokenTagName, job.name);
  request.put_uint8(service::kDocTransTokenTagSourceType, static_cast<uint8_t>(job.source_type));
  request.put_uint8(service::kDocTransTokenTagPicType, static_cast<uint8_t>(job.pic_type));
  request.put_uint64(service::kDocTransTokenTagSize, static_cast<uint64_t>(job.file_size));
  request.put_string(service::kDocTransTokenTagExt, job.doc_trans_ext);
  // The job travels inside the reply's callback; the manager keeps no list of uploads waiting for
  // their token.
  misc->Invoke_GetDocTransUlkToken(
      request, ToWeakCallback([this, job, continuation](base::core::IAsynCallbackParam* reply) {
        GetDocTransTokenCallback(job, continuation, reply);
      }));
}

void DocTransManager::GetDocTransTokenCallback(UploadData job, const Continuation& continuation,
                                               base::core::IAsynCallbackParam* reply) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* param = dynamic_cast<service::GetDocTransTokenParam*>(reply);
  // A refusal ends the upload with the server's code; an answer that cannot
  // be read or names no document (which would be logged and resumed under the
  // empty id) as an upload without a token.
  const int code = param ? param->code : kResUploadRefused;
  // A reply of another type leaves param null, but code is then kResUploadRefused, so the first
  // test is true and param is not dereferenced. A success with an empty token is reported as
  // kResUploadRefused too.
  if (code != kResSuccess || param->doc_token.empty()) {
    YLOG_ERR("get doc trans token fail {0}") << code;
    Unstarted(job, code != kResSuccess ? code : kResUploadRefused);
    return;
  }
  YLOG_APP("get doc trans token {0}") << param->doc_token;
  // Set before the job is copied into the task below, so the continuation receives the document's
  // token as its task id.
  job.continue_trans = true;
  job.task_id = param->doc_token;
  const base::core::Property token = param->token;
  // Posted to the thread this already runs on, not called directly, so the progress report below
  // reaches the host before the continuation starts. The continuation is called without a test and
  // must not be empty.
  nbase::ThreadManager::PostTask(
      service::kThreadCore, [continuation, job, token] { continuation(job, token); }, FROM_HERE);
  if (job.progress_cb) {
    // A first report with nothing sent yet; it tells the host the task id before the upload
    // begins.
    UploadProgressCallbackParam progress(job.file_size, 0, job.task_id);
    job.progress_cb(&progress);
  }
}

// ---- one record ----

void DocTransManager::GetDocTransInfo(const std::string& id, ResultCallback callback) {
  nbase::ThreadManager::PostTask(
      service::kThreadCore, ToWeakCallback([this, id, callback] { DoGetDocTransInfo(id, callback); }), FROM_HERE);
}

void DocTransManager::DoGetDocTransInfo(const std::string& id, const ResultCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadCore);
  service::IMiscService* misc = service::GetMiscService();
  if (!misc) {
    RunIfSet(callback, kResNotLogined, "");
    return;
  }
  misc->Invoke_GetDocTransInfo(id, ToWeakCallback([this, callback](base::core::IAsynCallbackParam* reply) {
                                 GetDocTransInfoCallback(callback, reply);
                               }));
}

void DocTransManager::GetDocTransInfoCallback(const ResultCallback& callback, base::core::IAsynCallbackParam* reply) {
  DCHECK_ON_THREAD(service::kThreadCore);
  // A reply of another type gives null and is reported as code 0 with empty text; a refusal keeps
  // the server's code.
  auto* param = dynamic_cast<service::GetDocTransInfoParam*>(reply);
  if (!param || param->code != kResSuccess) {
    RunIfSet(callback, param ? param->code : 0, "");
    return;
  }
  // Copied, because the log query below answers later, when the reply object may be gone.
  const base::core::Property record = param->bag;
  if (IsState4(record)) {
    RunIfSet(callback, kResSuccess, InfoText(record, service::UlkLog()));
    return;
  }
  const int code = param->code;
  // The query's own result code is ignored: a missing log does not fail the request. The host then
  // still gets the record with the server's code, only without the log's details.
  UlklogManager::GetInstance()->QueryLogByUUIDAsync(
      record.get_string(service::kDocTransTagId),
      ToWeakCallback([record, code, callback](int, const std::unique_ptr<std::string>&,
                                              const std::unique_ptr<service::UlkLog>& log) {
        RunIfSet(callback, code, InfoText(record, log ? *log : service::UlkLog()));
      }));
}

// ---- a page of records ----

void DocTransManager::GetDocTransInfoList(const std::string& last_id, int limit, ResultCallback callback) {
  nbase::ThreadManager::PostTask(
      service::kThreadCore,
      ToWeakCallback([this, last_id, limit, callback] { DoGetDocTransInfoList(last_id, limit, callback); }),
      FROM_HERE);
}

void DocTransManager::DoGetDocTransInfoList(const std::string& last_id, int limit, const ResultCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadCore);
  service::IMiscService* misc = service::GetMiscService();
  if (!misc) {
    RunIfSet(callback, kResNotLogined, "");
    return;
  }
  base::core::Property request;
  // The tag is left out altogether for an empty last_id, so the request carries only the limit.
  if (!last_id.empty())
    request.put_string(service::kDocTransListTagLastId, last_id);
  request.put_int32(service::kDocTransListTagLimit, limit);
  misc->Invoke_GetDocTransInfoList(request, ToWeakCallback([this, callback](base::core::IAsynCallbackParam* reply) {
                                     GetDocTransInfoListCallback(callback, reply);
                                   }));
}

void DocTransManager::GetDocTransInfoListCallback(const ResultCallback& callback,
                                                  base::core::IAsynCallbackParam* reply) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* param = dynamic_cast<service::GetDocTransInfoListParam*>(reply);
  if (!param || param->code != kResSuccess) {
    RunIfSet(callback, param ? param->code : 0, "");
    return;
  }
  // A set, so an id that occurs in several records is asked for once. Records in state 4 and
  // records without an id are not looked up.
  std::set<std::string> ids;
  for (const base::core::Property& record : param->records) {
    const std::string id = record.get_string(service::kDocTransTagId);
    if (!IsState4(record) && !id.empty())
      ids.insert(id);
  }
  // With nothing to look up, the page is answered at once and the log query is skipped.
  if (ids.empty()) {
    RunIfSet(callback, kResSuccess, ListText(param->records, param->count, {}));
    return;
  }
  const int code = param->code;
  const int count = param->count;
  // The list is moved out of the reply, so code and count are read first and param->records is not
  // used after this. The lambda below keeps its own copy for the later answer.
  std::list<base::core::Property> records = std::move(param->records);
  UlklogManager::GetInstance()->QueryLogsAsync(
      ids, ToWeakCallback([records, code, count, callback](
                              int, const std::unique_ptr<std::list<service::UlkLog>>& logs) {
        // A query that yields no list still delivers the page, each record being written with an
        // empty log.
        RunIfSet(callback, code, ListText(records, count, logs ? *logs : std::list<service::UlkLog>()));
      }));
}

// ---- delete ----

void DocTransManager::DelDocTrans(const std::string& id, ResultCallback callback) {
  nbase::ThreadManager::PostTask(service::kThreadCore,
                                 ToWeakCallback([this, id, callback] { DoDelDocTrans(id, callback); }), FROM_HERE);
}

void DocTransManager::DoDelDocTrans(const std::string& id, const ResultCallback& callback) {
  DCHECK_ON_THREAD(service::kThreadCore);
  service::IMiscService* misc = service::GetMiscService();
  if (!misc) {
    RunIfSet(callback, kResNotLogined, "");
    return;
  }
  // The lambda needs the callback alone. The host gets the server's code and empty text, with 0
  // standing for a reply of another type.
  misc->Invoke_DelDocTrans(id, ToWeakCallback([callback](base::core::IAsynCallbackParam* reply) {
                             auto* param = dynamic_cast<service::DelDocTransInfoParam*>(reply);
                             RunIfSet(callback, param ? param->code : 0, "");
                           }));
}

// ---- the server's results ----

void DocTransManager::NotifyDocTransCb(base::core::IAsynCallbackParam* param) {
  DCHECK_ON_THREAD(service::kThreadCore);
  auto* pushed = dynamic_cast<service::DocTransRetParam*>(param);
  if (!pushed)
    return;
  if (pushed->code != kResSuccess) {
    // A failed result carries no text, so the host cannot tell from this notice which document it
    // concerns.
    notify_cb_.Run(pushed->code, std::string());
    return;
  }
  YLOG_APP("notify doc trans code {0}, {1}") << pushed->bag.get_int32(service::kDocTransTagState)
                                             << pushed->bag.get_string(service::kDocTransTagId);
  notify_cb_.Run(kResSuccess, InfoText(pushed->bag, service::UlkLog()));
}

// ---- the host's forms ----

std::string DocTransManager::GetSourceFileUrl(const std::string& url_prefix, int file_type) {
  switch (file_type) {
    case kYUBDocTranscodingFileTypePPT:
      return url_prefix + ".ppt";
    case kYUBDocTranscodingFileTypePPTX:
      return url_prefix + ".pptx";
    case kYUBDocTranscodingFileTypePDF:
      return url_prefix + ".pdf";
    default:
      // An unlisted type gives an empty text, not the bare prefix.
      return std::string();
  }
}

std::string DocTransManager::GetPicUrl(const std::string& url_prefix, int pic_type, int quality, int page) {
  const char* suffix = pic_type == kYUBDocTranscodingImageTypeJPG   ? ".jpg"
                       : pic_type == kYUBDocTranscodingImageTypePNG ? ".png"
                                                                    : nullptr;
  if (!suffix)
    return std::string();
  // The prefix is an argument and not part of the format, so a percent sign in it is kept as it
  // is. Prefix "p", PNG, quality 2 and page 3 give "p_2_3.png".
  return nbase::StringPrintf("%s_%d_%d", url_prefix.c_str(), quality, page) + suffix;
}

Json::Value DocTransManager::GetDocTransInfoJsonValueByProp(const base::core::Property& record,
                                                            const service::UlkLog& log) {
  Json::Value info(Json::objectValue);
  const std::string id = record.get_string(service::kDocTransTagId);
  info["id"] = id;
  info["name"] = record.get_string(service::kDocTransTagName);
  info["url_prefix"] = record.get_string(service::kDocTransTagUrlPrefix);
  info["size"] = static_cast<Json::UInt64>(record.get_uint64(service::kDocTransTagSize));
  info["source_type"] = record.get_int32(service::kDocTransTagSourceType);
  info["state"] = record.get_int32(service::kDocTransTagState);
  info["pic_type"] = record.get_int32(service::kDocTransTagPicType);
  info["page_num"] = record.get_int32(service::kDocTransTagPageNum);
  info["ext"] = record.get_string(service::kDocTransTagExt);
  info["flag"] = record.get_string(service::kDocTransTagFlag);
  // Defaults that stay unless the log belongs to this record, so both keys are present in the JSON
  // either way.
  info["upload_status"] = 0;
  info["file_path"] = "";
  // Callers may pass an empty log or one for another document; comparing the ids keeps a foreign
  // status and path out of the record.
  if (log.uuid == id) {
    // A status outside the known range leaves the 0 set above.
    if (log.status >= service::kUlkLogStatusNone && log.status <= service::kUlkLogStatusCompleted)
      info["upload_status"] = log.status;
    Json::Value where;
    if (!log.json_exten.empty() && ParseJsonString(log.json_exten, where) && where.isObject()) {
      // Looking the key up in a non-const object adds it as null when it is missing, so the string
      // test below covers an absent path as well as one of another type.
      const Json::Value& path = where["upload_file_path"];
      info["file_path"] = path.isString() ? path.asString() : std::string();
    }
  }
  AppendPicInfo(record.get_string(service::kDocTransTagPicInfo), info);
  return info;
}

}  // namespace yub
