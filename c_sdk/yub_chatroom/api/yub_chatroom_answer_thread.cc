// The chatroom library answers a call it refuses before sending (no room,
// not logged in, arguments that do not read) on the caller's thread, inside
// the call, as its hosts are told; its other answers come on the rooms'
// threads.
#include "c_sdk/common/yub_api_answer_later.h"

namespace yub {
namespace capi {
inline namespace YUB_CAPI_LIBRARY_NAMESPACE {

bool PostAnswerToLibraryThread(std::function<void()>) { return false; }

}  // namespace YUB_CAPI_LIBRARY_NAMESPACE
}  // namespace capi
}  // namespace yub
