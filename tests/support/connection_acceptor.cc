#include "support/connection_acceptor.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>

namespace testing_support {

ConnectionAcceptor::~ConnectionAcceptor() { Stop(); }

bool ConnectionAcceptor::Start(int listen_fd, Serve serve) {
  if (listen_fd < 0)
    return false;
  // Non-blocking: a connection that went away between the poll and the
  // accept leaves the loop waiting for the next one, not stuck in accept.
  // The wake pipe is non-blocking too: a connection that ends never waits on
  // a full pipe (a byte already in it wakes the loop all the same).
  const int flags = fcntl(listen_fd, F_GETFL);
  if (flags < 0 || fcntl(listen_fd, F_SETFL, flags | O_NONBLOCK) != 0 ||
      pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(listen_fd);
    return false;
  }
  reserve_fd_ = fcntl(wake_pipe_[0], F_DUPFD_CLOEXEC, 0);
  listen_fd_ = listen_fd;
  serve_ = std::move(serve);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void ConnectionAcceptor::Stop() {
  if (listen_fd_ < 0)
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // A connection leaves the table before it closes its descriptor, so each
    // one here is still its own.
    for (auto& entry : open_)
      ::shutdown(entry.second.fd, SHUT_RDWR);
  }
  changed_.notify_all();
  work_.notify_all();
  Wake();
  accept_thread_.join();
  // Every connection ends now and every idle worker leaves; each worker
  // hands its thread over as it leaves the table, so once the table is empty
  // every thread is in finished_.
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !finished_.empty() || workers_.empty(); });
    const bool last = workers_.empty();
    std::vector<std::thread> done;
    done.swap(finished_);
    lock.unlock();
    for (auto& t : done)
      t.join();
    lock.lock();
    if (last && finished_.empty())
      break;
  }
  lock.unlock();
  ::close(listen_fd_);
  ::close(wake_pipe_[0]);
  ::close(wake_pipe_[1]);
  if (reserve_fd_ >= 0)
    ::close(reserve_fd_);
  reserve_fd_ = -1;
  wake_pipe_[0] = wake_pipe_[1] = -1;
  listen_fd_ = -1;
}

void ConnectionAcceptor::SetRequestTimeout(std::chrono::milliseconds timeout) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    request_timeout_ = timeout;
  }
  // The accept loop may be waiting for the old time-out.
  if (wake_pipe_[1] >= 0)
    Wake();
}

void ConnectionAcceptor::RequestDone(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(id);
  if (it != open_.end())
    it->second.timed = false;
}

void ConnectionAcceptor::AwaitRequest(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(id);
  if (it == open_.end() || request_timeout_.count() <= 0)
    return;
  // No wake: the accept loop looks again within one time-out whenever no
  // deadline is set, and this one is no earlier than any set before it.
  it->second.timed = true;
  it->second.deadline = std::chrono::steady_clock::now() + request_timeout_;
}

void ConnectionAcceptor::ShutDown(int id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = open_.find(id);
  if (it != open_.end())
    ::shutdown(it->second.fd, SHUT_RDWR);
}

void ConnectionAcceptor::ShutDownAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& entry : open_)
    ::shutdown(entry.second.fd, SHUT_RDWR);
}

void ConnectionAcceptor::Wake() {
  char byte = 0;
  // EAGAIN: the pipe is full, so the loop wakes anyway.
  (void)!::write(wake_pipe_[1], &byte, 1);
}

int ConnectionAcceptor::ShutDownOverdue() {
  const auto now = std::chrono::steady_clock::now();
  bool any = false;
  auto next = now;
  for (auto& entry : open_) {
    Open& open = entry.second;
    if (!open.timed)
      continue;
    if (open.deadline <= now) {
      // Its thread sees the end and lets the connection go.
      ::shutdown(open.fd, SHUT_RDWR);
      open.timed = false;
      continue;
    }
    if (!any || open.deadline < next)
      next = open.deadline;
    any = true;
  }
  if (!any)
    return request_timeout_.count() > 0 ? static_cast<int>(std::min<int64_t>(request_timeout_.count(), INT_MAX)) : -1;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count() + 1;
  return static_cast<int>(std::min<int64_t>(wait, INT_MAX));
}

void ConnectionAcceptor::AcceptLoop() {
  // How long the listener is left alone when no connection can be taken,
  // not even to refuse it; a connection that ends wakes the loop sooner.
  constexpr int kPauseMs = 100;
  bool paused = false;
  for (;;) {
    // A descriptor may have come free since the reserve was last used.
    if (reserve_fd_ < 0)
      reserve_fd_ = fcntl(wake_pipe_[0], F_DUPFD_CLOEXEC, 0);
    int wait_ms = paused ? kPauseMs : -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const int overdue_in = ShutDownOverdue();
      if (overdue_in >= 0 && (wait_ms < 0 || overdue_in < wait_ms))
        wait_ms = overdue_in;
    }
    pollfd fds[2] = {{wake_pipe_[0], POLLIN, 0}, {listen_fd_, POLLIN, 0}};
    const int polled = ::poll(fds, paused ? 1 : 2, wait_ms);
    if (polled < 0 && errno != EINTR && errno != ENOMEM) {
      // Nothing else makes poll fail on descriptors of its own; look again
      // after a pause rather than stop accepting.
      paused = true;
      continue;
    }
    if (polled == 0 && paused) {
      paused = false;
      continue;
    }
    if (polled <= 0)
      continue;
    paused = false;
    if (fds[0].revents) {
      char drain[256];
      while (::read(wake_pipe_[0], drain, sizeof(drain)) > 0) {
      }
      std::vector<std::thread> done;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
          return;
        done.swap(finished_);
      }
      for (auto& t : done)
        t.join();
      continue;
    }
    if (!(fds[1].revents & POLLIN))
      continue;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors (or memory), the connection stays pending and the
      // listener stays readable: refuse it rather than wake for it again at
      // once, and failing that leave the listener alone for a while. Other
      // errors (the connection went away before it was taken) concern that
      // connection only.
      if (errno == EMFILE || errno == ENFILE) {
        paused = !RefusePending(listen_fd_, &reserve_fd_, wake_pipe_[0]);
      } else if (errno == ENOBUFS || errno == ENOMEM) {
        paused = true;
      }
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    int id = 0;
    uint64_t worker = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      // Numbers wrap rather than overflow on a server that runs for ever,
      // passing over any still open.
      do {
        id = next_id_;
        next_id_ = next_id_ == INT_MAX ? 1 : next_id_ + 1;
      } while (open_.count(id) != 0);
      Open& open = open_[id];
      open.fd = fd;
      open.timed = request_timeout_.count() > 0;
      open.deadline = std::chrono::steady_clock::now() + request_timeout_;
      if (idle_ > 0) {
        // A worker that served a connection before takes it: no thread is
        // made and ended for each connection.
        --idle_;
        pending_.push_back(id);
        work_.notify_one();
        continue;
      }
      worker = next_worker_++;
    }
    // The thread is made outside the lock: every worker takes it for each
    // request, and a burst of connections would otherwise keep it for the
    // making of a thread per connection, the first ones' answers waiting
    // behind the last ones' threads.
    std::thread thread;
    try {
      thread = std::thread([this, worker, id] { Work(worker, id); });
    } catch (const std::system_error&) {
      // No thread to be had: the connection is refused, and the loop waits
      // for one to end.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(id);
      }
      ::close(fd);
      paused = true;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      workers_.emplace(worker, std::move(thread));
    }
    changed_.notify_all();
  }
}

void ConnectionAcceptor::Work(uint64_t worker, int id) {
  // How many workers may wait for a connection, and for how long: a burst's
  // threads go once it has passed, a steady stream reuses a few.
  constexpr int kMaxIdle = 4;
  constexpr auto kIdleTime = std::chrono::seconds(1);
  while (id != 0) {
    int fd = -1;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fd = open_.at(id).fd;
    }
    serve_(fd, id);
    Finish(id);
    id = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_ || idle_ >= kMaxIdle)
      break;
    ++idle_;
    work_.wait_for(lock, kIdleTime, [&] { return !pending_.empty() || stopping_; });
    if (!pending_.empty()) {
      // The accept loop counted this worker out of the idle ones already.
      id = pending_.front();
      pending_.pop_front();
    } else {
      --idle_;
    }
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The accept loop files this thread's handle just after making it.
    changed_.wait(lock, [&] { return workers_.count(worker) != 0; });
    auto self = workers_.find(worker);
    finished_.push_back(std::move(self->second));
    workers_.erase(self);
  }
  changed_.notify_all();
  Wake();
}

void ConnectionAcceptor::Finish(int id) {
  int fd = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Out of the table first: Stop and the time-outs shut down only
    // descriptors still open, never a number that was closed here and given
    // to something else.
    auto it = open_.find(id);
    fd = it->second.fd;
    open_.erase(it);
  }
  // The client sees the end at once, and the descriptor is free for the
  // next connection.
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  changed_.notify_all();
  // A connection refused for want of a descriptor may be taken now.
  Wake();
}

bool RefusePending(int listen_fd, int* reserve, int reserve_of) {
  if (*reserve < 0)
    return false;
  ::close(*reserve);
  *reserve = -1;
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0)
    ::close(fd);
  *reserve = fcntl(reserve_of, F_DUPFD_CLOEXEC, 0);
  return fd >= 0 && *reserve >= 0;
}

}  // namespace testing_support
