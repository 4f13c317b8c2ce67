/*
 * Writes the request bodies of the event commands and reads their replies, leaving out accounts
 * and events that the host cannot name.
 */
#include "yub_service/service/subscribe_event/subscribe_event_protocol.h"

#include "core/core/host_named_ids.h"

namespace yub {
namespace service {

bool EventHostCanName(const base::core::Property& record, const char* road) {
  return base::core::RecordHostCanName(
      record, {kEventTagSubscriptionPublisher, kEventTagPublisher, kEventTagSubscriber}, road);
}

void EventPropertyRequest::marshal(nbase::Pack& pack) const { property.marshal(pack); }

void EventAccountsRequest::marshal(nbase::Pack& pack) const {
  // The property goes first because the body is read in order: property, count, accounts.
  EventPropertyRequest::marshal(pack);
  pack.push_varint(static_cast<uint32_t>(accounts.size()));
  for (const std::string& account : accounts)
    pack.push_varstr(account);
}

void SubscribeResponse::unmarshal(const nbase::Unpack& unpack) {
  for (uint32_t count = unpack.pop_varint(); count > 0; --count)
    accounts.push_back(unpack.pop_varstr());
  // Runs after the whole list has been read, so dropping an id cannot disturb the reading of the
  // next one.
  base::core::DropIdsHostCannotName(accounts, "an event subscription's accounts");
}

void EventPropertyListResponse::unmarshal(const nbase::Unpack& unpack) {
  for (uint32_t count = unpack.pop_varint(); count > 0; --count) {
    base::core::Property property;
    property.unmarshal(unpack);
    // An event that fails the check has already been read in full, so the loop goes on with the
    // next one.
    if (EventHostCanName(property, "an event list"))
      properties.push_back(std::move(property));
  }
}

}  // namespace service
}  // namespace yub
