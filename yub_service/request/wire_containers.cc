/*
 * Converts lists and maps to and from their wire form, each Pack function mirrored by an Unpack
 * function. A change of element order or width on one side must be made on the other. Readers
 * consume the body as they go, so they must be called in wire order.
 */
#include "yub_service/request/wire_containers.h"

namespace yub {
namespace service {

void PackTextList(nbase::Pack& pack, const TextList& texts) {
  pack.push_varint(static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts)
    pack.push_varstr(text);
}

void PackNumberList(nbase::Pack& pack, const NumberList& numbers) {
  pack.push_varint(static_cast<uint32_t>(numbers.size()));
  for (uint64_t number : numbers)
    pack.push_uint64(number);
}

void PackIdMap(nbase::Pack& pack, const IdMap& map) {
  pack.push_varint(static_cast<uint32_t>(map.size()));
  // The map walks its keys in ascending order: {7: "b", 3: "a"} goes out as 2, "a", 3, "b", 7.
  for (const auto& entry : map) {
    pack.push_varstr(entry.second);
    pack.push_uint64(entry.first);
  }
}

void PackPropertyList(nbase::Pack& pack, const PropertyList& properties) {
  pack.push_varint(static_cast<uint32_t>(properties.size()));
  for (const base::core::Property& property : properties)
    property.marshal(pack);
}

TextList UnpackTextList(const nbase::Unpack& unpack) {
  TextList texts;
  for (uint32_t count = unpack.pop_varint(); count > 0; --count)
    texts.push_back(unpack.pop_varstr());
  return texts;
}

NumberList UnpackNumberList(const nbase::Unpack& unpack) {
  NumberList numbers;
  for (uint32_t count = unpack.pop_varint(); count > 0; --count)
    numbers.push_back(unpack.pop_uint64());
  return numbers;
}

IdMap UnpackIdMap(const nbase::Unpack& unpack) {
  IdMap map;
  for (uint32_t count = unpack.pop_varint(); count > 0; --count) {
    // Popped in its own statement to keep the text ahead of the number, as PackIdMap writes them.
    // Two entries with number 7 leave one in the map, so packing it again writes a count of 1.
    std::string text = unpack.pop_varstr();
    map[unpack.pop_uint64()] = std::move(text);
  }
  return map;
}

PropertyList UnpackPropertyList(const nbase::Unpack& unpack) {
  PropertyList properties;
  for (uint32_t count = unpack.pop_varint(); count > 0; --count)
    properties.push_back(UnpackProperty(unpack));
  return properties;
}

// No length precedes a property, so its unmarshal must stop exactly at its end for the next
// element to be read correctly.
base::core::Property UnpackProperty(const nbase::Unpack& unpack) {
  base::core::Property property;
  property.unmarshal(unpack);
  return property;
}

}  // namespace service
}  // namespace yub
