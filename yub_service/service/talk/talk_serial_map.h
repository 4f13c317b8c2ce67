// Which receiver and client message id a frame serial stands for, from the
// send until its ack or expiry. Used on the core thread; the lock keeps it
// sound should a caller reach it from elsewhere, and is never held while a
// callback runs.
#ifndef YUB_SERVICE_SERVICE_TALK_TALK_SERIAL_MAP_H_
#define YUB_SERVICE_SERVICE_TALK_TALK_SERIAL_MAP_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace yub {
namespace service {

struct TalkSerialEntry {
  std::string receiver;
  std::string client_msg_id;
};

class TalkSerialMap {
 public:
  // Replaces any entry of that serial.
  void Record(uint16_t serial, const TalkSerialEntry& entry);
  // Removes and returns the entry of `serial`. An ack that names a different
  // client message id (`ack_client_msg_id` non-empty) is a late ack of an
  // older send under a serial that has since been reused: it takes nothing
  // and the entry stays for its own ack.
  bool Take(uint16_t serial, const std::string& ack_client_msg_id, TalkSerialEntry* out);
  bool Contains(uint16_t serial);
  size_t size();

 private:
  std::recursive_mutex lock_;
  std::map<uint16_t, TalkSerialEntry> entries_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_TALK_TALK_SERIAL_MAP_H_
