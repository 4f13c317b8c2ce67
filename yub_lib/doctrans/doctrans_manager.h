#ifndef YUB_LIB_DOCTRANS_DOCTRANS_MANAGER_H_
#define YUB_LIB_DOCTRANS_DOCTRANS_MANAGER_H_

#include <functional>
#include <string>

#include <json/value.h>

#include "core/core/core_callback_param.h"
#include "core/core/property.h"
#include "extension/callback/weak_callback.h"
#include "extension/memory/singleton.h"
#include "yub_lib/http/transfer_records.h"
#include "yub_service/callback_slot.h"
#include "yub_service/service/ulklog/ulklog_service.h"

namespace yub {

// Source file types of a transcoded document.
enum YUBDocTranscodingFileType { kYUBDocTranscodingFileTypePPT = 1, kYUBDocTranscodingFileTypePPTX = 2,
                                 kYUBDocTranscodingFileTypePDF = 3 };
// Picture types of its pages.
enum YUBDocTranscodingImageType { kYUBDocTranscodingImageTypeJPG = 10, kYUBDocTranscodingImageTypePNG = 11 };

// Document transcoding: the token that starts a document's upload, the
// server's records (one, a page, delete) merged with the local upload log,
// the server's result pushes, and the URLs of a document's files.
//
// Threads: entries may be called from any thread and only post to the core
// thread; requests, replies and pushes are handled there; records that need
// an upload-log lookup are answered from the universal I/O thread (103).
class DocTransManager : public nbase::SupportWeakCallback, public nbase::Singleton<DocTransManager, true> {
 public:
  // (result code, JSON text).
  using ResultCallback = std::function<void(int, const std::string&)>;
  // Uploads the job with the object-storage token the server handed out.
  using Continuation = std::function<void(UploadData, const base::core::Property&)>;
  // Replaces the receiver of the server's transcoding results.
  void RegisterNotifyDocTransCb(ResultCallback callback) { notify_cb_.Set(std::move(callback)); }
  void DocTransFile(UploadData job, Continuation continuation);
  void GetDocTransInfo(const std::string& id, ResultCallback callback);
  void GetDocTransInfoList(const std::string& last_id, int limit, ResultCallback callback);
  void DelDocTrans(const std::string& id, ResultCallback callback);
  // The misc service's push of one result (a service::DocTransRetParam).
  void NotifyDocTransCb(base::core::IAsynCallbackParam* param);

  // "" for a type outside the tables.
  static std::string GetSourceFileUrl(const std::string& url_prefix, int file_type);
  static std::string GetPicUrl(const std::string& url_prefix, int pic_type, int quality, int page);
  // The host's form of one record and the upload log of its document.
  static Json::Value GetDocTransInfoJsonValueByProp(const base::core::Property& record, const service::UlkLog& log);

 private:
  void DoDocTransFile(UploadData job, Continuation continuation);
  void GetDocTransTokenCallback(UploadData job, const Continuation& continuation,
                                base::core::IAsynCallbackParam* reply);
  void DoGetDocTransInfo(const std::string& id, const ResultCallback& callback);
  void GetDocTransInfoCallback(const ResultCallback& callback, base::core::IAsynCallbackParam* reply);
  void DoGetDocTransInfoList(const std::string& last_id, int limit, const ResultCallback& callback);
  void GetDocTransInfoListCallback(const ResultCallback& callback, base::core::IAsynCallbackParam* reply);
  void DoDelDocTrans(const std::string& id, const ResultCallback& callback);

  CallbackSlot<int, std::string> notify_cb_;
};

}  // namespace yub

#endif  // YUB_LIB_DOCTRANS_DOCTRANS_MANAGER_H_
