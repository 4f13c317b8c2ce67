#ifndef EXTENSION_MEMORY_PROPERTY_BAG_H_
#define EXTENSION_MEMORY_PROPERTY_BAG_H_

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "extension/memory/packet.h"
#include "zorvane_export.h"

namespace nbase {

// The property bag: tag -> byte string, ordered by tag. Numbers are kept as
// decimal text, so a value put with one accessor reads back with any other.
// Wire form: varint count, then per entry the tag as varint and the value as
// varstr, in ascending tag order.
class ZORVANE_EXPORT PropertyBag : public Marshallable {
 public:
  typedef std::map<uint32_t, std::string> PropertyMap;

  PropertyBag() {}
  explicit PropertyBag(const PropertyMap& m) : props(m) {}

  void marshal(Pack& pack) const override {
    pack.push_varint(static_cast<uint32_t>(props.size()));
    for (const auto& entry : props) {
      pack.push_varint(entry.first);
      pack.push_varstr(entry.second.data(), entry.second.size());
    }
  }

  // Merges into what the bag holds: a tag read twice keeps its last value.
  void unmarshal(const Unpack& unpack) override {
    uint32_t count = unpack.pop_varint();
    while (count-- > 0) {
      const uint32_t tag = unpack.pop_varint();
      props[tag] = unpack.pop_varstr();
    }
  }

  virtual void update(const PropertyMap& m) {
    for (const auto& entry : m)
      props[entry.first] = entry.second;
  }

  // Removes every entry that `other` holds with byte-identical value.
  virtual void diff(const PropertyBag& other) {
    for (const auto& entry : other.props) {
      auto it = props.find(entry.first);
      if (it != props.end() && it->second == entry.second)
        props.erase(it);
    }
  }

  void put(uint32_t tag, const std::string& v) { props[tag] = v; }
  void put_string(uint32_t tag, const std::string& v) { props[tag] = v; }
  void put_int32(uint32_t tag, int32_t v) { props[tag] = std::to_string(v); }
  void put_uint8(uint32_t tag, uint8_t v) { props[tag] = std::to_string(v); }
  void put_uint16(uint32_t tag, uint16_t v) { props[tag] = std::to_string(v); }
  void put_uint32(uint32_t tag, uint32_t v) { props[tag] = std::to_string(v); }
  void put_uint64(uint32_t tag, uint64_t v) { props[tag] = std::to_string(v); }

  std::string get(uint32_t tag) const { return get_string(tag); }
  std::string get_string(uint32_t tag) const {
    auto it = props.find(tag);
    return it == props.end() ? std::string() : it->second;
  }
  bool get_string(uint32_t tag, std::string& out) const {
    out.clear();
    auto it = props.find(tag);
    if (it == props.end())
      return false;
    out = it->second;
    return true;
  }

  int32_t get_int32(uint32_t tag) const {
    const std::string* v = find(tag);
    return v ? std::atoi(v->c_str()) : 0;
  }
  bool get_int32(uint32_t tag, int32_t& out) const {
    out = 0;
    const std::string* v = find(tag);
    if (!v)
      return false;
    out = std::atoi(v->c_str());
    return true;
  }

  uint8_t get_uint8(uint32_t tag) const {
    const std::string* v = find(tag);
    return v ? static_cast<uint8_t>(std::atoi(v->c_str())) : 0;
  }
  bool get_uint8(uint32_t tag, uint8_t& out) const {
    out = 0;
    const std::string* v = find(tag);
    if (!v)
      return false;
    out = static_cast<uint8_t>(std::atoi(v->c_str()));
    return true;
  }

  uint32_t get_uint32(uint32_t tag) const {
    const std::string* v = find(tag);
    return v ? static_cast<uint32_t>(std::atol(v->c_str())) : 0;
  }
  bool get_uint32(uint32_t tag, uint32_t& out) const {
    out = 0;
    const std::string* v = find(tag);
    if (!v)
      return false;
    out = static_cast<uint32_t>(std::atol(v->c_str()));
    return true;
  }

  uint64_t get_uint64(uint32_t tag) const {
    const std::string* v = find(tag);
    return v ? packet_detail::DecimalToUint64(*v) : 0;
  }
  // True whenever the tag is present, also when its text is not a number.
  bool get_uint64(uint32_t tag, uint64_t& out) const {
    out = 0;
    const std::string* v = find(tag);
    if (!v)
      return false;
    out = packet_detail::DecimalToUint64(*v);
    return true;
  }

  bool erase(uint32_t tag) { return props.erase(tag) != 0; }
  bool has_tag(uint32_t tag) const { return props.count(tag) != 0; }
  size_t size() const { return props.size(); }
  bool empty() const { return props.empty(); }

  bool operator==(const PropertyBag& other) const { return props == other.props; }
  bool operator!=(const PropertyBag& other) const { return props != other.props; }

  PropertyMap props;

 private:
  const std::string* find(uint32_t tag) const {
    auto it = props.find(tag);
    return it == props.end() ? nullptr : &it->second;
  }
};

}  // namespace nbase

#endif  // EXTENSION_MEMORY_PROPERTY_BAG_H_
