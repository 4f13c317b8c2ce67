// The public result codes mirror the library's own. The checks are made by
// the compiler: a code added to one list only leaves one of the switches
// below without its case (an error here), and a value that differs fails a
// static assertion.
#include <gtest/gtest.h>

#include "yub_lib/api/yub_res_code.h"
#include "yub_sdk/yub_res_code.h"

#pragma GCC diagnostic error "-Wswitch"

namespace {

constexpr int kNoTwin = -1;

constexpr int PublicTwin(yub::ResCode code) {
  switch (code) {
    case yub::kResSuccess: return kYUBResSuccess;
    case yub::kResTimeoutError: return kYUBResTimeoutError;
    case yub::kResParameterError: return kYUBResParameterError;
    case yub::kResConnectionError: return kYUBResConnectionError;
    case yub::kResFrequently: return kYUBResFrequently;
    case yub::kResServerError: return kYUBResServerError;
    case yub::kResUploadError: return kYUBResUploadError;
    case yub::kResMsgNotConvertible: return kYUBResMsgNotConvertible;
    case yub::kResMemberListSyncing: return kYUBResMemberListSyncing;
    case yub::kResSDKNotReady: return kYUBResSDKNotReady;
    case yub::kResNotLogined: return kYUBResNotLogined;
    case yub::kResAlreadyLogined: return kYUBResAlreadyLogined;
  }
  return kNoTwin;
}

constexpr int InternalTwin(YUBResCode code) {
  switch (code) {
    case kYUBResSuccess: return yub::kResSuccess;
    case kYUBResTimeoutError: return yub::kResTimeoutError;
    case kYUBResParameterError: return yub::kResParameterError;
    case kYUBResConnectionError: return yub::kResConnectionError;
    case kYUBResFrequently: return yub::kResFrequently;
    case kYUBResServerError: return yub::kResServerError;
    case kYUBResUploadError: return yub::kResUploadError;
    case kYUBResMsgNotConvertible: return yub::kResMsgNotConvertible;
    case kYUBResMemberListSyncing: return yub::kResMemberListSyncing;
    case kYUBResSDKNotReady: return yub::kResSDKNotReady;
    case kYUBResNotLogined: return yub::kResNotLogined;
    case kYUBResAlreadyLogined: return yub::kResAlreadyLogined;
  }
  return kNoTwin;
}

// Both ways round, each code's twin has its value.
constexpr bool Mirrored(yub::ResCode code) {
  return PublicTwin(code) == code && InternalTwin(static_cast<YUBResCode>(PublicTwin(code))) == code;
}

static_assert(Mirrored(yub::kResSuccess));
static_assert(Mirrored(yub::kResTimeoutError));
static_assert(Mirrored(yub::kResParameterError));
static_assert(Mirrored(yub::kResConnectionError));
static_assert(Mirrored(yub::kResFrequently));
static_assert(Mirrored(yub::kResServerError));
static_assert(Mirrored(yub::kResUploadError));
static_assert(Mirrored(yub::kResMsgNotConvertible));
static_assert(Mirrored(yub::kResMemberListSyncing));
static_assert(Mirrored(yub::kResSDKNotReady));
static_assert(Mirrored(yub::kResNotLogined));
static_assert(Mirrored(yub::kResAlreadyLogined));

TEST(ResCodeMirror, EveryPublicCodeHasItsInternalTwin) {
  for (YUBResCode code : {kYUBResSuccess, kYUBResTimeoutError, kYUBResParameterError, kYUBResConnectionError,
                          kYUBResFrequently, kYUBResServerError, kYUBResUploadError, kYUBResMsgNotConvertible,
                          kYUBResMemberListSyncing, kYUBResSDKNotReady, kYUBResNotLogined,
                          kYUBResAlreadyLogined})
    EXPECT_EQ(InternalTwin(code), static_cast<int>(code)) << code;
}

}  // namespace
