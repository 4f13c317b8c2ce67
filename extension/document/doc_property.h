#ifndef EXTENSION_DOCUMENT_DOC_PROPERTY_H_
#define EXTENSION_DOCUMENT_DOC_PROPERTY_H_

#include <cstdint>
#include <map>
#include <string>

#include "extension/memory/packet.h"
#include "extension/memory/property_bag.h"
#include "zorvane_export.h"

namespace base {
namespace extension {
namespace doc_property {

// An item record of the document: the property bag itself, so the two
// convert into each other by copying and share one wire form.
class ZORVANE_EXPORT Property : public nbase::PropertyBag {
 public:
  Property() {}
  Property(const nbase::PropertyBag& other) : nbase::PropertyBag(other) {}
  explicit Property(const PropertyMap& m) : nbase::PropertyBag(m) {}
};

namespace property {

// Inserts an absent tag (true); an equal value answers false; a different
// value is overwritten when `replace` is set (true).
inline bool replace(Property& property, uint32_t tag, const std::string& value, bool replace) {
  auto it = property.props.find(tag);
  if (it == property.props.end()) {
    property.props.emplace(tag, value);
    return true;
  }
  if (it->second == value)
    return false;
  if (replace)
    it->second = value;
  return replace;
}

}  // namespace property

// Item id -> item, ordered byte-wise by id. Wire form: uint32 item count, then
// per item the id as varstr and the item's property bag.
class ZORVANE_EXPORT MapProperty : public nbase::Marshallable {
 public:
  typedef std::map<std::string, Property> ItemMap;

  void marshal(nbase::Pack& pack) const override {
    pack.push_uint32(static_cast<uint32_t>(items.size()));
    for (const auto& item : items) {
      pack.push_varstr(item.first.data(), item.first.size());
      item.second.marshal(pack);
    }
  }

  void unmarshal(const nbase::Unpack& unpack) override {
    uint32_t count = unpack.pop_uint32();
    while (count-- > 0) {
      std::string id = unpack.pop_varstr();
      items[id].unmarshal(unpack);
    }
  }

  Property get(const std::string& id) const {
    auto it = items.find(id);
    return it == items.end() ? Property() : it->second;
  }

  ItemMap items;
};

}  // namespace doc_property
}  // namespace extension
}  // namespace base

#endif  // EXTENSION_DOCUMENT_DOC_PROPERTY_H_
