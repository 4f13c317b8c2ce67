#ifndef CORE_CORE_TRANSFER_TRANSFER_ANSWER_CODE_H_
#define CORE_CORE_TRANSFER_TRANSFER_ANSWER_CODE_H_

#include <cstdint>

#include "zorvane_export.h"

namespace base {
namespace core {

class UploadCompletedCallbackParam;

// The code a host hears for a transfer that did not bring what was asked,
// from the code the transfer engine ended it with. The engine's own numbers
// stay raw for the library's roads that act on them (a send error shrinks
// the blocks); only what reaches a host is mapped here, so that every host
// answer is one its header lists:
// - the libraries' own codes (10000 and up) as they are;
// - an HTTP status from 300 to 599 as the server answered it;
// - a success status (2xx) that brought no stored object or whole file:
//   kResDownloadIncomplete (10207);
// - everything else, kResTimeoutError (408): the HTTP client's numbers (a
//   refused connection, a time-out, an answer cut short or past its bound),
//   the engine's failed step, and a status line no server means (1xx as a
//   last answer, 600 and up), which is an answer that does not read.
ZORVANE_EXPORT int32_t FailedTransferCode(int32_t code);

// The code a host hears for an upload's end: 200 only when the store took
// the whole object, kResUploadStopped when it was stopped, else
// FailedTransferCode of the engine's code (a refused block with status 200
// included).
ZORVANE_EXPORT int32_t UploadAnswerCode(const UploadCompletedCallbackParam& done);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_TRANSFER_TRANSFER_ANSWER_CODE_H_
