#ifndef YUB_LIB_API_YUB_RES_CODE_H_
#define YUB_LIB_API_YUB_RES_CODE_H_

// The IM library's managers name the kit's result codes (the one list lives
// in the core layer, shared with the chatroom library) as their own.
#include "core/core/result_code.h"

namespace yub {

using base::core::ResCode;
using base::core::kResSuccess;
using base::core::kResForbidden;
using base::core::kResTimeoutError;
using base::core::kResParameterError;
using base::core::kResConnectionError;
using base::core::kResFrequently;
using base::core::kResLimitExceeded;
using base::core::kResServerError;
using base::core::kResResourceExpired;
using base::core::kResUploadStopped;
using base::core::kResDownloadStopped;
using base::core::kResDownloadIncomplete;
using base::core::kResUploadError;
using base::core::kResMsgNotConvertible;
using base::core::kResAttachmentOnDisk;
using base::core::kResUploadFailed;
using base::core::kResUploadRefused;
using base::core::kResImportOpenFailed;
using base::core::kResImportPageFailed;
using base::core::kResMemberListSyncing;
using base::core::kResSDKNotReady;
using base::core::kResNotLogined;
using base::core::kResAlreadyLogined;

}  // namespace yub

#endif  // YUB_LIB_API_YUB_RES_CODE_H_
