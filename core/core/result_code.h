#ifndef CORE_CORE_RESULT_CODE_H_
#define CORE_CORE_RESULT_CODE_H_

#include <cstdint>

namespace base {
namespace core {

// The result codes the libraries themselves hand to host callbacks, one list
// for the IM and the chatroom library alike; codes a server returns pass
// through unchanged. The IM library's public header yub_sdk/yub_res_code.h
// mirrors this list for hosts (kRes<Name> is kYUBRes<Name> there), and a test
// that fails to compile keeps the two equal.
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
  kResSDKNotReady = 20000,        // no core or service yet, or no such room
  kResNotLogined = 20001,
  // A login asked for while an account (or a room) is still logged in.
  kResAlreadyLogined = 20002,
};

// The codes of that list the core itself writes into frames it answers
// locally.
enum ResultCode : int {
  ResultOk = kResSuccess,
  ResultTimeout = kResTimeoutError,
  ResultNoNetwork = kResConnectionError,
  ResultFrequencyControlled = kResFrequently,
  ResultNotLoggedIn = kResNotLogined,
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_RESULT_CODE_H_
