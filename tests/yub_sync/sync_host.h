#ifndef TESTS_YUB_SYNC_SYNC_HOST_H_
#define TESTS_YUB_SYNC_SYNC_HOST_H_

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace sync_test {

// What a host saw through the data-sync notice, in arrival order. Registers
// itself on construction and switches the notice off when it goes.
class SyncHost {
 public:
  struct Report {
    int item = 0;
    int status = 0;
    std::string data;
  };

  SyncHost();
  ~SyncHost();
  SyncHost(const SyncHost&) = delete;
  SyncHost& operator=(const SyncHost&) = delete;

  std::vector<Report> reports();
  // Waits (bounded) until a report matches.
  bool WaitFor(const std::function<bool(const Report&)>& match);

  void Add(int item, int status, const char* data);

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

}  // namespace sync_test

#endif  // TESTS_YUB_SYNC_SYNC_HOST_H_
