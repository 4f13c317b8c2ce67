/*
 * Decodes the reply to creating a tunnel; a body that ends after `flag` leaves `text` as it was.
 */
#include "yub_service/service/datatun/datatun_protocol.h"

namespace yub {
namespace service {

void DataTunCreateResponse::unmarshal(const nbase::Unpack& unpack) {
  UnpackMembers(unpack, number1, number2, number3, properties, text_list, id_map, flag);
  if (!unpack.empty())
    UnpackMembers(unpack, text);
}

}  // namespace service
}  // namespace yub
