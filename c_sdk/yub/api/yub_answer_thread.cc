// Where the IM library's C interface runs an answer a manager gave inside the
// host's call (c_sdk/common/yub_api_answer_later.h).
#include "c_sdk/common/yub_api_answer_later.h"

#include <utility>

#include "yub_lib/api/answer_thread.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

bool PostAnswerToLibraryThread(std::function<void()> task) { return PostToAnswerThread(std::move(task)); }

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub
