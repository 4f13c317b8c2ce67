// Closures of the task machinery.
#ifndef BASE_CALLBACK_H_
#define BASE_CALLBACK_H_

#include <functional>

namespace base {

using Closure = std::function<void()>;
// Without nested loops or move-only binding there is nothing to tell the two apart.
using OnceClosure = Closure;

}  // namespace base

#endif  // BASE_CALLBACK_H_
