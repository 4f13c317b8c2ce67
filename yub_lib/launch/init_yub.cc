#include "yub_lib/launch/init_yub.h"

#include "yub_lib/talk/talk_manager.h"

namespace yub {

void InitYub() {
  // The recent-session manager goes first when it lands, then:
  TalkManager::GetInstance()->Init();
  // then the system messages' unread count, the object-storage and HTTP
  // managers and the team map, as they land.
}

}  // namespace yub
