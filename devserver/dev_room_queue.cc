/*
 * Keeps an ordered list of key and value elements for each room and serves the queue commands on
 * it. Handlers read their body before taking lock_, so a body that throws halfway changes nothing,
 * then reach the room's list through QueueOf. That call first clears out transient elements whose
 * link has left, so no handler sees or counts them. Poll and Peek share Answer; only BatchUpdate
 * tells the room about its changes.
 */
#include "devserver/dev_room_queue.h"

#include <algorithm>

#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_room_notices.h"
#include "devserver/link/loopback_wire.h"

namespace testing_support {

DevRoomQueue::DevRoomQueue(DevChatRoomLink& link) : link_(link) {
  const std::pair<uint8_t, LoopbackAction (DevRoomQueue::*)(const LoopbackFrame&, const DevRoomMember&)> routes[] = {
      {kOffer, &DevRoomQueue::Offer}, {kPoll, &DevRoomQueue::Poll}, {kList, &DevRoomQueue::List},
      {kPeek, &DevRoomQueue::Peek},   {kDrop, &DevRoomQueue::Drop}, {kInit, &DevRoomQueue::Init},
      {kBatchUpdate, &DevRoomQueue::BatchUpdate},
  };
  for (const auto& route : routes) {
    // The member pointer is copied into the lambda because `route` is gone after the loop. The
    // lambda also holds `this`, so the queue object must outlive any call of its routes.
    link_.Route(DevChatRoomLink::kSid, route.first,
                [this, handler = route.second](const LoopbackFrame& request, const DevRoomMember& sender) {
                  return (this->*handler)(request, sender);
                });
  }
}

// Creates an empty, unlimited queue on a room's first use. The returned reference may be used only
// while the caller still holds lock_.
DevRoomQueue::Queue& DevRoomQueue::QueueOf(uint64_t room_id) {
  Queue& queue = queues_[room_id];
  DevRoomMember member;
  auto gone = [&](const Element& element) {
    // Being connected is not enough: a link that moved from room 5 to room 6 loses its transient
    // elements in room 5. Elements that are not transient stay whatever their link does.
    return element.transient && !(link_.rooms().MemberOf(element.connection, &member) && member.room_id == room_id);
  };
  queue.elements.erase(std::remove_if(queue.elements.begin(), queue.elements.end(), gone), queue.elements.end());
  return queue;
}

std::vector<DevRoomQueue::Element> DevRoomQueue::elements(uint64_t room_id) {
  std::lock_guard<std::mutex> hold(lock_);
  return QueueOf(room_id).elements;
}

LoopbackAction DevRoomQueue::Offer(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  Element element;
  element.key = reader.VarStr();
  element.value = reader.VarStr();
  element.transient = reader.U8() != 0;
  element.connection = sender.connection;
  std::lock_guard<std::mutex> hold(lock_);
  Queue& queue = QueueOf(sender.room_id);
  auto queued = std::find_if(queue.elements.begin(), queue.elements.end(),
                             [&](const Element& e) { return e.key == element.key; });
  // The whole element is replaced, not just its value: a lasting key offered again as transient
  // now leaves with the new offerer's link. This comes before the limit check, so a full queue
  // still accepts new values for its keys.
  if (queued != queue.elements.end()) {
    *queued = std::move(element);
    return LoopbackAction::Answer(200);
  }
  // With a limit of 2, a third new key gets 403, and 0 switches the check off.
  if (queue.most != 0 && queue.elements.size() >= queue.most)
    return LoopbackAction::Answer(kFull);
  queue.elements.push_back(std::move(element));
  return LoopbackAction::Answer(200);
}

LoopbackAction DevRoomQueue::Answer(uint64_t room_id, const std::string& key, bool take) {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<Element>& elements = QueueOf(room_id).elements;
  // In an empty queue begin() equals end(), so an empty key ends in kNone like an unknown one.
  auto found = key.empty() ? elements.begin()
                           : std::find_if(elements.begin(), elements.end(), [&](const Element& e) { return e.key == key; });
  if (found == elements.end())
    return LoopbackAction::Answer(kNone);
  std::string body;
  // Written before the erase, which invalidates `found`. Lookup and removal share one hold of the
  // lock, so two polls cannot take the same element.
  PutVarStr(&body, found->key);
  PutVarStr(&body, found->value);
  if (take)
    elements.erase(found);
  return LoopbackAction::Answer(200, body);
}

LoopbackAction DevRoomQueue::Poll(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  return Answer(sender.room_id, reader.VarStr(), true);
}

LoopbackAction DevRoomQueue::Peek(const LoopbackFrame& /*request*/, const DevRoomMember& sender) {
  return Answer(sender.room_id, std::string(), false);
}

LoopbackAction DevRoomQueue::List(const LoopbackFrame& /*request*/, const DevRoomMember& sender) {
  std::lock_guard<std::mutex> hold(lock_);
  const std::vector<Element>& elements = QueueOf(sender.room_id).elements;
  std::string body;
  if (elements.empty()) {
    PutVarint(&body, 0);
    return LoopbackAction::Answer(200, body);
  }
  PutVarint(&body, 1);
  PutVarint(&body, static_cast<uint32_t>(elements.size()));
  for (const Element& element : elements) {
    PutVarStr(&body, element.key);
    PutVarStr(&body, element.value);
  }
  return LoopbackAction::Answer(200, body);
}

LoopbackAction DevRoomQueue::Drop(const LoopbackFrame& /*request*/, const DevRoomMember& sender) {
  std::lock_guard<std::mutex> hold(lock_);
  // Only the elements go; the limit set by Init stays in force.
  QueueOf(sender.room_id).elements.clear();
  return LoopbackAction::Answer(200);
}

LoopbackAction DevRoomQueue::Init(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  const uint32_t most = reader.U32();
  std::lock_guard<std::mutex> hold(lock_);
  // Lowering the limit removes nothing. A queue of 5 given a limit of 3 keeps its 5 and refuses
  // new keys until fewer than 3 are left.
  QueueOf(sender.room_id).most = most;
  return LoopbackAction::Answer(200);
}

LoopbackAction DevRoomQueue::BatchUpdate(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  // A key given twice keeps its last value, and the map's order makes both the changed and the
  // missing keys come out sorted.
  std::map<std::string, std::string> asked;
  for (uint32_t count = reader.Varint(); count > 0; --count) {
    // Read in its own statement because since C++17 the right side of an assignment is evaluated
    // first, which would take the value text for the key.
    std::string key = reader.VarStr();
    asked[key] = reader.VarStr();
  }
  const bool notify = reader.U8() != 0;
  const std::string ext = reader.VarStr();
  if (asked.empty())
    return LoopbackAction::Answer(DevChatRoomLink::kUnreadable);
  std::vector<std::string> missing;
  DevRoomNotice notice{"queue_batch_update", sender.account, {}, ext};
  notice.details["keys"] = Json::Value(Json::arrayValue);
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Element>& elements = QueueOf(sender.room_id).elements;
    // Unknown keys do not stop the batch: with a and b queued, a=1 and c=2 change a, put "a" in
    // the notice and answer a count of 1 with "c".
    for (const auto& change : asked) {
      auto found = std::find_if(elements.begin(), elements.end(), [&](const Element& e) { return e.key == change.first; });
      if (found == elements.end()) {
        missing.push_back(change.first);
        continue;
      }
      found->value = change.second;
      notice.details["keys"].append(change.first);
    }
  }
  // Sent after the block has released lock_, and also when no key was changed; "keys" is then an
  // empty array.
  if (notify)
    PushRoomNotice(link_, sender.room_id, notice);
  std::string body;
  PutVarint(&body, static_cast<uint32_t>(missing.size()));
  for (const std::string& key : missing)
    PutVarStr(&body, key);
  return LoopbackAction::Answer(200, body);
}

}  // namespace testing_support
