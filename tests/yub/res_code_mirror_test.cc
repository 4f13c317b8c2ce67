// The public result codes mirror the library's own. The checks are made by
// the compiler: a code added to one list only leaves one of the switches
// below without its case (an error here), and a value that differs fails a
// static assertion.
#include <gtest/gtest.h>

#include "core/core/result_code.h"
#include "yub_sdk/yub_res_code.h"

#pragma GCC diagnostic error "-Wswitch"

namespace {

constexpr int kNoTwin = -1;

constexpr int PublicTwin(base::core::ResCode code) {
  switch (code) {
    case base::core::kResSuccess: return kYUBResSuccess;
    case base::core::kResWrongToken: return kYUBResWrongToken;
    case base::core::kResForbidden: return kYUBResForbidden;
    case base::core::kResTimeoutError: return kYUBResTimeoutError;
    case base::core::kResParameterError: return kYUBResParameterError;
    case base::core::kResConnectionError: return kYUBResConnectionError;
    case base::core::kResFrequently: return kYUBResFrequently;
    case base::core::kResLimitExceeded: return kYUBResLimitExceeded;
    case base::core::kResServerError: return kYUBResServerError;
    case base::core::kResResourceExpired: return kYUBResResourceExpired;
    case base::core::kResLinkFailed: return kYUBResLinkFailed;
    case base::core::kResUploadStopped: return kYUBResUploadStopped;
    case base::core::kResDownloadStopped: return kYUBResDownloadStopped;
    case base::core::kResDownloadIncomplete: return kYUBResDownloadIncomplete;
    case base::core::kResUploadError: return kYUBResUploadError;
    case base::core::kResMsgNotConvertible: return kYUBResMsgNotConvertible;
    case base::core::kResAttachmentOnDisk: return kYUBResAttachmentOnDisk;
    case base::core::kResUploadFailed: return kYUBResUploadFailed;
    case base::core::kResUploadRefused: return kYUBResUploadRefused;
    case base::core::kResImportOpenFailed: return kYUBResImportOpenFailed;
    case base::core::kResImportPageFailed: return kYUBResImportPageFailed;
    case base::core::kResMemberListSyncing: return kYUBResMemberListSyncing;
    case base::core::kResSDKNotReady: return kYUBResSDKNotReady;
    case base::core::kResNotLogined: return kYUBResNotLogined;
    case base::core::kResAlreadyLogined: return kYUBResAlreadyLogined;
    case base::core::kResEnterDataFormat: return kYUBResEnterDataFormat;
  }
  return kNoTwin;
}

constexpr int InternalTwin(YUBResCode code) {
  switch (code) {
    case kYUBResSuccess: return base::core::kResSuccess;
    case kYUBResWrongToken: return base::core::kResWrongToken;
    case kYUBResForbidden: return base::core::kResForbidden;
    case kYUBResTimeoutError: return base::core::kResTimeoutError;
    case kYUBResParameterError: return base::core::kResParameterError;
    case kYUBResConnectionError: return base::core::kResConnectionError;
    case kYUBResFrequently: return base::core::kResFrequently;
    case kYUBResLimitExceeded: return base::core::kResLimitExceeded;
    case kYUBResServerError: return base::core::kResServerError;
    case kYUBResResourceExpired: return base::core::kResResourceExpired;
    case kYUBResLinkFailed: return base::core::kResLinkFailed;
    case kYUBResUploadStopped: return base::core::kResUploadStopped;
    case kYUBResDownloadStopped: return base::core::kResDownloadStopped;
    case kYUBResDownloadIncomplete: return base::core::kResDownloadIncomplete;
    case kYUBResUploadError: return base::core::kResUploadError;
    case kYUBResMsgNotConvertible: return base::core::kResMsgNotConvertible;
    case kYUBResAttachmentOnDisk: return base::core::kResAttachmentOnDisk;
    case kYUBResUploadFailed: return base::core::kResUploadFailed;
    case kYUBResUploadRefused: return base::core::kResUploadRefused;
    case kYUBResImportOpenFailed: return base::core::kResImportOpenFailed;
    case kYUBResImportPageFailed: return base::core::kResImportPageFailed;
    case kYUBResMemberListSyncing: return base::core::kResMemberListSyncing;
    case kYUBResSDKNotReady: return base::core::kResSDKNotReady;
    case kYUBResNotLogined: return base::core::kResNotLogined;
    case kYUBResAlreadyLogined: return base::core::kResAlreadyLogined;
    case kYUBResEnterDataFormat: return base::core::kResEnterDataFormat;
  }
  return kNoTwin;
}

// Both ways round, each code's twin has its value.
constexpr bool Mirrored(base::core::ResCode code) {
  return PublicTwin(code) == code && InternalTwin(static_cast<YUBResCode>(PublicTwin(code))) == code;
}

static_assert(Mirrored(base::core::kResSuccess));
static_assert(Mirrored(base::core::kResWrongToken));
static_assert(Mirrored(base::core::kResForbidden));
static_assert(Mirrored(base::core::kResTimeoutError));
static_assert(Mirrored(base::core::kResParameterError));
static_assert(Mirrored(base::core::kResConnectionError));
static_assert(Mirrored(base::core::kResFrequently));
static_assert(Mirrored(base::core::kResLimitExceeded));
static_assert(Mirrored(base::core::kResServerError));
static_assert(Mirrored(base::core::kResResourceExpired));
static_assert(Mirrored(base::core::kResLinkFailed));
static_assert(Mirrored(base::core::kResUploadStopped));
static_assert(Mirrored(base::core::kResDownloadStopped));
static_assert(Mirrored(base::core::kResDownloadIncomplete));
static_assert(Mirrored(base::core::kResUploadError));
static_assert(Mirrored(base::core::kResMsgNotConvertible));
static_assert(Mirrored(base::core::kResAttachmentOnDisk));
static_assert(Mirrored(base::core::kResUploadFailed));
static_assert(Mirrored(base::core::kResUploadRefused));
static_assert(Mirrored(base::core::kResImportOpenFailed));
static_assert(Mirrored(base::core::kResImportPageFailed));
static_assert(Mirrored(base::core::kResMemberListSyncing));
static_assert(Mirrored(base::core::kResSDKNotReady));
static_assert(Mirrored(base::core::kResNotLogined));
static_assert(Mirrored(base::core::kResAlreadyLogined));
static_assert(Mirrored(base::core::kResEnterDataFormat));

TEST(ResCodeMirror, EveryPublicCodeHasItsInternalTwin) {
  for (YUBResCode code : {kYUBResSuccess, kYUBResWrongToken, kYUBResForbidden, kYUBResTimeoutError, kYUBResParameterError,
                          kYUBResConnectionError, kYUBResFrequently, kYUBResLimitExceeded, kYUBResServerError,
                          kYUBResResourceExpired, kYUBResLinkFailed, kYUBResUploadStopped, kYUBResDownloadStopped,
                          kYUBResDownloadIncomplete, kYUBResUploadError, kYUBResMsgNotConvertible,
                          kYUBResAttachmentOnDisk, kYUBResUploadFailed, kYUBResUploadRefused, kYUBResImportOpenFailed,
                          kYUBResImportPageFailed, kYUBResMemberListSyncing, kYUBResSDKNotReady, kYUBResNotLogined,
                          kYUBResAlreadyLogined, kYUBResEnterDataFormat})
    EXPECT_EQ(InternalTwin(code), static_cast<int>(code)) << code;
}

}  // namespace
