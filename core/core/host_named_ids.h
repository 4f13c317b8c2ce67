#ifndef CORE_CORE_HOST_NAMED_IDS_H_
#define CORE_CORE_HOST_NAMED_IDS_H_

// Ids a server names accounts (and messages) by reach a host only inside JSON
// texts, which carry nothing but well-formed UTF-8 unchanged: any other id
// would reach the host altered (U+FFFD, or a stray lead byte read together
// with the next character) and could never be named back. A record naming
// such an id is dropped whole where the server's frame is read, with a log
// line, never handed on altered; a record that is itself what the host asked
// about (a room, a team) stays, without that field. Every road from a server
// to a host asks this one check. No state; any thread.

#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>

#include "core/core/property.h"
#include "zorvane_export.h"

namespace base {
namespace core {

// True when `id` comes back byte for byte from being written as a JSON string
// and read again.
[[nodiscard]] ZORVANE_EXPORT bool HostCanName(const std::string& id);
// The same for the one id of a record of `road`; logs the record dropped
// when false.
[[nodiscard]] ZORVANE_EXPORT bool HostCanName(const std::string& id, const char* road);

// Drops from `ids` each the host cannot name; answers how many went, each
// logged as a record of `road`.
ZORVANE_EXPORT size_t DropIdsHostCannotName(std::list<std::string>& ids, const char* road);

// Drops from `records` each holding, under one of `tags`, an id the host
// cannot name; answers how many went, each logged as a record of `road`.
ZORVANE_EXPORT size_t DropRecordsHostCannotName(std::list<Property>& records, std::initializer_list<uint32_t> tags,
                                                const char* road);

// True when the record holds, under every one of `tags`, an id the host can
// name; else logs it as a record of `road` dropped.
[[nodiscard]] ZORVANE_EXPORT bool RecordHostCanName(const Property& record, std::initializer_list<uint32_t> tags,
                                                    const char* road);

// True when `id`, under `tag` of a record the host asked about, can be
// named by the host; else logs that field of `road` left out.
[[nodiscard]] ZORVANE_EXPORT bool FieldHostCanName(const std::string& id, uint32_t tag, const char* road);

// Erases from `record` each of `tags` that holds an id the host cannot name,
// each logged as a field of `road` left out; answers how many went. For a
// record the host asked about, which it still gets without those fields.
ZORVANE_EXPORT size_t LeaveOutIdsHostCannotName(Property& record, std::initializer_list<uint32_t> tags,
                                                const char* road);

}  // namespace core
}  // namespace base

#endif  // CORE_CORE_HOST_NAMED_IDS_H_
