#ifndef CORE_CORE_CORE_CALLBACK_H_
#define CORE_CORE_CORE_CALLBACK_H_

#include <functional>

#include "core/core/core_callback_param.h"
#include "extension/any/any.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// The reply callback of a waitable request. The core stores a copy (cloning the
// context) and hands it back to the requesting service; it never calls `callback`.
struct ZORVANE_EXPORT CoreCallback {
  CoreCallback() = default;
  CoreCallback(std::function<void(IAsynCallbackParam*)> callback_in, nbase::any context_in)
      : callback(std::move(callback_in)), context(std::move(context_in)) {}

  std::function<void(IAsynCallbackParam*)> callback;
  nbase::any context;
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_CORE_CALLBACK_H_
