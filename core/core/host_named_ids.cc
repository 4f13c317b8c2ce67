/*
 * Filters ids and records by whether their text is well-formed UTF-8. The one-argument HostCanName
 * decides for the other functions, which differ in what they take out: an id, a whole record or a
 * single field. Each refusal they meet is logged with the caller's road.
 */
#include "core/core/host_named_ids.h"

#include "extension/log/log.h"
#include "extension/strings/encoding_validation.h"

namespace base {
namespace core {

bool HostCanName(const std::string& id) { return nbase::IsWellFormedUTF8(id); }

bool HostCanName(const std::string& id, const char* road) {
  if (HostCanName(id))
    return true;
  YLOG_WAR("A record of {0} dropped: its id is not UTF-8 text") << std::string(road);
  return false;
}

size_t DropIdsHostCannotName(std::list<std::string>& ids, const char* road) {
  // The count comes from the sizes, as a list's remove_if returns none before C++20: 5 ids with 2
  // malformed leave 3, so 2 is returned.
  const size_t before = ids.size();
  ids.remove_if([road](const std::string& id) { return !HostCanName(id, road); });
  return before - ids.size();
}

bool RecordHostCanName(const Property& record, std::initializer_list<uint32_t> tags, const char* road) {
  // Stops at the first bad tag, so a record with two bad ids is logged and dropped once.
  for (const uint32_t tag : tags) {
    if (!HostCanName(record.get_string(tag))) {
      YLOG_WAR("A record of {0} dropped: its tag {1} is not UTF-8 text") << std::string(road) << tag;
      return false;
    }
  }
  return true;
}

size_t DropRecordsHostCannotName(std::list<Property>& records, std::initializer_list<uint32_t> tags,
                                 const char* road) {
  const size_t before = records.size();
  records.remove_if([&](const Property& record) { return !RecordHostCanName(record, tags, road); });
  return before - records.size();
}

bool FieldHostCanName(const std::string& id, uint32_t tag, const char* road) {
  if (HostCanName(id))
    return true;
  YLOG_WAR("Tag {0} of {1} left out: it is not UTF-8 text") << tag << std::string(road);
  return false;
}

size_t LeaveOutIdsHostCannotName(Property& record, std::initializer_list<uint32_t> tags, const char* road) {
  size_t left_out = 0;
  for (const uint32_t tag : tags) {
    // A field counts only when it fails the check and erase then reports success.
    if (!FieldHostCanName(record.get_string(tag), tag, road) && record.erase(tag))
      ++left_out;
  }
  return left_out;
}

}  // namespace core
}  // namespace base
