// The containers the plain (untagged) bodies of the video-call and data-tunnel
// services carry: a varint count, then the elements. One codec per element
// kind, shared by every body that holds one.
#ifndef YUB_SERVICE_REQUEST_WIRE_CONTAINERS_H_
#define YUB_SERVICE_REQUEST_WIRE_CONTAINERS_H_

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>

#include "core/core/property.h"
#include "extension/memory/packet.h"

namespace yub {
namespace service {

using TextList = std::list<std::string>;
using NumberList = std::list<uint64_t>;
// A number to a text; on the wire each entry is the text first, then the number.
using IdMap = std::map<uint64_t, std::string>;
using PropertyList = std::list<base::core::Property>;

void PackTextList(nbase::Pack& pack, const TextList& texts);
void PackNumberList(nbase::Pack& pack, const NumberList& numbers);
void PackIdMap(nbase::Pack& pack, const IdMap& map);
void PackPropertyList(nbase::Pack& pack, const PropertyList& properties);

// Each reader throws nbase::NException when the body ends early; a count the
// body cannot hold ends there too, not in an allocation of that size.
TextList UnpackTextList(const nbase::Unpack& unpack);
NumberList UnpackNumberList(const nbase::Unpack& unpack);
// A number read twice keeps its last text.
IdMap UnpackIdMap(const nbase::Unpack& unpack);
PropertyList UnpackPropertyList(const nbase::Unpack& unpack);
base::core::Property UnpackProperty(const nbase::Unpack& unpack);

// A plain body's members, written or read in the order given, each by its
// type: u64, u8, a bool as one byte 0 or 1 (read as true when not 0), a text,
// a container above or a property. A body's codec is then the list of its
// members in wire order:
//   void marshal(nbase::Pack& pack) const override { PackMembers(pack, channel_id, text); }
inline void PackMember(nbase::Pack& pack, uint64_t value) { pack.push_uint64(value); }
inline void PackMember(nbase::Pack& pack, uint8_t value) { pack.push_uint8(value); }
inline void PackMember(nbase::Pack& pack, bool value) { pack.push_uint8(value ? 1 : 0); }
inline void PackMember(nbase::Pack& pack, const std::string& value) { pack.push_varstr(value); }
void PackMember(nbase::Pack&, const char*) = delete;  // would go out as a bool
inline void PackMember(nbase::Pack& pack, const TextList& value) { PackTextList(pack, value); }
inline void PackMember(nbase::Pack& pack, const NumberList& value) { PackNumberList(pack, value); }
inline void PackMember(nbase::Pack& pack, const IdMap& value) { PackIdMap(pack, value); }
inline void PackMember(nbase::Pack& pack, const PropertyList& value) { PackPropertyList(pack, value); }
inline void PackMember(nbase::Pack& pack, const base::core::Property& value) { value.marshal(pack); }

inline void UnpackMember(const nbase::Unpack& unpack, uint64_t& value) { value = unpack.pop_uint64(); }
inline void UnpackMember(const nbase::Unpack& unpack, uint8_t& value) { value = unpack.pop_uint8(); }
inline void UnpackMember(const nbase::Unpack& unpack, bool& value) { value = unpack.pop_bool(); }
inline void UnpackMember(const nbase::Unpack& unpack, std::string& value) { value = unpack.pop_varstr(); }
inline void UnpackMember(const nbase::Unpack& unpack, TextList& value) { value = UnpackTextList(unpack); }
inline void UnpackMember(const nbase::Unpack& unpack, NumberList& value) { value = UnpackNumberList(unpack); }
inline void UnpackMember(const nbase::Unpack& unpack, IdMap& value) { value = UnpackIdMap(unpack); }
inline void UnpackMember(const nbase::Unpack& unpack, PropertyList& value) { value = UnpackPropertyList(unpack); }
inline void UnpackMember(const nbase::Unpack& unpack, base::core::Property& value) { value.unmarshal(unpack); }

// A u8 on the wire kept in a wider member: UnpackMembers(unpack, WidenedByte{code}).
struct WidenedByte {
  int32_t& value;
};
inline void UnpackMember(const nbase::Unpack& unpack, WidenedByte byte) { byte.value = unpack.pop_uint8(); }

template <typename... Members>
void PackMembers(nbase::Pack& pack, const Members&... members) {
  (PackMember(pack, members), ...);
}

// Throws nbase::NException, as the readers above do, when the body ends early.
template <typename... Members>
void UnpackMembers(const nbase::Unpack& unpack, Members&&... members) {
  (UnpackMember(unpack, std::forward<Members>(members)), ...);
}

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_REQUEST_WIRE_CONTAINERS_H_
