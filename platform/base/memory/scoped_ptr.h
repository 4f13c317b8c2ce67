// The owning pointer under its older name, so that factory signatures read as before.
#ifndef BASE_MEMORY_SCOPED_PTR_H_
#define BASE_MEMORY_SCOPED_PTR_H_

#include <memory>

namespace base {

template <typename T, typename Deleter = std::default_delete<T>>
using scoped_ptr = std::unique_ptr<T, Deleter>;

}  // namespace base

#endif  // BASE_MEMORY_SCOPED_PTR_H_
