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
    case base::core::kResTimeoutError: return kYUBResTimeoutError;
    case base::core::kResParameterError: return kYUBResParameterError;
    case base::core::kResConnectionError: return kYUBResConnectionError;
    case base::core::kResFrequently: return kYUBResFrequently;
    case base::core::kResServerError: return kYUBResServerError;
    case base::core::kResUploadError: return kYUBResUploadError;
    case base::core::kResMsgNotConvertible: return kYUBResMsgNotConvertible;
    case base::core::kResMemberListSyncing: return kYUBResMemberListSyncing;
    case base::core::kResSDKNotReady: return kYUBResSDKNotReady;
    case base::core::kResNotLogined: return kYUBResNotLogined;
    case base::core::kResAlreadyLogined: return kYUBResAlreadyLogined;
  }
  return kNoTwin;
}

constexpr int InternalTwin(YUBResCode code) {
  switch (code) {
    case kYUBResSuccess: return base::core::kResSuccess;
    case kYUBResTimeoutError: return base::core::kResTimeoutError;
    case kYUBResParameterError: return base::core::kResParameterError;
    case kYUBResConnectionError: return base::core::kResConnectionError;
    case kYUBResFrequently: return base::core::kResFrequently;
    case kYUBResServerError: return base::core::kResServerError;
    case kYUBResUploadError: return base::core::kResUploadError;
    case kYUBResMsgNotConvertible: return base::core::kResMsgNotConvertible;
    case kYUBResMemberListSyncing: return base::core::kResMemberListSyncing;
    case kYUBResSDKNotReady: return base::core::kResSDKNotReady;
    case kYUBResNotLogined: return base::core::kResNotLogined;
    case kYUBResAlreadyLogined: return base::core::kResAlreadyLogined;
  }
  return kNoTwin;
}

// Both ways round, each code's twin has its value.
constexpr bool Mirrored(base::core::ResCode code) {
  return PublicTwin(code) == code && InternalTwin(static_cast<YUBResCode>(PublicTwin(code))) == code;
}

static_assert(Mirrored(base::core::kResSuccess));
static_assert(Mirrored(base::core::kResTimeoutError));
static_assert(Mirrored(base::core::kResParameterError));
static_assert(Mirrored(base::core::kResConnectionError));
static_assert(Mirrored(base::core::kResFrequently));
static_assert(Mirrored(base::core::kResServerError));
static_assert(Mirrored(base::core::kResUploadError));
static_assert(Mirrored(base::core::kResMsgNotConvertible));
static_assert(Mirrored(base::core::kResMemberListSyncing));
static_assert(Mirrored(base::core::kResSDKNotReady));
static_assert(Mirrored(base::core::kResNotLogined));
static_assert(Mirrored(base::core::kResAlreadyLogined));

TEST(ResCodeMirror, EveryPublicCodeHasItsInternalTwin) {
  for (YUBResCode code : {kYUBResSuccess, kYUBResTimeoutError, kYUBResParameterError, kYUBResConnectionError,
                          kYUBResFrequently, kYUBResServerError, kYUBResUploadError, kYUBResMsgNotConvertible,
                          kYUBResMemberListSyncing, kYUBResSDKNotReady, kYUBResNotLogined,
                          kYUBResAlreadyLogined})
    EXPECT_EQ(InternalTwin(code), static_cast<int>(code)) << code;
}

}  // namespace
