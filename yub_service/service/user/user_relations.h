#ifndef YUB_SERVICE_SERVICE_USER_USER_RELATIONS_H_
#define YUB_SERVICE_SERVICE_USER_USER_RELATIONS_H_

#include <string>

#include "core/core/property.h"

namespace base {
namespace core {
class IYubDoc;
}
}  // namespace base

namespace yub {
namespace service {

// The special relations (mute and black flags per account) kept as items of
// the core document's data set "user_relation", keyed by account. Runs on the
// core thread with the user service.
class UserRelations {
 public:
  static constexpr char kDataName[] = "user_relation";

  explicit UserRelations(base::core::IYubDoc& doc) : doc_(doc) {}

  // A full record (list sync): kept, its tags merged into the stored item,
  // while either flag is set; deleted when both are clear.
  void ApplyFull(const base::core::Property& record);
  // One flag of one account (single-account pushes and replies): setting it
  // merges it in; clearing it clears only that flag, and the item goes when
  // no flag is left. So clearing the black flag never forgets a mute.
  void ApplyFlag(const std::string& accid, uint32_t flag_tag, bool flag);

 private:
  base::core::IYubDoc& doc_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_USER_USER_RELATIONS_H_
