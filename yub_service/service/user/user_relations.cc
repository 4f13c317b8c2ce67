/*
 * Turns full relation records and single flag changes into writes on the core document, where an
 * account has an item only while its mute or black flag is set. Both methods must run on the core
 * thread.
 */
#include "yub_service/service/user/user_relations.h"

#include "core/core/yub_core.h"
#include "extension/thread/thread_checker.h"
#include "yub_service/service/user/user_protocol.h"
#include "yub_service/yub_service_core_manager.h"

namespace yub {
namespace service {
namespace {

bool HasFlag(const base::core::Property& record) {
  return record.get_uint8(kRelationTagMute) != 0 || record.get_uint8(kRelationTagBlack) != 0;
}

}  // namespace

void UserRelations::ApplyFull(const base::core::Property& record) {
  DCHECK_ON_THREAD(kThreadCore);
  const std::string accid = record.get_string(kRelationTagAccid);
  if (HasFlag(record))
    doc_.SetDataItem(kDataName, accid, record, true);
  else
    doc_.DeleteDataItem(kDataName, accid, true);
}

void UserRelations::ApplyFlag(const std::string& accid, uint32_t flag_tag, bool flag) {
  DCHECK_ON_THREAD(kThreadCore);
  base::core::Property change;
  change.put_string(kRelationTagAccid, accid);
  change.put_string(flag_tag, flag ? "1" : "0");
  if (flag) {
    doc_.SetDataItem(kDataName, accid, change, true);
    return;
  }
  if (!doc_.HasDataItem(kDataName, accid))
    return;
  base::core::Property stored;
  doc_.GetDataItem(kDataName, accid, stored);
  stored.put_string(flag_tag, "0");
  // The local copy only decides between keeping and deleting. With mute 1 and black 1 stored,
  // clearing black leaves mute set, so `change`, which carries just the account and black 0, is
  // merged and mute survives.
  if (HasFlag(stored))
    doc_.SetDataItem(kDataName, accid, change, true);
  else
    doc_.DeleteDataItem(kDataName, accid, true);
}

}  // namespace service
}  // namespace yub
