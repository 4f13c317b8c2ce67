#ifndef CORE_CORE_PROPERTY_H_
#define CORE_CORE_PROPERTY_H_

#include "extension/memory/property_bag.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// The body of most requests, responses and stored records. The bag itself
// lives in the foundation so the document store shares its wire form; the
// two convert into each other by copying.
class ZORVANE_EXPORT Property : public nbase::PropertyBag {
 public:
  Property() {}
  explicit Property(const PropertyMap& m) : nbase::PropertyBag(m) {}
  Property(const nbase::PropertyBag& other) : nbase::PropertyBag(other) {}
};

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_PROPERTY_H_
