/*
 * Stores each sync item's time tag as decimal text in the core document and parses it back to a
 * number on reading.
 */
#include "yub_service/service/user/sync_timetags.h"

#include <cstdlib>
#include <string>

#include "core/core/yub_core.h"

namespace yub {
namespace service {
namespace {

constexpr char kTimetagData[] = "timetag";
constexpr char kTimetagItem[] = "timetag_item";

}  // namespace

uint64_t SyncTimetags::Get(base::core::IYubDoc& doc, SyncItem item) {
  std::string text;
  bool found = false;
  doc.GetDataItemTag(kTimetagData, kTimetagItem, static_cast<uint32_t>(item), text, &found);
  if (!found || text.empty())
    return 0;
  // Text that does not start with a number parses as 0, the same answer as a missing tag.
  return std::strtoull(text.c_str(), nullptr, 10);
}

void SyncTimetags::Set(base::core::IYubDoc& doc, SyncItem item, uint64_t timetag) {
  doc.SetDataItemTag(kTimetagData, kTimetagItem, static_cast<uint32_t>(item), std::to_string(timetag), true);
}

}  // namespace service
}  // namespace yub
