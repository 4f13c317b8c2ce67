// The containers the plain (untagged) bodies of the video-call and data-tunnel
// services carry: a varint count, then the elements. One codec per element
// kind, shared by every body that holds one.
#ifndef YUB_SERVICE_REQUEST_WIRE_CONTAINERS_H_
#define YUB_SERVICE_REQUEST_WIRE_CONTAINERS_H_

#include <cstdint>
#include <list>
#include <map>
#include <string>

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

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_REQUEST_WIRE_CONTAINERS_H_
