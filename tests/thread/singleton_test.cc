#include "extension/memory/singleton.h"

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "extension/memory/at_exit_manager.h"
#include "singleton_probe.h"

namespace {

std::vector<std::string>* g_events = nullptr;  // set by each test that reads it

template <int N>
class Recorded : public nbase::Singleton<Recorded<N>, true> {
 public:
  Recorded() {
    ++constructions;
    if (g_events) g_events->push_back("make " + std::to_string(N));
  }
  ~Recorded() override {
    if (g_events) g_events->push_back("destroy " + std::to_string(N));
  }
  static inline std::atomic<int> constructions{0};
};

// Uses Recorded<1> while being built, so it registers after it and dies before it.
class UsesOne : public nbase::Singleton<UsesOne, true> {
 public:
  UsesOne() { Recorded<1>::GetInstance(); }
  ~UsesOne() override {
    if (g_events) g_events->push_back("destroy uses-one");
  }
};

TEST(Singleton, ConcurrentFirstCallersShareOneInstance) {
  auto manager = base::extension::getAtExitManager();
  constexpr int kThreads = 8;
  std::vector<Recorded<10>*> seen(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      seen[i] = Recorded<10>::GetInstance();
    });
  }
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_EQ(Recorded<10>::constructions.load(), 1);
}

TEST(Singleton, ReleasingTheManagerDestroysNewestFirstAndAllowsNewInstances) {
  std::vector<std::string> events;
  g_events = &events;
  auto manager = base::extension::getAtExitManager();
  Recorded<2>::GetInstance();
  UsesOne::GetInstance();  // makes Recorded<1> first
  Recorded<3>::GetInstance();
  manager.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"make 2", "make 1", "make 3", "destroy 3",
                                              "destroy uses-one", "destroy 1", "destroy 2"}));
  events.clear();
  manager = base::extension::getAtExitManager();
  Recorded<2>::GetInstance();
  EXPECT_EQ(Recorded<2>::constructions.load(), 2);
  manager.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"make 2", "destroy 2"}));
  g_events = nullptr;
}

// Made while nobody holds an at-exit manager, a singleton used to be handed to
// a manager that died at once, leaving callers a destroyed instance.
TEST(Singleton, CreatedWithoutAManagerStaysAliveUntilTheNextManagerEnds) {
  std::vector<std::string> events;
  g_events = &events;
  Recorded<4>* orphan = Recorded<4>::GetInstance();
  EXPECT_EQ(Recorded<4>::GetInstance(), orphan);
  EXPECT_EQ(events, std::vector<std::string>{"make 4"});
  auto manager = base::extension::getAtExitManager();
  Recorded<5>::GetInstance();
  manager.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"make 4", "make 5", "destroy 5", "destroy 4"}));
  g_events = nullptr;
}

TEST(Singleton, SameInstanceAcrossSharedLibraries) {
  auto manager = base::extension::getAtExitManager();
  void* lib_a = dlopen(SINGLETON_PROBE_A, RTLD_NOW | RTLD_LOCAL);
  void* lib_b = dlopen(SINGLETON_PROBE_B, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(lib_a) << dlerror();
  ASSERT_TRUE(lib_b) << dlerror();
  auto probe_a = reinterpret_cast<ProbeInstanceFunction>(dlsym(lib_a, "ProbeInstanceA"));
  auto probe_b = reinterpret_cast<ProbeInstanceFunction>(dlsym(lib_b, "ProbeInstanceB"));
  ASSERT_TRUE(probe_a && probe_b);

  void* from_a = probe_a();
  void* from_b = probe_b();
  EXPECT_NE(from_a, nullptr);
  EXPECT_EQ(from_a, from_b);
  EXPECT_EQ(from_a, SingletonProbe::GetInstance());
  EXPECT_EQ(SingletonProbe::GetInstance()->value, 1);  // the change made through b is seen here

  // Destroy the instance while the code that registered its destruction is loaded.
  manager.reset();
  dlclose(lib_b);
  dlclose(lib_a);
}

}  // namespace
