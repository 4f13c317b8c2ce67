#ifndef YUB_CHATROOM_SERVICE_SERVICE_MISC_ULKTOKEN_CACHE_H_
#define YUB_CHATROOM_SERVICE_SERVICE_MISC_ULKTOKEN_CACHE_H_

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "core/core/property.h"

namespace yub_chatroom {
namespace service {

// A room's upload tokens by scene, oldest first. The room's misc service
// fills it (command 1, 50 at a time) and the log upload takes one per
// archive. Init and answers run on the room's core thread, Fetch on the
// chatroom library's global thread; one lock guards the map.
class UlkTokenCache {
 public:
  static constexpr char kDefaultTag[] = "yub_default_chatroom";
  static constexpr int32_t kRefillAtOrBelow = 19;

  // The default scene gets an entry unless it has one; true when it is new
  // (its tokens are to be asked for).
  bool Init();
  // 0: the oldest token of `tag` was moved into `token`; 1: unknown scene;
  // 2: none left. `refill` is set when the scene holds 19 or fewer tokens
  // (before this fetch): the caller asks for more.
  int FetchUlkToken(base::core::Property& token, const std::string& tag, bool* refill);
  // A token answer for (tag, survival): 200 appends to the entry while it
  // still has that survival time; any other code removes the entry, so the
  // next enter asks again.
  void OnAnswer(int32_t code, const std::string& tag, int32_t survival, std::list<base::core::Property> tokens);
  int32_t GetTokenCount(const std::string& tag);

 private:
  struct Entry {
    int32_t survival = 0;
    std::list<base::core::Property> tokens;
  };
  std::recursive_mutex lock_;
  std::map<std::string, Entry> entries_;
};

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_MISC_ULKTOKEN_CACHE_H_
