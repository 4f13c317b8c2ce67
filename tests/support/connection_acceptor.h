#ifndef TESTS_SUPPORT_CONNECTION_ACCEPTOR_H_
#define TESTS_SUPPORT_CONNECTION_ACCEPTOR_H_

// The accepting side that the development server's listeners share (its
// HTTP parts and its links): each connection is served on a thread of its
// own, and what it holds goes when it ends. A server left running for any
// number of connections holds only those still open:
// - a connection's descriptor closes as soon as its serving function returns,
//   and its thread serves the next connection or ends (joined then, not at
//   Stop); a few wait a moment for more connections, so a steady stream does
//   not make and end a thread for each one;
// - when the process has no descriptor left for a new connection, the
//   connection is accepted and closed at once (a refusal the client sees)
//   instead of being left pending, which would wake the accept loop again and
//   again; what cannot be refused that way (no thread to be had, no memory)
//   waits until a connection ends or a short pause passes. No error ends the
//   accepting: only Stop does;
// - a connection that has not completed a request within the request
//   time-out is shut down, so clients that connect and send nothing (or too
//   little) cannot hold every descriptor or thread and keep others out. The
//   time runs from the accept; the serving function says when a request is
//   complete (RequestDone) and when it waits for the next one (AwaitRequest).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace testing_support {

// Accepts one connection pending on `listen_fd` and closes it at once: the
// refusal a full descriptor table still allows, through `*reserve`, a
// descriptor kept open for it (closed for the accept, then made again as a
// duplicate of `reserve_of`). False when even that fails: no reserve, or no
// connection taken.
bool RefusePending(int listen_fd, int* reserve, int reserve_of);

class ConnectionAcceptor {
 public:
  // Serves one connection on its own thread; `id` numbers the connections
  // from 1 in the order they were accepted. The descriptor is shut down and
  // closed once it returns, so it must return once the descriptor is shut
  // down (at Stop, at a time-out, at ShutDown).
  using Serve = std::function<void(int fd, int id)>;

  // Long enough for any client that means to send a request, short enough
  // that a crowd of silent ones is let go soon.
  static constexpr std::chrono::milliseconds kDefaultRequestTimeout{30000};

  ConnectionAcceptor() = default;
  ~ConnectionAcceptor();
  ConnectionAcceptor(const ConnectionAcceptor&) = delete;
  ConnectionAcceptor& operator=(const ConnectionAcceptor&) = delete;

  // Takes over `listen_fd` (a listening socket; made non-blocking here) and
  // starts accepting; false, with the socket closed, when that cannot start.
  [[nodiscard]] bool Start(int listen_fd, Serve serve);
  // Shuts every connection down, joins every thread and closes the listening
  // socket. Start may be called again afterwards.
  void Stop();

  // How long a connection may take to complete a request; zero or less: for
  // ever. Takes effect for the time that starts next.
  void SetRequestTimeout(std::chrono::milliseconds timeout);
  // Called from connection `id`'s serving function: a request is complete
  // (no time runs), or the connection waits for the next one (the time-out
  // runs from now).
  void RequestDone(int id);
  void AwaitRequest(int id);
  // Shuts connection `id` down when it is still open; its serving function
  // sees its end.
  void ShutDown(int id);
  void ShutDownAll();

 private:
  struct Open {
    int fd = -1;
    bool timed = false;
    std::chrono::steady_clock::time_point deadline;
  };

  void AcceptLoop();
  // A connection thread: serves `id`, then the connections handed to it while
  // it waits idle, then leaves.
  void Work(uint64_t worker, int id);
  // A connection that ended: it leaves the table and its descriptor closes.
  void Finish(int id);
  void Wake();
  // Shuts down the connections past their deadline (mutex_ held); the
  // milliseconds until the accept loop must look again, -1 for never.
  int ShutDownOverdue();

  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  // Kept open so a full descriptor table still lets one connection be
  // accepted and closed; -1 while it is in use or could not be had.
  int reserve_fd_ = -1;
  Serve serve_;
  std::thread accept_thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable work_;
  bool stopping_ = false;
  std::chrono::milliseconds request_timeout_{kDefaultRequestTimeout};
  std::map<int, Open> open_;
  int next_id_ = 1;
  // The connection threads by number, serving or idle.
  std::map<uint64_t, std::thread> workers_;
  uint64_t next_worker_ = 0;
  // Idle workers not yet handed a connection, and the connections handed.
  int idle_ = 0;
  std::deque<int> pending_;
  // Threads that left, for the accept loop (or Stop) to join.
  std::vector<std::thread> finished_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_CONNECTION_ACCEPTOR_H_
