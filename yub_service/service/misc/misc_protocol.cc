/*
 * Packs and unpacks the misc bodies that need more than an inline method; fields must be read in
 * wire order, because each read moves on through the body.
 */
#include "yub_service/service/misc/misc_protocol.h"

#include "yub_service/service/misc/misc_tags.h"

namespace yub {
namespace service {

void UlkSafeURLToOriginURLRequest::marshal(nbase::Pack& pack) const {
  base::core::Property bag;
  bag.put_string(kSafeUrlRequestTagUrl, url);
  bag.marshal(pack);
}

void ReadProperties(const nbase::Unpack& unpack, std::list<base::core::Property>& out) {
  const uint32_t count = unpack.pop_varint();
  for (uint32_t i = 0; i < count; ++i) {
    base::core::Property record;
    record.unmarshal(unpack);
    out.push_back(std::move(record));
  }
}

void DocTransGetTokenResponse::unmarshal(const nbase::Unpack& unpack) {
  token.unmarshal(unpack);
  doc_token = unpack.pop_varstr();
}

void DocTransGetInfoListResponse::unmarshal(const nbase::Unpack& unpack) {
  ReadProperties(unpack, records);
  // Stands after the records on the wire, so the list must be consumed first. It is the server's
  // own number and may differ from records.size().
  count = static_cast<int>(unpack.pop_varint());
}

void UlkSafeURLToOriginURLResponse::unmarshal(const nbase::Unpack& unpack) {
  base::core::Property bag;
  bag.unmarshal(unpack);
  origin_url = bag.get_string(kSafeUrlReplyTagOrigin);
}

}  // namespace service
}  // namespace yub
