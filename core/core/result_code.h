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
  // A login the server refused for its account and token: no such account,
  // or a wrong token (the server's code, named here for hosts).
  kResWrongToken = 302,
  // A read-receipt query while read receipts are off (and the servers' refusal).
  kResForbidden = 403,
  kResTimeoutError = 408,
  kResParameterError = 414,
  kResConnectionError = 415,
  kResFrequently = 416,
  // More items in one call than it takes (a name-card query for more than
  // 150 accounts).
  kResLimitExceeded = 419,
  kResServerError = 500,
  kResResourceExpired = 508,       // a download whose resource is past its survival time
  kResLinkFailed = 10001,          // a room's link could not be made
  kResUploadStopped = 10200,       // an upload the host stopped
  kResDownloadStopped = 10206,     // a download the host stopped
  kResDownloadIncomplete = 10207,  // a ranged download that ended before the file's end
  kResUploadError = 10404,
  kResMsgNotConvertible = 10414,
  kResAttachmentOnDisk = 10417,  // a received attachment already in its place
  kResUploadFailed = 10502,      // an attachment upload that failed after its retries
  // An upload without a token for its scene; a recall of a message the server
  // never acknowledged answers with it too.
  kResUploadRefused = 10508,
  kResImportOpenFailed = 10600,  // a history file to import that cannot be opened or attached
  kResImportPageFailed = 10601,  // a page of imported messages that could not be stored
  kResMemberListSyncing = 10602,  // a super team's members are still being fetched
  kResSDKNotReady = 20000,        // no core or service yet, or no such room
  kResNotLogined = 20001,
  // A login asked for while an account (or a room) is still logged in.
  kResAlreadyLogined = 20002,
  // A room's enter data that is not of the expected kind (reported; the
  // entering goes on).
  kResEnterDataFormat = 20003,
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
