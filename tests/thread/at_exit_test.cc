/*
 * Checks when at-exit callbacks run and in which order. Registration goes through static
 * functions, so a callback lands with the newest living manager, or waits for one if there is
 * none. A manager runs its callbacks newest first when it is destroyed or told to process them,
 * and the shared manager lives as long as someone holds it.
 */
#include "base/at_exit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "extension/memory/at_exit_manager.h"

namespace {

// The param must point to a vector of strings that is still alive when the manager runs its
// callbacks.
void AppendOne(void* param) { static_cast<std::vector<std::string>*>(param)->push_back("one"); }

TEST(AtExit, SharedManagerRunsItsCallbacksLastFirstWhenItsLastHolderLetsGo) {
  std::vector<std::string> events;
  auto manager = base::extension::getAtExitManager();
  auto again = base::extension::getAtExitManager();
  EXPECT_EQ(manager, again);
  base::AtExitManager::RegisterCallback(&AppendOne, &events);
  base::AtExitManager::RegisterTask([&events] { events.push_back("two"); });
  manager.reset();
  EXPECT_TRUE(events.empty());
  again.reset();
  EXPECT_EQ(events, (std::vector<std::string>{"two", "one"}));
  EXPECT_FALSE(base::AtExitManager::IsActive());

  // The earlier shared manager is gone, so this call has to make a new one.
  auto fresh = base::extension::getAtExitManager();
  EXPECT_TRUE(base::AtExitManager::IsActive());
  base::AtExitManager::RegisterTask([&events] { events.push_back("three"); });
  fresh.reset();
  EXPECT_EQ(events.back(), "three");
}

TEST(AtExit, CallbacksGoToTheNewestManager) {
  // Declared before the managers, so it outlives callbacks run by their destructors.
  std::vector<std::string> events;
  base::AtExitManager outer;
  base::AtExitManager::RegisterTask([&events] { events.push_back("outer"); });
  {
    base::AtExitManager inner;
    base::AtExitManager::RegisterTask([&events] { events.push_back("inner"); });
  }
  EXPECT_EQ(events, std::vector<std::string>{"inner"});
  // With inner gone, outer is the newest manager again, and its callbacks run while it is still
  // alive.
  base::AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ(events, (std::vector<std::string>{"inner", "outer"}));
}

TEST(AtExit, CallbackRegisteredWhileCallbacksRunAlsoRuns) {
  std::vector<std::string> events;
  {
    base::AtExitManager manager;
    base::AtExitManager::RegisterTask([&events] {
      events.push_back("first");
      // Registered while the manager is already running its callbacks, so that run must also pick
      // up entries added on the way.
      base::AtExitManager::RegisterTask([&events] { events.push_back("late"); });
    });
  }
  EXPECT_EQ(events, (std::vector<std::string>{"first", "late"}));
}

TEST(AtExit, CallbackRegisteredWithNoManagerRunsWithTheNextOne) {
  std::vector<std::string> events;
  base::AtExitManager::RegisterTask([&events] { events.push_back("early"); });
  EXPECT_TRUE(events.empty());
  {
    base::AtExitManager manager;
    base::AtExitManager::RegisterTask([&events] { events.push_back("own"); });
  }
  // The early callback was registered first, so newest-first order puts it last.
  EXPECT_EQ(events, (std::vector<std::string>{"own", "early"}));
}

}  // namespace
