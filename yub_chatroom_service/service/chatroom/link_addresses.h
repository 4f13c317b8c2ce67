#ifndef YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_LINK_ADDRESSES_H_
#define YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_LINK_ADDRESSES_H_

// The link servers a room still has to try, head first. Read on the room's
// core thread and shortened from its link thread and the manager's login
// callback, so every operation holds the list's lock.

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

namespace yub_chatroom {
namespace service {

class LinkAddres {
 public:
  // Appends the whole list three times over (A, B -> A, B, A, B, A, B).
  void AddAddres(const std::list<std::string>& addresses);
  // The head, or "" when the list is empty.
  std::string GetTop();
  // Drops the head; nothing when empty.
  void SwitchLinkServer();
  bool IsLinkServerAvailable();
  // An exhausted list begins again with what AddAddres was given, three
  // times over; a room that ran out of servers once may try them again.
  void StartOver();

 private:
  std::recursive_mutex lock_;
  std::list<std::string> addresses_;
  std::list<std::string> given_;
};

// "host:port" or "[v6]:port" into host and port. False, leaving both alone,
// for a text without a host or a port, or a port that is no number from 1 to
// 65535: such an address cannot be connected to.
[[nodiscard]] bool GetLinkAddress(const std::string& address, std::string& host, uint16_t& port);

}  // namespace service
}  // namespace yub_chatroom

#endif  // YUB_CHATROOM_SERVICE_SERVICE_CHATROOM_LINK_ADDRESSES_H_
