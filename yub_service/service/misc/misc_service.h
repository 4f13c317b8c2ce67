#ifndef YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_H_
#define YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "extension/callback/weak_callback.h"
#include "yub_service/callback_slot.h"
#include "yub_service/request/command.h"
#include "yub_service/service/misc/misc_protocol.h"
#include "yub_service/service/misc/misc_service_interface.h"
#include "core/core/transfer/upload_token_cache.h"

namespace yub {
namespace service {

using base::core::UlkTokenCache;

// The scenes every init of core 0's token cache sets up, in order.
const std::vector<std::string>& DefaultUlkTokenTags();

// Service 6 of core 0: server time, upload tokens (through its token cache),
// SDK-log and history-backup records, transcoding records, quick transfer,
// safe URLs, the antispam list, network detection and the server's pushes on
// service 6; also the local exception relay of the stores. Invoke_,
// Register and token-cache methods may be called from any thread; answers,
// pushes and every callback run on the core thread.
//
// A push is acknowledged (marked read) only once a receiver took it: with no
// callback registered for it, or for a command the service does not know,
// the notification stays on the server.
class MiscService : public IMiscService, public nbase::SupportWeakCallback {
 public:
  static const Command<MiscService, GetUlkTokenRequest, GetUlkTokenResponse> kGetUlkToken;
  static const Command<MiscService, CommitSDKLogUrlRequest> kCommitSDKLogUrl;
  static const Command<MiscService, PropertyRequest, TextReply> kTransAudioMsg;
  static const Command<MiscService, PropertyRequest, DocTransGetTokenResponse> kGetDocTransUlkToken;
  static const Command<MiscService, TextRequest, PropertyReply> kGetDocTransInfo;
  static const Command<MiscService, PropertyRequest, DocTransGetInfoListResponse> kGetDocTransInfoList;
  static const Command<MiscService, TextRequest> kDelDocTrans;
  static const Command<MiscService, TextRequest> kUploadNetDetect;
  static const Command<MiscService, PropertyRequest, PropertyReply> kSyncAntispam;
  static const Command<MiscService, PropertyRequest, PropertyReply> kGetQuickTransInfo;
  static const Command<MiscService, PropertyRequest, PropertyReply> kLocalLogsBackupUpload;
  static const Command<MiscService, PropertyRequest, LocalLogsBackupAsyncListFromSrvResponse>
      kLocalLogsBackupDownload;
  static const Command<MiscService, LocalLogsBackupRemoveRequest, PropertyReply> kDeleteLocalLogsBackup;
  static const Command<MiscService, UlkSafeURLToOriginURLRequest, UlkSafeURLToOriginURLResponse>
      kSafeURLToOriginURL;
  static const Command<MiscService, EmptyRequest, GetCurrentServerTimeResponse> kGetCurrentServerTime;

  MiscService();
  ~MiscService() override;

  void Release() override;
  int OnPacket(base::core::LinkFrame& frame, const nbase::Unpack& body) override;
  bool OnWaitablePacket(base::core::LinkFrame& frame, const nbase::Unpack& body,
                        const base::core::CoreCallback& callback) override;

  // ---- upload tokens (the token cache, on the caller's thread) ----
  void Invoke_InitUlkCache(const std::map<std::string, int32_t>& scenes, const ServiceCallback& callback) override;
  int GetCustomUlkTagMaxCount() override { return UlkTokenCache::GetCustomUlkTagMaxCount(); }
  // 0 token handed out, 1 scene not in the cache, 2 no token cached.
  int FetchUlkToken(base::core::Property& token, const std::string& tag) override;
  UlkTokenCache& token_cache() { return token_cache_; }

  // ---- commands ----
  void Invoke_CommitSDKLogUrl(const std::string& url, const ServiceCallback& callback,
                              const std::function<void(int)>& completion) override;
  void Invoke_TransAudioMsg(const base::core::Property& audio, const ServiceCallback& callback) override;
  void Invoke_GetDocTransUlkToken(const base::core::Property& document, const ServiceCallback& callback) override;
  void Invoke_GetDocTransInfo(const std::string& id, const ServiceCallback& callback) override;
  void Invoke_GetDocTransInfoList(const base::core::Property& page, const ServiceCallback& callback) override;
  void Invoke_DelDocTrans(const std::string& id, const ServiceCallback& callback) override;
  void Invoke_UploadNetDetect(const std::string& data, const ServiceCallback& callback) override;
  void Invoke_SyncAntispam(const base::core::Property& request, const ServiceCallback& callback) override;
  // `user_data` comes back in the QuickTransFileParam whatever the result.
  void Invoke_GetQuickTransInfo(const base::core::Property& request, void* user_data,
                                const ServiceCallback& callback) override;
  void Invoke_LocalLogsBackupUpload(const base::core::Property& record, void* unused,
                                    const ServiceCallback& callback) override;
  void Invoke_LocalLogsBackupDownload(const base::core::Property& request, void* unused,
                                      const ServiceCallback& callback) override;
  void Invoke_DeleteLocalLogsBackup(uint64_t id, void* unused, const ServiceCallback& callback) override;
  void Invoke_SafeURLToOriginURL(const std::string& url, const ServiceCallback& callback) override;
  void Invoke_GetCurrentServerTime(const ServiceCallback& callback) override;

  // ---- pushes and local reports ----
  // Each replaces its callback; an empty one clears it.
  void RegisterNotifySDKLogUploadCallback(ServiceCallback callback) override {
    sdk_log_upload_cb_.Set(std::move(callback));
  }
  void RegisterNotifyDocTransCallback(ServiceCallback callback) override {
    doc_trans_cb_.Set(std::move(callback));
  }
  void RegisterNotifyNetDetectCallback(ServiceCallback callback) override {
    net_detect_cb_.Set(std::move(callback));
  }
  void RegisterNotifyCmdCallback(ServiceCallback callback) override {
    cmd_cb_.Set(std::move(callback));
  }
  void RegisterExcepionReportCallback(ServiceCallback callback) override;
  // Posts the report to the core thread; dropped there when no callback is set.
  void Invoke_ReportExcetion(SDKException kind, const std::string& text) override;

 private:
  using PushCallback = CallbackSlot<base::core::IAsynCallbackParam*>;

  void OnGetUlkTokenAnswer(CommandAnswer<GetUlkTokenRequest, GetUlkTokenResponse>& answer);
  void OnWaitPacket_CommitSDKURL(CommandAnswer<CommitSDKLogUrlRequest>& answer);
  void OnWaitPacket_TransAudioMsg(CommandAnswer<PropertyRequest, TextReply>& answer);
  void OnWaitPacket_GetDocTransUlkToken(CommandAnswer<PropertyRequest, DocTransGetTokenResponse>& answer);
  void OnWaitPacket_GetDocTransInfoList(CommandAnswer<PropertyRequest, DocTransGetInfoListResponse>& answer);
  void OnWaitPacket_DelDocTrans(CommandAnswer<TextRequest>& answer);
  void OnWaitPacket_UploadNetDetect(CommandAnswer<TextRequest>& answer);
  void OnWaitPacket_GetQuickTransInfo(CommandAnswer<PropertyRequest, PropertyReply>& answer);
  void OnLocalLogsBackupDownload(CommandAnswer<PropertyRequest, LocalLogsBackupAsyncListFromSrvResponse>& answer);
  void OnSafeURLToOriginURL(CommandAnswer<UlkSafeURLToOriginURLRequest, UlkSafeURLToOriginURLResponse>& answer);
  void OnGetCurrentServerTime(CommandAnswer<EmptyRequest, GetCurrentServerTimeResponse>& answer);
  // The answers whose content is the reply's one property.
  template <typename Param, typename Request>
  void OnPropertyAnswer(CommandAnswer<Request, PropertyReply>& answer);

  // Pushes 8, 12 and 16: one property for the registered receiver. Without
  // one the push stays unread on the server, unless `receiver_optional`: the
  // library has then handled it by reading it.
  template <typename Param>
  int OnPropertyPush(const base::core::LinkFrame& frame, const nbase::Unpack& body, const PushCallback& receiver,
                     bool receiver_optional = false);
  int OnPacket_NotifySDKLogUpload(const base::core::LinkFrame& frame);

  UlkTokenCache token_cache_;
  PushCallback sdk_log_upload_cb_;
  PushCallback doc_trans_cb_;
  PushCallback net_detect_cb_;
  PushCallback cmd_cb_;
  PushCallback exception_report_cb_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MISC_MISC_SERVICE_H_
