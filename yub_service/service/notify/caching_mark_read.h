// Gathers single mark-reads per kind of notification (service id, command id)
// and sends them as one batch when the batch is full or a short while after
// its first key, whichever comes first. Lives inside the notify service and
// runs on the core thread.
#ifndef YUB_SERVICE_SERVICE_NOTIFY_CACHING_MARK_READ_H_
#define YUB_SERVICE_SERVICE_NOTIFY_CACHING_MARK_READ_H_

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <tuple>

#include "base/time/time.h"
#include "core/core/global_config.h"
#include "core/core/link_frame.h"
#include "extension/callback/weak_callback.h"
#include "extension/timer/timer.h"

namespace yub {
namespace service {

struct CachingMarkReadUnitKey {
  uint8_t sid = 0;
  uint8_t cid = 0;

  bool operator==(const CachingMarkReadUnitKey& other) const {
    return sid == other.sid && cid == other.cid;
  }
  bool operator<(const CachingMarkReadUnitKey& other) const {
    return std::tie(sid, cid) < std::tie(other.sid, other.cid);
  }
};

// One kind's pending keys and the timer of its open batch.
class CachingMarkReadList {
 public:
  enum AddResult : int { kNothing = 0, kBatchFull = 1, kFirstKey = 2 };

  CachingMarkReadList(uint8_t sid, uint8_t cid) : sid_(sid), cid_(cid) {}
  virtual ~CachingMarkReadList() { timer_.Stop(); }
  CachingMarkReadList(const CachingMarkReadList&) = delete;
  CachingMarkReadList& operator=(const CachingMarkReadList&) = delete;

  // `full_count` keys make a full batch (0 and 1: every key).
  AddResult AddItem(uint64_t key, uint32_t full_count);
  // Copies the keys into `out` (replacing it); `clear` empties the list.
  void GetMarkedItems(std::list<uint64_t>& out, bool clear);

  nbase::OneShotTimer& timer() { return timer_; }
  uint8_t sid() const { return sid_; }
  uint8_t cid() const { return cid_; }

 private:
  std::list<uint64_t> keys_;
  uint8_t sid_;
  uint8_t cid_;
  std::recursive_mutex lock_;
  nbase::OneShotTimer timer_;
};

// T offers a single send (a notify record) and a list send (kind and keys).
template <typename T>
class CachingMarkReadSender : public nbase::SupportWeakCallback {
 public:
  using SingleSend = void (T::*)(const base::core::NotifyFrame&);
  using ListSend = void (T::*)(uint8_t, uint8_t, const std::list<uint64_t>&);

  CachingMarkReadSender(T* owner, SingleSend single, ListSend list)
      : single_(single), list_(list), owner_(owner) {}
  virtual ~CachingMarkReadSender() = default;

  void SendMarkRead(uint8_t sid, uint8_t cid, uint64_t key) {
    const base::core::GlobalConfig* config = base::core::GlobalConfig::GetInstance();
    if (!config->caching_markread_enabled_) {
      if (single_ && owner_)
        SendSingle(sid, cid, key);
      return;
    }
    if (!list_ || !owner_)
      return;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = lists_.try_emplace(CachingMarkReadUnitKey{sid, cid}, sid, cid).first;
    CachingMarkReadList& list = it->second;
    switch (list.AddItem(key, config->caching_markread_count_)) {
      case CachingMarkReadList::kFirstKey:
        list.timer().Stop();
        list.timer().Start(base::TimeDelta::FromMilliseconds(config->caching_markread_time_),
                           ToWeakCallback([this, sid, cid] { SendCatchedItem(sid, cid); }));
        break;
      case CachingMarkReadList::kBatchFull:
        list.timer().Stop();
        SendCatchedItem(sid, cid);
        break;
      case CachingMarkReadList::kNothing:
        break;
    }
  }

  void SendSingle(uint8_t sid, uint8_t cid, uint64_t key) {
    base::core::NotifyFrame notify;
    notify.notify_key = key;
    notify.frame.sid = sid;
    notify.frame.cid = cid;
    notify.frame.ser = 0;
    notify.frame.tag = 0;
    notify.frame.res = 200;
    (owner_->*single_)(notify);
  }

  // Every kind's keys, now, without waiting for their timers.
  void SendAll() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& kind : lists_) {
      kind.second.timer().Stop();
      SendCatchedItem(kind.first.sid, kind.first.cid);
    }
  }

  void SendCatchedItem(uint8_t sid, uint8_t cid) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = lists_.find(CachingMarkReadUnitKey{sid, cid});
    if (it == lists_.end())
      return;
    std::list<uint64_t> keys;
    it->second.GetMarkedItems(keys, true);
    if (!keys.empty())
      (owner_->*list_)(sid, cid, keys);
  }

 private:
  SingleSend single_;
  ListSend list_;
  // One list per kind ever seen; never shrinks.
  std::map<CachingMarkReadUnitKey, CachingMarkReadList> lists_;
  std::recursive_mutex lock_;
  T* owner_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_SERVICE_NOTIFY_CACHING_MARK_READ_H_
