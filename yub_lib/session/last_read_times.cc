/*
 * Keeps the last-read times in one map behind one mutex, which each method takes for its access.
 */
#include "yub_lib/session/last_read_times.h"

namespace yub {

void LastReadTimes::Set(const std::string& key, int64_t time) {
  std::lock_guard<std::mutex> hold(lock_);
  times_[key] = time;
}

void LastReadTimes::Erase(const std::string& key) {
  std::lock_guard<std::mutex> hold(lock_);
  times_.erase(key);
}

void LastReadTimes::Clear() {
  std::lock_guard<std::mutex> hold(lock_);
  times_.clear();
}

void LastReadTimes::Reset(const std::map<std::string, service::SessionData>& sessions) {
  std::unordered_map<std::string, int64_t> times;
  times.reserve(sessions.size());
  for (const auto& entry : sessions)
    times.emplace(entry.first, entry.second.last_readed_msg_timetag);
  // The new map is filled before locking, so readers wait only for the swap; the old entries are
  // freed after the unlock, as times outlives hold.
  std::lock_guard<std::mutex> hold(lock_);
  times_.swap(times);
}

bool LastReadTimes::NeedCountUnread(const std::string& key, int64_t msg_time) const {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = times_.find(key);
  // The comparison is strict: after a read time of 100, a message of 100 is read and one of 101 is
  // unread.
  return it == times_.end() || it->second < msg_time;
}

}  // namespace yub
