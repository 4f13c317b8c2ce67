/*
 * Maps the code a transfer ended with to the one a host hears, by testing number ranges in turn.
 */
#include "core/core/transfer/transfer_answer_code.h"

#include "core/core/result_code.h"
#include "core/core/transfer/transfer_records.h"

namespace base {
namespace core {

namespace {

constexpr int32_t kOwnCodesFrom = 10000;

}  // namespace

int32_t FailedTransferCode(int32_t code) {
  if (code >= kOwnCodesFrom || (code >= 300 && code < 600))
    return code;
  if (code >= 200 && code < 300)
    return kResDownloadIncomplete;
  return kResTimeoutError;
}

int32_t UploadAnswerCode(const UploadCompletedCallbackParam& done) {
  // Tested first, so an upload flagged both stopped and successful is answered as stopped.
  if (done.stopped)
    return kResUploadStopped;
  if (done.success)
    return kResSuccess;
  return FailedTransferCode(done.res_code);
}

}  // namespace core
}  // namespace base
