/*
 * Keeps what a room knows about an account beyond its connections (role, blacklist, mutes, saved
 * profile) in records_, keyed by room and account. The link calls the handlers, which check the
 * sender's rights where a manager is needed, change the record and may push a notice; a kick comes
 * after the notice. Replies about members come from MemberBag, which lays the record over the
 * online entry. lock_ guards records_ and is not held while link_ is called, so a handler closes
 * its locked block before it calls MemberBag or pushes.
 */
#include "devserver/dev_room_members.h"

#include <algorithm>
#include <set>

#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_log.h"
#include "devserver/dev_room_notices.h"

namespace testing_support {

namespace {

enum MemberTag : uint32_t {
  kRoom = 1,
  kAccount = 2,
  kType = 3,
  kNick = 5,
  kAvatar = 6,
  kExt = 7,
  kOnline = 8,
  kBlacklisted = 12,
  kMuted = 13,
  kValid = 14,
  kTempMuted = 16,
  kTempMuteLeft = 17,
};

// Type 0 is everyone else, and is what SetAttribute writes when it takes the manager role away.
constexpr int kTypeCreator = 1;
constexpr int kTypeManager = 2;

std::string Flag(bool on) { return on ? "1" : "0"; }

}  // namespace

DevRoomMembers::DevRoomMembers(DevChatRoomLink& link) : link_(link) {
  const std::pair<uint8_t, LoopbackAction (DevRoomMembers::*)(const LoopbackFrame&, const DevRoomMember&)> routes[] = {
      {kGetMembers, &DevRoomMembers::GetMembers}, {kGetTheMembers, &DevRoomMembers::GetTheMembers},
      {kSetAttribute, &DevRoomMembers::SetAttribute}, {kKick, &DevRoomMembers::Kick},
      {kTempMute, &DevRoomMembers::TempMute},     {kUpdateMyRole, &DevRoomMembers::UpdateMyRole},
  };
  for (const auto& route : routes) {
    link_.Route(DevChatRoomLink::kSid, route.first,
                [this, handler = route.second](const LoopbackFrame& request, const DevRoomMember& sender) {
                  return (this->*handler)(request, sender);
                });
  }
}

void DevRoomMembers::SetCreator(uint64_t room_id, const std::string& account) {
  std::lock_guard<std::mutex> hold(lock_);
  // operator[] makes the record if there is none, so a creator can be set before it enters the
  // room.
  records_[{room_id, DevAccountName(account)}].type = kTypeCreator;
}

bool DevRoomMembers::IsCreator(uint64_t room_id, const std::string& account) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = records_.find({room_id, account});
  return it != records_.end() && it->second.type == kTypeCreator;
}

bool DevRoomMembers::MayManage(uint64_t room_id, const std::string& account) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = records_.find({room_id, account});
  return it != records_.end() && (it->second.type == kTypeCreator || it->second.type == kTypeManager);
}

bool DevRoomMembers::IsBlacklisted(uint64_t room_id, const std::string& account) const {
  std::lock_guard<std::mutex> hold(lock_);
  // Keys sort by room, then account, and an empty name sorts first, so the walk covers this room's
  // records alone. For room 7 it starts at (7, "") and stops at the first key of a later room.
  for (auto it = records_.lower_bound({room_id, std::string()}); it != records_.end() && it->first.first == room_id;
       ++it) {
    if (it->second.blacklisted && it->first.second == DevAccountName(account))
      return true;
  }
  return false;
}

std::vector<DevRoomMember> DevRoomMembers::OnlineAccounts(uint64_t room_id) const {
  std::vector<DevRoomMember> members = link_.rooms().MembersOf(room_id);
  // An account with several connections is listed once, by its earliest entry, and the connection
  // number settles equal times. Of two entries made at 100 on connections 5 and 3, the one on 3 is
  // kept.
  std::stable_sort(members.begin(), members.end(), [](const DevRoomMember& a, const DevRoomMember& b) {
    return a.enter_time != b.enter_time ? a.enter_time < b.enter_time : a.connection < b.connection;
  });
  std::set<std::string> seen;
  std::vector<DevRoomMember> accounts;
  for (const DevRoomMember& member : members) {
    if (seen.insert(member.account).second)
      accounts.push_back(member);
  }
  return accounts;
}

// The caller must hold lock_ while `record` points into records_. The saved nick, avatar and ext
// are used only for an offline account; an online one shows what its entry holds now. Role and
// mutes come from the record in both cases.
WireBag DevRoomMembers::BagOf(const DevRoomMember* online, const Record* record, uint64_t room_id,
                              const std::string& account) const {
  WireBag bag;
  if (online) {
    bag = DevRooms::MemberInfo(*online);
  } else {
    bag[kRoom] = std::to_string(room_id);
    bag[kAccount] = account;
    bag[kType] = "0";
    bag[kOnline] = "0";
    bag[kValid] = "1";
    if (record && record->saved) {
      bag[kNick] = record->nick;
      bag[kAvatar] = record->avatar;
      bag[kExt] = record->ext;
    }
  }
  if (!record)
    return bag;
  const uint64_t now = NowMs();
  // The comparison guards the subtraction, because the values are unsigned. Seconds round up, so 1
  // ms left gives 1 and 1001 ms give 2, and the flag stays on until the mute has run out.
  const uint64_t left = record->temp_mute_until_ms > now ? (record->temp_mute_until_ms - now + 999) / 1000 : 0;
  bag[kType] = std::to_string(record->type);
  bag[kBlacklisted] = Flag(record->blacklisted);
  bag[kMuted] = Flag(record->muted);
  bag[kTempMuted] = Flag(left > 0);
  bag[kTempMuteLeft] = std::to_string(left);
  return bag;
}

bool DevRoomMembers::MemberBag(uint64_t room_id, const std::string& account, WireBag* bag) const {
  // Looked up before lock_ is taken, so the lock is not held during the call. An account fails
  // here only if it is neither online nor on record.
  const std::vector<DevRoomMember> online = link_.rooms().Find(room_id, account);
  std::lock_guard<std::mutex> hold(lock_);
  auto it = records_.find({room_id, account});
  const Record* record = it == records_.end() ? nullptr : &it->second;
  if (online.empty() && !record)
    return false;
  *bag = BagOf(online.empty() ? nullptr : &online.front(), record, room_id, account);
  return true;
}

std::string DevRoomMembers::MembersBody(uint64_t room_id, const std::vector<std::string>& accounts) const {
  // Bags are collected first because the count precedes them in the body and unknown accounts are
  // skipped: three names with one unknown give a count of 2 and two bags.
  std::string bags;
  uint32_t count = 0;
  for (const std::string& account : accounts) {
    WireBag bag;
    if (!MemberBag(room_id, account, &bag))
      continue;
    bags += WriteBag(bag);
    ++count;
  }
  std::string body;
  PutVarint(&body, count);
  return body + bags;
}

LoopbackAction DevRoomMembers::GetMembers(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  const uint8_t type = reader.U8();
  const uint64_t offset = reader.U64();
  const uint32_t limit = reader.U32();
  std::vector<std::string> accounts;
  // Type 1 lists from the records, online or not, accounts with a role or a saved profile; a mute
  // or blacklisting alone does not qualify. Type 0 lists everyone online and type 2 the online
  // guests, while a higher value gives an empty list.
  if (type == 1) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& entry : records_) {
      if (entry.first.first == sender.room_id && (entry.second.type != 0 || entry.second.saved))
        accounts.push_back(entry.first.second);
    }
  } else {
    for (const DevRoomMember& member : OnlineAccounts(sender.room_id)) {
      if (type == 0 || (type == 2 && member.guest))
        accounts.push_back(member.account);
    }
  }
  // Both ends are clamped to the list. With 10 accounts, offset 8 and limit 5 give entries 8 and
  // 9, and offset 20 gives an empty page. Taking the minimum with what is left also keeps offset
  // plus limit from overflowing.
  const size_t first = static_cast<size_t>(std::min<uint64_t>(offset, accounts.size()));
  const size_t end = first + std::min<size_t>(limit, accounts.size() - first);
  return LoopbackAction::Answer(
      200, MembersBody(sender.room_id, std::vector<std::string>(accounts.begin() + first, accounts.begin() + end)));
}

LoopbackAction DevRoomMembers::GetTheMembers(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  std::vector<std::string> accounts;
  for (uint32_t count = reader.Varint(); count > 0; --count)
    accounts.push_back(DevAccountName(reader.VarStr()));
  return LoopbackAction::Answer(200, MembersBody(sender.room_id, accounts));
}

LoopbackAction DevRoomMembers::SetAttribute(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  const std::string target = DevAccountName(reader.VarStr());
  const uint32_t attribute = reader.U32();
  const bool opt = reader.U8() != 0;
  (void)reader.U32();
  // The number before this is read and dropped to bring the reader to ext.
  const std::string ext = reader.VarStr();
  if (attribute < kAttributeManager || attribute > kAttributeMute)
    return LoopbackAction::Answer(DevChatRoomLink::kUnreadable);
  // The creator cannot be a target, not even its own, so the assignment to record.type below
  // cannot overwrite the creator role.
  if (!MayManage(sender.room_id, sender.account) || IsCreator(sender.room_id, target))
    return LoopbackAction::Answer(kNotAllowed);
  {
    std::lock_guard<std::mutex> hold(lock_);
    Record& record = records_[{sender.room_id, target}];
    if (attribute == kAttributeManager)
      record.type = opt ? kTypeManager : 0;
    else if (attribute == kAttributeBlacklist)
      record.blacklisted = opt;
    else
      record.muted = opt;
  }
  // Read after the change and before a blacklist kick, so the answer shows the new attribute with
  // the online state from before the kick. The record touched above makes sure the account is
  // found.
  WireBag bag;
  (void)MemberBag(sender.room_id, target, &bag);
  DevRoomNotice notice{"member_attribute", sender.account, {target}, ext};
  notice.details["attribute"] = attribute;
  notice.details["opt"] = opt;
  PushRoomNotice(link_, sender.room_id, notice);
  if (attribute == kAttributeBlacklist && opt)
    link_.Kick(sender.room_id, target, kBlacklistReason, ext);
  DevLog("chatroom link: " + sender.account + " set attribute " + std::to_string(attribute) + " of " + target +
         " in room " + std::to_string(sender.room_id) + (opt ? " on" : " off"));
  return LoopbackAction::Answer(200, WriteBag(bag));
}

LoopbackAction DevRoomMembers::Kick(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  const std::string target = DevAccountName(reader.VarStr());
  const std::string ext = reader.VarStr();
  if (!MayManage(sender.room_id, sender.account) || IsCreator(sender.room_id, target))
    return LoopbackAction::Answer(kNotAllowed);
  if (link_.rooms().Find(sender.room_id, target).empty())
    return LoopbackAction::Answer(kNotFound);
  // The notice goes out while the target is still in the room.
  PushRoomNotice(link_, sender.room_id, DevRoomNotice{"kick", sender.account, {target}, ext});
  link_.Kick(sender.room_id, target, kKickReason, ext);
  return LoopbackAction::Answer(200);
}

LoopbackAction DevRoomMembers::TempMute(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  const std::string target = DevAccountName(reader.VarStr());
  const uint64_t seconds = reader.U64();
  const bool notify = reader.U8() != 0;
  const std::string ext = reader.VarStr();
  if (!MayManage(sender.room_id, sender.account) || IsCreator(sender.room_id, target))
    return LoopbackAction::Answer(kNotAllowed);
  // Only the result matters, not the bag: it stops operator[] below from making a record for an
  // account the room does not know.
  WireBag known;
  if (!MemberBag(sender.room_id, target, &known))
    return LoopbackAction::Answer(kNotFound);
  // Beyond a year is for ever enough, and keeps the sum in range.
  const uint64_t kept = std::min<uint64_t>(seconds, 365ull * 24 * 3600);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Zero seconds lifts the mute. Otherwise the end is stored as a clock time, 60 seconds at
    // 1000000 giving 1060000; BagOf compares it with the clock, so no timer has to clear it.
    records_[{sender.room_id, target}].temp_mute_until_ms = kept ? NowMs() + kept * 1000 : 0;
  }
  if (notify) {
    DevRoomNotice notice{"temp_mute", sender.account, {target}, ext};
    notice.details["duration"] = Json::UInt64(kept);
    PushRoomNotice(link_, sender.room_id, notice);
  }
  std::string body;
  PutU64(&body, kept);
  return LoopbackAction::Answer(200, body);
}

LoopbackAction DevRoomMembers::UpdateMyRole(const LoopbackFrame& request, const DevRoomMember& sender) {
  WireReader reader(request.body);
  const WireBag role = ReadBag(reader);
  const bool notify = reader.U8() != 0;
  const std::string ext = reader.VarStr();
  const bool save = reader.U8() != 0;
  // Starts from the sender's current entry, so a tag left out of the body keeps its value, and
  // room, account and connection reach Enter unchanged.
  DevRoomMember updated = sender;
  if (role.count(kNick))
    updated.nick = role.at(kNick);
  if (role.count(kAvatar))
    updated.avatar = role.at(kAvatar);
  if (role.count(kExt))
    updated.ext = role.at(kExt);
  (void)link_.rooms().Enter(updated);
  // The saved copy is what BagOf shows once the account is offline, and it puts the account on
  // GetMembers' type 1 list. Role, blacklist and mutes in the same record stay as they are.
  if (save) {
    std::lock_guard<std::mutex> hold(lock_);
    Record& record = records_[{sender.room_id, sender.account}];
    record.saved = true;
    record.nick = updated.nick;
    record.avatar = updated.avatar;
    record.ext = updated.ext;
  }
  if (notify) {
    DevRoomNotice notice{"member_update", sender.account, {sender.account}, ext};
    notice.details["nick"] = updated.nick;
    notice.details["avatar"] = updated.avatar;
    notice.details["member_ext"] = updated.ext;
    PushRoomNotice(link_, sender.room_id, notice);
  }
  return LoopbackAction::Answer(200);
}

}  // namespace testing_support
