#ifndef YUB_LIB_API_YUB_RES_CODE_H_
#define YUB_LIB_API_YUB_RES_CODE_H_

#include <cstdint>

namespace yub {

// Result codes the library itself hands to host callbacks; codes a server
// returns pass through unchanged. The public header yub_sdk/yub_res_code.h
// mirrors these for hosts (kRes<Name> is kYUBRes<Name> there), and a test that
// fails to compile keeps the two lists equal.
enum ResCode : int32_t {
  kResSuccess = 200,
  kResTimeoutError = 408,
  kResParameterError = 414,
  kResConnectionError = 415,
  kResFrequently = 416,
  kResServerError = 500,
  kResUploadError = 10404,
  kResMsgNotConvertible = 10414,
  kResMemberListSyncing = 10602,  // a super team's members are still being fetched
  kResSDKNotReady = 20000,
  kResNotLogined = 20001,
  // A login asked for while an account is still logged in.
  kResAlreadyLogined = 20002,
};

}  // namespace yub

#endif  // YUB_LIB_API_YUB_RES_CODE_H_
