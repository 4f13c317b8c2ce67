#ifndef EXTENSION_DOCUMENT_DOC_DATASET_H_
#define EXTENSION_DOCUMENT_DOC_DATASET_H_

#include "extension/document/doc_property.h"
#include "extension/memory/packet.h"
#include "zorvane_export.h"

namespace base {
namespace extension {

// One named dataset of the document. The dirty flag and the owner are never
// stored; the three other flags are, one byte each, before the items.
class ZORVANE_EXPORT DocDataset : public doc_property::MapProperty {
 public:
  void marshal(nbase::Pack& pack) const override {
    pack.push_uint8(persistent ? 1 : 0);
    pack.push_uint8(aux ? 1 : 0);
    pack.push_uint8(local ? 1 : 0);
    MapProperty::marshal(pack);
  }

  // The items only.
  using MapProperty::unmarshal;

  // The stored flags, then the items.
  virtual void unmarshal(nbase::Unpack& unpack) {
    persistent = unpack.pop_bool();
    aux = unpack.pop_bool();
    local = unpack.pop_bool();
    MapProperty::unmarshal(static_cast<const nbase::Unpack&>(unpack));
  }

  bool dirty = false;
  bool persistent = false;
  bool aux = false;
  bool local = false;
  void* owner = nullptr;  // the service that opened it; opaque here
};

}  // namespace extension
}  // namespace base

#endif  // EXTENSION_DOCUMENT_DOC_DATASET_H_
