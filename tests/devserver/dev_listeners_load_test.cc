// The development server's listeners left running (the object store and the
// other HTTP parts, the IM and chatroom links): any number of connections,
// one after another or many at once, are all answered, and what the server
// holds (descriptors, threads, address space) comes back to where it was once
// they end. A full descriptor table refuses new connections without the
// accept loop spinning on them, and the server answers again as soon as a
// connection ends or an idle one passes its time-out. A request the server
// cannot hold is refused without memory growing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devserver/dev_auth_service.h"
#include "devserver/dev_chatroom_link.h"
#include "devserver/dev_log.h"
#include "devserver/dev_object_store.h"
#include "devserver/dev_server.h"
#include "devserver/link/loopback_wire.h"
#include "support/http_server/http_server.h"
#include "support/poll_until.h"

namespace {

using testing_support::DevAuthService;
using testing_support::DevChatRoomLink;
using testing_support::DevObjectStore;
using testing_support::DevServer;
using testing_support::HttpReply;
using testing_support::HttpServer;

constexpr char kBucket[] = "devbucket";
constexpr char kObject[] = "small";
const std::string kContent = "a small stored object, fetched again and again";

// Entries of a /proc folder, "." and ".." left out.
size_t CountEntries(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return 0;
  size_t count = 0;
  while (const dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      ++count;
  closedir(dir);
  return count;
}

// What the process holds.
struct Held {
  size_t descriptors = 0;
  size_t threads = 0;
  size_t maps = 0;
  uint64_t address_space_kb = 0;

  static Held Now() {
    Held held;
    held.descriptors = CountEntries("/proc/self/fd");
    held.threads = CountEntries("/proc/self/task");
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
      ++held.maps;
    std::ifstream status("/proc/self/status");
    while (std::getline(status, line))
      if (line.compare(0, 7, "VmSize:") == 0)
        held.address_space_kb = std::strtoull(line.c_str() + 7, nullptr, 10);
    return held;
  }

  std::string Describe() const {
    return std::to_string(descriptors) + " descriptors, " + std::to_string(threads) + " threads, " +
           std::to_string(maps) + " maps, " + std::to_string(address_space_kb / 1024) + " MiB of address space";
  }
};

// What the server may hold beyond the warm-up's figures once every
// connection ended: a few threads still leaving, the allocator's growth (the
// sanitizer's quarantine of freed blocks among it). Every connection kept
// would cost a descriptor, a thread and its stack (8 MiB of address space,
// two maps).
constexpr size_t kSlackDescriptors = 8;
constexpr size_t kSlackThreads = 8;
constexpr size_t kSlackMaps = 100;
constexpr uint64_t kSlackAddressSpaceKb = 256 * 1024;

// `scale`: how much more the allocators may keep, for runs of thousands of
// threads at once (the sanitizer's allocator keeps caches of each).
::testing::AssertionResult Flat(const Held& before, const Held& after, int scale = 1) {
  if (after.descriptors <= before.descriptors + kSlackDescriptors && after.threads <= before.threads + kSlackThreads &&
      after.maps <= before.maps + kSlackMaps * scale &&
      after.address_space_kb <= before.address_space_kb + kSlackAddressSpaceKb * scale)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "after the warm-up: " << before.Describe()
                                       << "; after the run: " << after.Describe();
}

// Waits until the connections' threads and descriptors are gone (they end
// just after the clients close) down to what the idle server held (`idle`)
// and the few threads kept for the next connections, bounded only to stop a
// broken server; what the process holds then.
Held WaitUntilSettled(const Held& idle) {
  constexpr size_t kIdleWorkers = 4;
  Held now = Held::Now();
  (void)testing_support::PollUntil(
      [&] {
        now = Held::Now();
        return now.threads <= idle.threads + kIdleWorkers && now.descriptors <= idle.descriptors;
      },
      std::chrono::seconds(120));
  return now;
}

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  // A server that never answers fails the test instead of hanging it; the
  // bound is long enough for a burst of thousands of connections on a loaded
  // sanitizer build, so it times nothing.
  timeval limit{120, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Ends a connection with a reset instead of leaving it in TIME_WAIT: the
// loopback has some 28,000 ports for the client's side, and a hundred
// thousand connections within seconds would otherwise run out of them.
void Abandon(int fd) {
  linger now{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof(now));
  close(fd);
}

bool SendGet(int fd, const std::string& target) {
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  return send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
}

// Reads one answer: "200 <body>" and the like; "refused" when the connection
// ends before any byte of it, "no answer" when nothing comes in time.
std::string ReadAnswer(int fd) {
  std::string got;
  for (;;) {
    const size_t end = got.find("\r\n\r\n");
    if (end != std::string::npos) {
      const size_t length_at = got.find("Content-Length: ");
      const size_t length =
          length_at == std::string::npos ? 0 : std::strtoul(got.c_str() + length_at + 16, nullptr, 10);
      if (got.size() >= end + 4 + length) {
        const std::string status = got.size() > 12 ? got.substr(9, 3) : got;
        return status + " " + got.substr(end + 4, length);
      }
    }
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return "no answer";
    return got.empty() ? "refused" : "cut short: " + got;
  }
}

class DevObjectStoreLoad : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store_.Start());
    ASSERT_TRUE(store_.Put(kBucket, kObject, kContent));
  }

  // One GET on a connection of its own; its answer.
  std::string GetOnce() {
    const int fd = Connect(store_.http().port());
    if (fd < 0)
      return "cannot connect: " + std::string(std::strerror(errno));
    std::string answer = SendGet(fd, target_) ? ReadAnswer(fd) : "cannot send";
    Abandon(fd);
    return answer;
  }

  // `count` connections one after another; false at the first not answered.
  ::testing::AssertionResult OneAfterAnother(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string answer = GetOnce();
      if (answer != expected_)
        return ::testing::AssertionFailure() << "connection " << i << " of " << count << ": " << answer;
    }
    return ::testing::AssertionSuccess();
  }

  DevObjectStore store_;  // as the development server runs it: recording nothing
  const std::string target_ = std::string("/") + kBucket + "/" + kObject;
  const std::string expected_ = "200 " + kContent;
};

TEST_F(DevObjectStoreLoad, AHundredThousandConnectionsOneAfterAnotherLeaveNothingBehind) {
  const Held idle = Held::Now();
  // The warm-up lets the allocators and the thread stack cache reach their
  // working size.
  ASSERT_TRUE(OneAfterAnother(5000));
  const Held before = WaitUntilSettled(idle);

  ASSERT_TRUE(OneAfterAnother(100000));

  const Held after = WaitUntilSettled(idle);
  std::printf("after the warm-up: %s\nafter the run: %s\n", before.Describe().c_str(), after.Describe().c_str());
  EXPECT_TRUE(Flat(before, after));
  EXPECT_EQ(store_.http().request_count(), 105000u);
  EXPECT_TRUE(store_.http().requests().empty()) << "the store keeps no record of the requests it answered";
}

TEST_F(DevObjectStoreLoad, TwoThousandConnectionsAtOnceAreAllAnsweredAndLeaveNothingBehind) {
  constexpr int kAtOnce = 2000;
  // Each connection takes a descriptor on each side.
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlim_t needed = 2 * kAtOnce + 256;
  if (files.rlim_cur < needed) {
    if (files.rlim_max < needed)
      GTEST_SKIP() << "the process may open only " << files.rlim_max << " descriptors";
    files.rlim_cur = needed;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  auto at_once = [&]() -> ::testing::AssertionResult {
    std::vector<int> fds;
    auto close_all = [&] {
      for (int fd : fds)
        Abandon(fd);
    };
    for (int i = 0; i < kAtOnce; ++i) {
      const int fd = Connect(store_.http().port());
      if (fd < 0 || !SendGet(fd, target_)) {
        close_all();
        return ::testing::AssertionFailure() << "connection " << i << " failed: " << std::strerror(errno);
      }
      fds.push_back(fd);
    }
    // Every connection is open, its request sent, before any answer is read.
    for (size_t i = 0; i < fds.size(); ++i) {
      const std::string answer = ReadAnswer(fds[i]);
      if (answer != expected_) {
        close_all();
        return ::testing::AssertionFailure() << "connection " << i << ": " << answer;
      }
    }
    close_all();
    return ::testing::AssertionSuccess();
  };
  const Held idle = Held::Now();
  ASSERT_TRUE(at_once());
  const Held before = WaitUntilSettled(idle);

  for (int round = 0; round < 2; ++round)
    ASSERT_TRUE(at_once()) << "round " << round;

  const Held after = WaitUntilSettled(idle);
  std::printf("after the warm-up: %s\nafter the run: %s\n", before.Describe().c_str(), after.Describe().c_str());
  // Connections kept would be 4,000 threads' stacks: 31 GiB and 8,000 maps.
  // What the allocators keep after thousands of threads at once grows with
  // how many were alive together, which a loaded machine raises (up to 1,000
  // maps and 3.8 GiB seen over the two rounds): the allowance is a map and
  // 2.5 MiB per connection of the run, half the maps and a third of the
  // address space the connections would hold if kept.
  EXPECT_TRUE(Flat(before, after, 40));
  EXPECT_TRUE(store_.http().requests().empty());
}

// CPU time the process `pid` has used, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t after_name = text.rfind(')');
  if (after_name == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(after_name + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // Fields from the state on: utime and stime are the 12th and 13th.
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i == 12)
      utime = std::atol(field.c_str());
    if (i == 13)
      stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// Whether the peer of `fd` has closed it (a read would not wait).
bool ClosedByServer(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1;
}

// A listener in another process (FULL_TABLE_SERVER) whose descriptor table
// holds only `table` descriptors: the test fills it with open connections.
class ChildServer : public testing::Test {
 protected:
  // Starts the child with `arguments` after the table's size and the request
  // time-out; the line it writes once it listens.
  std::string Spawn(int table, std::chrono::milliseconds timeout, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {FULL_TABLE_SERVER, std::to_string(table), std::to_string(timeout.count())});
    const std::string line = Run(table, arguments, false);
    port_ = static_cast<uint16_t>(std::atoi(line.c_str()));
    return line;
  }

  // Runs `arguments` (the program first) in a child whose standard input is
  // the test's control pipe; the first line it writes. With `limit`, its
  // table is limited to `table` descriptors beside its standard streams (a
  // program that does not limit it itself), and it is stopped by a signal.
  std::string Run(int table, std::vector<std::string> arguments, bool limit) {
    table_ = table;
    stop_by_signal_ = limit;
    int port_pipe[2];
    int control_pipe[2];
    if (pipe2(port_pipe, O_CLOEXEC) != 0 || pipe2(control_pipe, O_CLOEXEC) != 0)
      return std::string();
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    const rlimit files{static_cast<rlim_t>(3 + table), static_cast<rlim_t>(3 + table)};
    child_ = fork();
    if (child_ < 0)
      return std::string();
    if (child_ == 0) {
      dup2(control_pipe[0], 0);
      dup2(port_pipe[1], 1);
      if (limit && (close_range(3, ~0U, 0) != 0 || setrlimit(RLIMIT_NOFILE, &files) != 0))
        _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(port_pipe[1]);
    close(control_pipe[0]);
    control_ = control_pipe[1];
    std::string line;
    char c;
    while (read(port_pipe[0], &c, 1) == 1 && c != '\n')
      line += c;
    close(port_pipe[0]);
    return line;
  }

  void TearDown() override {
    for (int fd : held_)
      Abandon(fd);
    if (control_ >= 0)
      close(control_);  // the server stops and its process exits
    if (child_ > 0 && stop_by_signal_)
      kill(child_, SIGTERM);
    if (child_ > 0) {
      int status = 0;
      ASSERT_EQ(waitpid(child_, &status, 0), child_);
      EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                  (stop_by_signal_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM))
          << "the server's process ended with " << status;
    }
  }

  // Descriptors the child has open.
  size_t OpenDescriptors() const { return CountEntries("/proc/" + std::to_string(child_) + "/fd"); }

  // Whether every descriptor the child may open is taken. Just after a
  // refusal the child reopens its reserve, so a table read at once may be a
  // descriptor short for a moment.
  bool TableFull() const {
    return testing_support::PollUntil([this] { return OpenDescriptors() >= static_cast<size_t>(3 + table_); },
                                      std::chrono::milliseconds(500));
  }

  // Marks the start of a stretch whose CPU time LittleCpu checks.
  void StartCpuWatch() {
    watch_ticks_ = CpuTicks(child_);
    watch_from_ = std::chrono::steady_clock::now();
  }
  // Whether the child used little CPU since StartCpuWatch: no loop ran on the
  // connections it could not take.
  ::testing::AssertionResult LittleCpu() const {
    const double elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - watch_from_).count();
    const double cpu_s =
        static_cast<double>(CpuTicks(child_) - watch_ticks_) / static_cast<double>(sysconf(_SC_CLK_TCK));
    if (cpu_s < 0.25 + 0.25 * elapsed_s)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the child used " << cpu_s << " s of CPU in " << elapsed_s << " s";
  }

  // Waits until the server has closed every connection of held_.
  ::testing::AssertionResult HeldClosedByServer() const {
    size_t open = held_.size();
    if (testing_support::PollUntil(
            [&] {
              open = 0;
              for (int fd : held_)
                open += ClosedByServer(fd) ? 0 : 1;
              return open == 0;
            },
            std::chrono::seconds(60)))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << open << " connections still open";
  }

  // Sends a GET of `target` on a new connection until `good` takes its answer
  // (connections are refused while the table is full).
  ::testing::AssertionResult GetAnswered(const std::string& target,
                                         const std::function<bool(const std::string&)>& good) const {
    std::string answer;
    if (testing_support::PollUntil(
            [&] {
              const int fd = Connect(port_);
              if (fd < 0)
                return false;
              answer = SendGet(fd, target) ? ReadAnswer(fd) : "cannot send";
              Abandon(fd);
              return good(answer);
            },
            std::chrono::seconds(60)))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "last answer " << answer << ", the child holding " << OpenDescriptors()
                                         << " descriptors";
  }

  long watch_ticks_ = 0;
  std::chrono::steady_clock::time_point watch_from_;
  int table_ = 0;
  bool stop_by_signal_ = false;
  pid_t child_ = -1;
  int control_ = -1;
  uint16_t port_ = 0;
  std::vector<int> held_;  // open connections

  // Opens connections that stay silent until the child's table is full; each
  // is accepted (the child's table grows by it) or refused (closed).
  ::testing::AssertionResult Fill() {
    int refused_in_a_row = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (refused_in_a_row < 3 && std::chrono::steady_clock::now() < give_up) {
      const size_t open_before = OpenDescriptors();
      const int fd = Connect(port_);
      if (fd < 0)
        return ::testing::AssertionFailure() << "cannot connect: " << std::strerror(errno);
      bool refused = false;
      if (!testing_support::PollUntil([&] {
            refused = ClosedByServer(fd);
            return refused || OpenDescriptors() > open_before;
          })) {
        Abandon(fd);
        return ::testing::AssertionFailure() << "a connection was neither taken nor refused, with " << held_.size()
                                             << " open and the child holding " << OpenDescriptors()
                                             << " descriptors";
      }
      if (!refused) {
        refused_in_a_row = 0;
        held_.push_back(fd);
        continue;
      }
      Abandon(fd);
      // Refused for want of a thread rather than a descriptor: try again once
      // one may have ended.
      if (TableFull())
        ++refused_in_a_row;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (refused_in_a_row < 3)
      return ::testing::AssertionFailure() << "the table did not fill";
    return ::testing::AssertionSuccess();
  }
};

// The store in a child process whose table holds a few dozen descriptors.
class FullDescriptorTable : public ChildServer {
 protected:
  void SetUp() override {
    ASSERT_NE(Spawn(kTable, std::chrono::milliseconds(0), {"store", kBucket, kObject, kContent}), "")
        << "the store did not start";
    ASSERT_NE(port_, 0) << "the store did not start";
  }

  static constexpr int kTable = 40;
  const std::string target_ = std::string("/") + kBucket + "/" + kObject;
};

TEST_F(FullDescriptorTable, RefusesNewConnectionsWithoutSpinningAndAnswersOnceOneEnds) {
  const std::string expected = "200 " + kContent;
  // Connections that stay open, each answered, until the child's table is
  // full. The last ones accepted may find none left to open the object's
  // file with (a 500). A refusal alone does not say the table is full: a
  // connection is refused too when no thread can be made for it (other
  // processes of the user may hold its allowance of threads for a while),
  // so the table itself is read. A refusal may also come while the last
  // answer's file is still open; that descriptor comes free just after, so
  // the table is full once refusals come one after another with every
  // descriptor taken.
  std::string answer;
  const auto filling = std::chrono::steady_clock::now();
  const auto give_up_filling = filling + std::chrono::seconds(120);
  const long ticks_filling = CpuTicks(child_);
  int refused_in_a_row = 0;
  while (refused_in_a_row < 3 && std::chrono::steady_clock::now() < give_up_filling) {
    const int fd = Connect(port_);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_TRUE(SendGet(fd, target_));
    answer = ReadAnswer(fd);
    if (answer != expected && answer != "500 cannot read") {
      Abandon(fd);
      if (answer != "refused")
        break;
      if (TableFull()) {
        ++refused_in_a_row;
      } else {
        // Refused for want of a thread: try again once one may have ended.
        refused_in_a_row = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      continue;
    }
    refused_in_a_row = 0;
    held_.push_back(fd);
  }
  const double filling_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - filling).count();
  ASSERT_EQ(refused_in_a_row, 3) << "last answer " << answer << ", with " << held_.size()
                                 << " connections open, after " << filling_s << " s; the child holds "
                                 << OpenDescriptors() << " descriptors and used "
                                 << (CpuTicks(child_) - ticks_filling) << " ticks of CPU";
  ASSERT_GE(held_.size(), 4u);

  // Full: every further connection is refused as it comes, none left pending
  // for the accept loop to wake for again and again. Where a descriptor came
  // free meanwhile (the last answer's file, closed just after its answer),
  // a connection may take it and find none left for the object's file: a
  // 500, a refusal too.
  StartCpuWatch();
  for (int i = 0; i < 50; ++i) {
    const int fd = Connect(port_);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_TRUE(SendGet(fd, target_));
    const std::string refusal = ReadAnswer(fd);
    EXPECT_TRUE(refusal == "refused" || refusal == "500 cannot read") << "attempt " << i << ": " << refusal << ", the child holding "
                                                                     << OpenDescriptors() << " descriptors";
    Abandon(fd);
  }

  // A few connections end: the next ones are answered.
  for (int i = 0; i < 3; ++i) {
    Abandon(held_.back());
    held_.pop_back();
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int answered = 0;
  while (answered < 2 && std::chrono::steady_clock::now() < give_up) {
    const int fd = Connect(port_);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_TRUE(SendGet(fd, target_));
    // The last threads may still be leaving with their descriptors.
    if (ReadAnswer(fd) == expected)
      ++answered;
    Abandon(fd);
  }
  EXPECT_EQ(answered, 2) << "the store did not answer again once connections ended";

  // The whole full-table phase cost the child little CPU: no loop ran on
  // the pending connections.
  EXPECT_TRUE(LittleCpu());
}

// The test server's ranges: a range from the body's length on holds no byte.
TEST(HttpServerRanges, ARangeFromTheLengthOnIsUnsatisfiable) {
  HttpServer server;
  server.SetRoute("/three", HttpReply::Text(200, "abc"));
  server.SetRoute("/empty", HttpReply::Text(200, ""));
  ASSERT_TRUE(server.Start());
  struct Case {
    const char* path;
    const char* range;
    std::string head;
  } cases[] = {
      {"/three", "bytes=2-", "HTTP/1.1 206 Partial Content\r\nContent-Length: 1\r\nContent-Range: bytes 2-2/3\r\n\r\nc"},
      {"/three", "bytes=3-", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nContent-Range: bytes */3\r\n\r\n"},
      {"/three", "bytes=4-", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nContent-Range: bytes */3\r\n\r\n"},
      // An empty body is answered whole to a range from 0: it exists, and a
      // server may ignore the range.
      {"/empty", "bytes=0-", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"},
      {"/empty", "bytes=1-", "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nContent-Range: bytes */0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.range);
    const int fd = Connect(server.port());
    ASSERT_GE(fd, 0);
    const std::string request = std::string("GET ") + c.path + " HTTP/1.1\r\nHost: x\r\nRange: " + c.range + "\r\n\r\n";
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    std::string got;
    char buffer[512];
    while (got.size() < c.head.size()) {
      const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
      if (n <= 0)
        break;
      got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, c.head);
    close(fd);
  }
}

// ---- the links -------------------------------------------------------------

std::string LinkFrame(uint8_t sid, uint8_t cid, const std::string& body) {
  std::string rest;
  rest.push_back(static_cast<char>(sid));
  rest.push_back(static_cast<char>(cid));
  testing_support::PutU16(&rest, 1);
  rest.push_back('\0');
  rest += body;
  std::string frame;
  testing_support::PutVarint(&frame, static_cast<uint32_t>(rest.size()));
  return frame + rest;
}

// `plain` enciphered under the RSA public key of `module` (exponent 65537),
// PKCS #1 v1.5; empty when it cannot be.
std::string RsaEncrypt(const std::string& module, const std::string& plain) {
  BIGNUM* n = nullptr;
  BIGNUM* e = BN_new();
  BN_hex2bn(&n, module.c_str());
  BN_set_word(e, 0x10001);
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, n);
  OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, e);
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* from = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  EVP_PKEY* key = nullptr;
  if (from && EVP_PKEY_fromdata_init(from) == 1)
    EVP_PKEY_fromdata(from, &key, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX* ctx = key ? EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr) : nullptr;
  std::string cipher(EVP_MAX_MD_SIZE + 512, '\0');
  size_t size = cipher.size();
  const bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                  EVP_PKEY_encrypt(ctx, reinterpret_cast<unsigned char*>(&cipher[0]), &size,
                                   reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) == 1;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(from);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  BN_free(n);
  BN_free(e);
  cipher.resize(ok ? size : 0);
  return cipher;
}

// A link client of the test's own, on OpenSSL's primitives: a new connection
// to `port`, the old handshake (RSA under `module`, then RC4) carrying one
// request (sid, cid, body); the result code the server answered it with, -1
// when the link ended (or nothing came in time) before.
int AskOverNewLink(uint16_t port, const std::string& module, uint8_t sid, uint8_t cid, const std::string& body) {
  testing_support::EnsureLinkProviders();
  const std::string key = "0123456789abcdef";
  std::string inner;
  testing_support::PutVarStr(&inner, key);
  inner += LinkFrame(sid, cid, body);
  const std::string sealed = RsaEncrypt(module, inner);
  if (sealed.empty())
    return -1;
  std::string handshake_body;
  testing_support::PutU32(&handshake_body, 0);  // the key's version
  const std::string handshake = LinkFrame(1, 1, handshake_body + sealed);
  const int fd = Connect(port);
  if (fd < 0)
    return -1;
  int answer = -1;
  EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (rc4 && EVP_DecryptInit_ex2(ctx, rc4, reinterpret_cast<const unsigned char*>(key.data()), nullptr, nullptr) == 1 &&
      send(fd, handshake.data(), handshake.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(handshake.size())) {
    std::string plain;
    char buffer[4096];
    for (ssize_t n; answer < 0 && (n = recv(fd, buffer, sizeof(buffer), 0)) > 0;) {
      std::string out(static_cast<size_t>(n), '\0');
      int size = 0;
      EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &size,
                        reinterpret_cast<const unsigned char*>(buffer), static_cast<int>(n));
      plain.append(out, 0, static_cast<size_t>(size));
      // Whole frames off the front: the handshake's answer, then the
      // request's.
      for (;;) {
        try {
          testing_support::WireReader frame(plain);
          const uint32_t length = frame.Varint();
          const size_t end = frame.at + length;
          if (plain.size() < end)
            break;
          const uint8_t got_sid = frame.U8();
          const uint8_t got_cid = frame.U8();
          frame.U16();
          const uint8_t tag = frame.U8();
          const int res = (tag & 0x02) ? frame.U16() : 200;
          plain.erase(0, end);
          if (got_sid == sid && got_cid == cid) {
            answer = res;
            break;
          }
        } catch (const std::runtime_error&) {
          break;
        }
      }
    }
  }
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(rc4);
  Abandon(fd);
  return answer;
}

constexpr char kLinkFixture[] = R"({"app_key": "e2e-app-key",
  "accounts": [{"account": "alice", "token": "alice-token"}]})";

// The IM link's login of alice, as the auth service reads it.
std::string ImLogin() {
  return testing_support::WriteBag(
      {{3, "64"}, {13, "device-alice"}, {18, "e2e-app-key"}, {19, "alice"}, {1000, "alice-token"}});
}

// alice's entry into a room over the chatroom link.
std::string RoomEntry() {
  return DevChatRoomLink::LoginBody({{1, "e2e-app-key"}, {2, "alice"}, {5, "1001"}, {20, "alice nick"}},
                                    {{1000, "alice-token"}});
}

// A connection that sends the start of a frame no handshake begins with: the
// link closes it. Its answer: "closed" once the server has.
std::string RefusedHandshake(uint16_t port) {
  const int fd = Connect(port);
  if (fd < 0)
    return "cannot connect: " + std::string(std::strerror(errno));
  const std::string frame = LinkFrame(9, 1, std::string());
  std::string answer = "cannot send";
  if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size())) {
    answer = ReadAnswer(fd);
    if (answer == "refused")
      answer = "closed";
  }
  Abandon(fd);
  return answer;
}

TEST(LinkListenersLoad, AHundredThousandConnectionsOneAfterAnotherLeaveNothingBehindAndALoginIsAnswered) {
  // A line for each of the connections would be hundreds of thousands.
  testing_support::SetDevLogLevel(testing_support::DevLogLevel::kQuiet);
  DevServer server;
  // As the program runs it: no record of what the links carried.
  server.SetRecordRequests(false);
  std::string error;
  ASSERT_TRUE(server.LoadAccounts(kLinkFixture, &error)) << error;
  ASSERT_TRUE(server.Start());
  struct Case {
    const char* name;
    uint16_t port;
    uint8_t sid;
    uint8_t cid;
    std::string request;
  } cases[] = {
      {"IM link", server.link().port(), DevAuthService::kSid, DevAuthService::kLogin, ImLogin()},
      {"chatroom link", server.chatroom_link().link().port(), DevChatRoomLink::kSid, DevChatRoomLink::kLogin,
       RoomEntry()},
  };
  const std::string module = server.link().rsa_module();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto one_after_another = [&](int count) -> ::testing::AssertionResult {
      for (int i = 0; i < count; ++i) {
        const std::string answer = RefusedHandshake(c.port);
        if (answer != "closed")
          return ::testing::AssertionFailure() << "connection " << i << " of " << count << ": " << answer;
      }
      return ::testing::AssertionSuccess();
    };
    const Held idle = Held::Now();
    ASSERT_TRUE(one_after_another(5000));
    const Held before = WaitUntilSettled(idle);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(one_after_another(100000));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Held after = WaitUntilSettled(idle);
    std::printf("%s: 100000 connections in %.1f s\nafter the warm-up: %s\nafter the run: %s\n", c.name, seconds,
                before.Describe().c_str(), after.Describe().c_str());
    EXPECT_TRUE(Flat(before, after));
    EXPECT_EQ(AskOverNewLink(c.port, module, c.sid, c.cid, c.request), 200);
  }
  EXPECT_TRUE(server.link().frames().empty());
  EXPECT_TRUE(server.link().handshakes().empty());
  testing_support::SetDevLogLevel(testing_support::DevLogLevel::kInfo);
}

// The link server in a child process whose table the test fills with
// connections that never send a handshake. Full, it refuses new connections
// without spinning; once the connections end (the client lets them go, or
// the server's request time-out passes) a login is answered again.
class FullLinkTable : public ChildServer {
 protected:
  std::string module_;
};

TEST_F(FullLinkTable, RefusesWithoutSpinningAndAnswersALoginOnceConnectionsEndOrTimeOut) {
  struct Case {
    const char* name;
    std::chrono::milliseconds timeout;  // the child's; 0: its default
    bool client_lets_go;
  } cases[] = {
      {"the client lets connections go", std::chrono::milliseconds(0), true},
      // Long enough for the table to fill before it passes.
      {"silent connections time out", std::chrono::milliseconds(8000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = Spawn(40, c.timeout, {"link"});
    ASSERT_NE(port_, 0) << "the link server did not start";
    module_ = line.substr(line.find(' ') + 1);
    ASSERT_TRUE(Fill());
    ASSERT_GE(held_.size(), 4u);

    // Full: each further connection is refused as it comes.
    StartCpuWatch();
    for (int i = 0; i < 20 && c.client_lets_go; ++i)
      EXPECT_EQ(RefusedHandshake(port_), "closed") << "attempt " << i;
    if (c.client_lets_go) {
      for (int i = 0; i < 3; ++i) {
        Abandon(held_.back());
        held_.pop_back();
      }
    }
    // A login is answered (the echo of the link server) once connections
    // ended; the last threads may still be leaving with their descriptors.
    int answer = -1;
    EXPECT_TRUE(testing_support::PollUntil(
        [&] { return (answer = AskOverNewLink(port_, module_, DevAuthService::kSid, DevAuthService::kLogin, "login")) == 200; },
        std::chrono::seconds(60)))
        << "last answer " << answer;
    EXPECT_TRUE(LittleCpu());
    // Every silent connection was let go by the server.
    if (!c.client_lets_go) {
      EXPECT_TRUE(HeldClosedByServer());
    }
    TearDown();
    held_.clear();
    control_ = -1;
    child_ = -1;
  }
}

// ---- the HTTP parts ----------------------------------------------------------

// The process's resident memory, in KiB.
uint64_t ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0)
      return std::strtoull(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Requests the server cannot hold are refused (400, or the connection
// closed) without its memory growing: a chunk size that does not fit, a head
// that never ends, a length beyond any body it takes.
TEST(HttpRequestBounds, WhatTheServerCannotHoldIsRefusedWithMemoryUnchanged) {
  DevObjectStore store;
  ASSERT_TRUE(store.Start());
  const std::string chunked_head = "POST /devbucket/x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n";
  auto repeated = [](const std::string& line, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
      out += line;
    return out;
  };
  struct Case {
    const char* name;
    std::string request;
    // Sent again and again after the request until the server stops
    // reading, up to this many bytes.
    size_t endless_bytes;
  } cases[] = {
      {"chunk size -2", chunked_head + repeated("-2\r\n", 16384), 0},
      {"chunk size fffffffffffffffe", chunked_head + repeated("fffffffffffffffe\r\n", 4096), 0},
      {"a head that never ends", "GET / HTTP/1.1\r\nHost: x\r\n", 16u << 20},
      {"a length of 99,999,999,999", "POST /devbucket/x HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999\r\n\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t resident_before = ResidentKb();
    const int fd = Connect(store.http().port());
    ASSERT_GE(fd, 0);
    // A server that takes no notice fails the case in this time rather than
    // hanging it.
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    ASSERT_EQ(send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.request.size()));
    const std::string more(64 * 1024, 'x');
    size_t sent = 0;
    while (sent < c.endless_bytes) {
      const ssize_t n = send(fd, more.data(), more.size(), MSG_NOSIGNAL);
      if (n <= 0)
        break;
      sent += static_cast<size_t>(n);
    }
    const std::string answer = ReadAnswer(fd);
    const uint64_t resident_after = ResidentKb();
    Abandon(fd);
    EXPECT_TRUE(answer.compare(0, 4, "400 ") == 0 || answer == "refused") << answer;
    if (c.endless_bytes > 0) {
      EXPECT_LT(sent, c.endless_bytes) << "the server read all that was sent";
    }
    EXPECT_LT(resident_after, resident_before + 64 * 1024)
        << "resident memory went from " << resident_before / 1024 << " MiB to " << resident_after / 1024 << " MiB";
  }
  // The server answers as before.
  ASSERT_TRUE(store.Put(kBucket, kObject, kContent));
  const int fd = Connect(store.http().port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(SendGet(fd, std::string("/") + kBucket + "/" + kObject));
  EXPECT_EQ(ReadAnswer(fd), "200 " + kContent);
  Abandon(fd);
}

// 1,100 connections that send nothing to the store in a process that may
// open 1,024 descriptors: every descriptor it has is taken, and others are
// refused, until the request time-out lets the idle ones go; then a new
// request is answered.
TEST_F(ChildServer, IdleConnectionsAreClosedAtTheRequestTimeOutAndANewRequestIsAnswered) {
  constexpr int kIdle = 1100;
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlim_t needed = kIdle + 256;
  if (files.rlim_cur < needed) {
    if (files.rlim_max < needed)
      GTEST_SKIP() << "the process may open only " << files.rlim_max << " descriptors";
    files.rlim_cur = needed;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  }
  Spawn(1024 - 3, std::chrono::milliseconds(2000), {"store", kBucket, kObject, kContent});
  ASSERT_NE(port_, 0) << "the store did not start";
  for (int i = 0; i < kIdle; ++i) {
    const int fd = Connect(port_);
    ASSERT_GE(fd, 0) << "connection " << i << ": " << std::strerror(errno);
    held_.push_back(fd);
  }
  const std::string expected = "200 " + kContent;
  EXPECT_TRUE(GetAnswered(std::string("/") + kBucket + "/" + kObject,
                          [&](const std::string& answer) { return answer == expected; }));
  // Every idle connection is closed by the server in its turn: accepted and
  // timed out, or refused (those still queued are accepted as others go).
  EXPECT_TRUE(HeldClosedByServer());
}

#ifdef STANDIN_PROGRAM
// The stand-in services the demo run starts beside the development server
// (vorlin_standin), in a child whose table holds a few dozen descriptors,
// filled with connections that send nothing: full, it refuses new
// connections and goes on accepting; once its request time-out lets the
// silent ones go, a request is answered.
TEST_F(ChildServer, TheStandInServicesRefuseWhenFullAndLetSilentConnectionsGo) {
  const std::string line = Run(64, {STANDIN_PROGRAM, "--port", "0", "--request-timeout", "8000"}, true);
  const size_t at = line.rfind(':');
  ASSERT_NE(at, std::string::npos) << "the stand-in did not start: " << line;
  port_ = static_cast<uint16_t>(std::atoi(line.c_str() + at + 1));
  ASSERT_NE(port_, 0) << line;
  ASSERT_TRUE(Fill());
  StartCpuWatch();
  // Any answer of the services will do.
  EXPECT_TRUE(GetAnswered("/login/", [](const std::string& answer) {
    return answer.size() > 4 && std::isdigit(static_cast<unsigned char>(answer[0])) && answer[3] == ' ';
  }));
  // Full, it did not try to take the waiting connections again and again.
  EXPECT_TRUE(LittleCpu());
  EXPECT_TRUE(HeldClosedByServer());
}
#endif

}  // namespace
