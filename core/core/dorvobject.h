#ifndef CORE_CORE_DORVOBJECT_H_
#define CORE_CORE_DORVOBJECT_H_

#include <memory>

#include "zorvane_export.h"

namespace base {
namespace extension {

// Base of objects that hand out shared pointers to themselves; such objects must
// always be owned by a shared pointer.
class ZORVANE_EXPORT dorvobject : public std::enable_shared_from_this<dorvobject> {
 public:
  virtual ~dorvobject() = default;
};

}  // namespace extension
}  // namespace base

#endif  // CORE_CORE_DORVOBJECT_H_
