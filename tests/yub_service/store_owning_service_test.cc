// Post-login services whose stores are opened together before they are
// registered: one opening per service, OnLoad answering its result, and a
// service whose store failed staying registered as the core's.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/core/service.h"
#include "extension/file_util/file_util.h"
#include "support/scoped_core_zero.h"
#include "yub_service/store_owning_service.h"
#include "yub_service/yub_service_core_manager.h"
#include "yub_service/yub_service_manager.h"

namespace yub {
namespace service {
namespace {

// Counts its openings and the threads they ran on; answers `result`. Its
// file is `path`.
class FakeStoreService : public base::core::IService, public StoreOwningService {
 public:
  FakeStoreService(unsigned short id, bool result, std::atomic<int>* released, std::string path = "")
      : IService(id), result_(result), released_(released), path_(std::move(path)) {}
  void Release() override {
    ++*released_;
    delete this;
  }
  bool OnLoad() override { return OpenStoreOnce(); }
  bool OpenStore() override {
    ++openings;
    opened_on = std::this_thread::get_id();
    return result_;
  }
  std::string StorePath() override { return path_; }

  std::atomic<int> openings{0};
  std::thread::id opened_on;

 private:
  const bool result_;
  std::atomic<int>* released_;
  const std::string path_;
};

TEST(StoreOwningServices, NewStoresOpenedTogetherOnceThenLoadedWithTheirResults) {
  testing_support::ScopedCoreZero zero;
  const std::string folder = zero.user_directory();
  ASSERT_EQ(nbase::WriteFile(folder + "old.db", "x"), 1);
  std::atomic<int> released{0};
  std::vector<FakeStoreService*> stores = {new FakeStoreService(45001, true, &released, folder + "a.db"),
                                           new FakeStoreService(45002, false, &released, folder + "b.db"),
                                           new FakeStoreService(45003, true, &released, folder + "c.db"),
                                           new FakeStoreService(45004, true, &released, folder + "old.db"),
                                           new FakeStoreService(45005, true, &released, "")};
  OpenStoresTogether({stores.begin(), stores.end()});
  std::set<std::thread::id> threads;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(stores[i]->openings.load(), 1) << i;
    threads.insert(stores[i]->opened_on);
  }
  EXPECT_EQ(threads.size(), 3u) << "each new store on its own thread";
  // An existing file, or one that cannot be placed, is left to OnLoad.
  EXPECT_EQ(stores[3]->openings.load(), 0);
  EXPECT_EQ(stores[4]->openings.load(), 0);

  const bool loaded[] = {true, false, true, true, true};
  for (size_t i = 0; i < stores.size(); ++i) {
    // A store that did not open: OnLoad answers false without a second try,
    // and the service stays registered (the core owns it, nobody frees it).
    EXPECT_EQ(RegisterServiceOnCore(stores[i]), loaded[i]) << i;
    EXPECT_EQ(stores[i]->openings.load(), 1) << i;
    EXPECT_EQ(zero.core()->GetService(stores[i]->service_id_), stores[i]);
  }
  EXPECT_EQ(released.load(), 0);

  // A second service under a taken id is released and not registered.
  EXPECT_FALSE(RegisterServiceOnCore(new FakeStoreService(45001, true, &released)));
  EXPECT_EQ(released.load(), 1);
  EXPECT_EQ(zero.core()->GetService(45001), stores[0]);
}

TEST(StoreOwningServices, RunTogetherRunsEveryTaskTheLastOnTheCallingThread) {
  std::vector<std::thread::id> ran(4);
  std::vector<std::function<void()>> tasks;
  for (size_t i = 0; i < ran.size(); ++i)
    tasks.push_back([&ran, i] { ran[i] = std::this_thread::get_id(); });
  RunTogether(std::move(tasks));
  EXPECT_EQ(ran.back(), std::this_thread::get_id());
  EXPECT_EQ(std::set<std::thread::id>(ran.begin(), ran.end()).size(), ran.size());
  RunTogether({});  // nothing to run
}

TEST(StoreOwningServices, PostLoginLoadingOpensEveryStoreOfTheAccount) {
  testing_support::ScopedCoreZero zero("alice");
  ASSERT_TRUE(LoadPostLoginServices());
  for (const char* file : {"msg.db", "session_data.db", "sysmsg.db", "user_info.db", "friend.db"}) {
    EXPECT_TRUE(nbase::FilePathIsExist(zero.user_directory() + file, false)) << file;
    EXPECT_TRUE(nbase::FilePathIsExist(zero.user_directory() + "db_file.back/" + file + ".bk", false)) << file;
  }
}

}  // namespace
}  // namespace service
}  // namespace yub
