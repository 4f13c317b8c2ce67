#ifndef YUB_SERVICE_SERVICE_MISC_MISC_TAGS_H_
#define YUB_SERVICE_SERVICE_MISC_MISC_TAGS_H_

// Command ids of service 6 and the tags of its bodies, shared by the misc
// service, the upload-token cache and the managers that fill or read them.

#include <cstdint>

#include "core/core/transfer/upload_address.h"

namespace yub {
namespace service {

enum MiscCommand : uint8_t {
  kMiscCidGetUlkToken = 1,        // request; also a push the library only accepts
  kMiscCidNotifySDKLogUpload = 3, // push
  kMiscCidCommitSDKLogUrl = 4,
  kMiscCidTransAudio = 5,
  kMiscCidDocTransToken = 7,
  kMiscCidNotifyDocTrans = 8,     // push
  kMiscCidDocTransInfo = 9,
  kMiscCidDocTransInfoList = 10,
  kMiscCidDelDocTrans = 11,
  kMiscCidNotifyNetDetect = 12,   // push
  kMiscCidUploadNetDetect = 13,
  kMiscCidNotifyCmd = 16,         // push
  kMiscCidSyncAntispam = 17,
  kMiscCidQuickTrans = 18,
  kMiscCidBackupUpload = 19,
  kMiscCidBackupList = 20,
  kMiscCidBackupDelete = 21,
  kMiscCidSafeUrlToOrigin = 22,
  kMiscCidServerTime = 23,
};

// An upload-token record as the server issues it (the reading both
// libraries share): tag 1 the bucket, 2 the object, 3 the token.
using base::core::UlkTokenTag;
using base::core::kUlkTokenTagBucket;
using base::core::kUlkTokenTagDownloadUrl;
using base::core::kUlkTokenTagObject;
using base::core::kUlkTokenTagSurvivalTime;
using base::core::kUlkTokenTagToken;

// The property of a token request (command 1).
enum UlkTokenRequestTag : uint32_t {
  kUlkTokenRequestTagSurvivalTime = 7,  // only when above 0
  kUlkTokenRequestTagScene = 8,
};

// Quick transfer (command 18): the request's MD5; the reply's stored URL
// (percent-encoded) and size threshold.
enum QuickTransTag : uint32_t {
  kQuickTransTagMd5 = 1,
  kQuickTransTagUrl = 2,
  kQuickTransTagThreshold = 4,
};

// Safe URL to origin URL (command 22).
enum SafeUrlTag : uint32_t {
  kSafeUrlRequestTagUrl = 0,
  kSafeUrlReplyTagOrigin = 1,
};

// The server command push (command 16): tag 1 the command text.
constexpr uint32_t kCmdNotifyTagCommand = 1;

// A transcoding record (answers of commands 9 and 10, push 8).
enum DocTransRecordTag : uint32_t {
  kDocTransTagId = 1,
  kDocTransTagName = 2,
  kDocTransTagUrlPrefix = 3,
  kDocTransTagSize = 4,
  kDocTransTagSourceType = 5,
  kDocTransTagState = 6,
  kDocTransTagPicType = 7,
  kDocTransTagPageNum = 9,
  kDocTransTagPicInfo = 10,  // a JSON array text
  kDocTransTagExt = 11,
  kDocTransTagFlag = 12,
};
// A record in this state is shown without its upload log.
constexpr int32_t kDocTransStateWithoutUploadLog = 4;

// The transcoding token request (command 7); numbers as decimal text.
enum DocTransTokenRequestTag : uint32_t {
  kDocTransTokenTagName = 1,
  kDocTransTokenTagSourceType = 2,
  kDocTransTokenTagPicType = 3,
  kDocTransTokenTagSize = 4,
  kDocTransTokenTagExt = 5,
};

// A page of transcoding records (command 10).
enum DocTransListRequestTag : uint32_t {
  kDocTransListTagLastId = 1,  // only when not empty
  kDocTransListTagLimit = 2,
};

// Upload scenes every cache holds.
inline constexpr char kPROFILE_TOKEN_TAG[] = "yub_default_profile_icon";
inline constexpr char kIMRESOURCE_TOKEN_TAG[] = "yub_default_im";
inline constexpr char kSYSTEM_TOKEN_TAG[] = "yub_system";
inline constexpr char kSYSTEM_ULK_SCENE_TOKEN_TAG[] = "yub_system_ulk_scene";

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_MISC_MISC_TAGS_H_
