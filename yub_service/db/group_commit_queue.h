// Items queued for one worker thread and run there together, so that one
// store transaction (one sync to disk) serves all of them. Items added while
// a batch waits to run join it, in the order they were added, up to a limit;
// Seal() makes later items start a new batch, which a caller does before
// posting any other task to that thread, so nothing overtakes or is
// overtaken by a task posted before it.
#ifndef YUB_SERVICE_DB_GROUP_COMMIT_QUEUE_H_
#define YUB_SERVICE_DB_GROUP_COMMIT_QUEUE_H_

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace yub {
namespace service {

template <typename Item>
class GroupCommitQueue {
 public:
  using Items = std::vector<Item>;
  // Posts a task to the worker thread (may drop it when the thread is not
  // running).
  using Poster = std::function<void(std::function<void()>)>;
  // Runs one batch on the worker thread, in the order the items came.
  using Runner = std::function<void(Items&)>;

  // `unposted`, when given, runs on the adding thread, after Add released
  // its lock, an item whose batch no worker took (the thread stopped or never
  // ran), so that what the item owes its caller is still answered; without
  // it such an item is dropped.
  GroupCommitQueue(Poster poster, Runner runner, size_t limit = std::numeric_limits<size_t>::max(),
                   Runner unposted = nullptr)
      : poster_(std::move(poster)),
        runner_(std::move(runner)),
        unposted_(std::move(unposted)),
        limit_(limit > 0 ? limit : 1) {}

  GroupCommitQueue(const GroupCommitQueue&) = delete;
  GroupCommitQueue& operator=(const GroupCommitQueue&) = delete;

  // Any thread.
  void Add(Item item) {
    Items unposted;
    {
      std::lock_guard<std::mutex> hold(lock_);
      std::shared_ptr<Items> open = open_.lock();
      if (!open || open->size() >= limit_) {
        open = std::make_shared<Items>();
        // Posted before the lock is released: an item that joins from another
        // thread, which then seals and posts a task of its own, must find this
        // batch already queued ahead of that task. (Posting only queues; a
        // dropped post frees the batch here, and no item's destructor adds
        // another.) The task cannot run before the lock is released, so its
        // token is gone by now only when the post was dropped.
        auto token = std::make_shared<char>();
        const std::weak_ptr<char> queued = token;
        poster_([this, open, token = std::move(token)] { Run(open); });
        if (queued.expired() && unposted_) {
          unposted.push_back(std::move(item));
          open.reset();
        } else {
          open_ = open;
        }
      }
      if (open)
        open->push_back(std::move(item));
    }
    if (!unposted.empty())
      unposted_(unposted);
  }

  // Any thread: later items start a new batch, posted after whatever the
  // caller posts next.
  void Seal() {
    std::lock_guard<std::mutex> hold(lock_);
    open_.reset();
  }

  // Most items one batch takes (at least 1: each item alone).
  void set_limit(size_t limit) {
    std::lock_guard<std::mutex> hold(lock_);
    limit_ = limit > 0 ? limit : 1;
  }

 private:
  void Run(const std::shared_ptr<Items>& batch) {
    Items items;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (open_.lock() == batch)
        open_.reset();
      items.swap(*batch);
    }
    runner_(items);
  }

  Poster poster_;
  Runner runner_;
  Runner unposted_;
  std::mutex lock_;
  // Only the posted task owns the open batch: when that task is dropped
  // without running (a thread that stopped or never ran), the batch expires
  // and the next item starts a new one instead of joining a dead one.
  std::weak_ptr<Items> open_;
  size_t limit_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_GROUP_COMMIT_QUEUE_H_
