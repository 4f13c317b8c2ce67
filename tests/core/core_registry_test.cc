/*
 * Covers the process-wide registry of cores and the life of a single core: how ids are handed out,
 * how services are registered, looked up by type, held and released, and how Init, Logout and
 * Cleanup start and stop the threads. Registry and id counter are shared by the whole process, so
 * the fixture resets both around each of its tests. Most cores here are never started; only the
 * tests about threads and tasks call Init, and they end with Cleanup.
 */
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/message_loop/message_loop.h"
#include "core/core/held_service.h"
#include "core/core/service_of.h"
#include "core/core/yub_core_impl.h"
#include "core/core/yub_core_registry.h"
#include "core/core/send_before_login.h"
#include "core/core/system_info.h"
#include "core_test_doubles.h"
#include "extension/thread/framework_thread.h"
#include "support/poll_until.h"

namespace base {
namespace core {
namespace {

using testing_support::RecordingService;

std::shared_ptr<IYubCore> MakeCore(short id, CoreExternCallbacks callbacks = {}) {
  return IYubCore_Create(id, "yub core thread", std::move(callbacks));
}

// Leaves the registry and its counter as the test found them.
class CoreRegistry : public ::testing::Test {
 protected:
  void SetUp() override { SetCoreIndexForTesting(0); }
  // Goes through the whole id range, whatever a test registered, because removing an id that is
  // not there does nothing.
  void TearDown() override {
    for (short id = 0; id <= kCoreIdMax; ++id)
      IYubCore_Remove(id);
    SetCoreIndexForTesting(0);
  }
};

// The rows fit an id of index % 60 + 1: index 32768 leaves 8 and so gives 9. The search moves the
// index on past taken ids and leaves it at the one that produced the answer, so id 3 leaves 2 and
// id 5 leaves 4. When all are taken the index ends at 60 and the answer is 0, which therefore
// means that no id is free.
TEST_F(CoreRegistry, UniqueIdTable) {
  const struct {
    const char* name;
    std::vector<short> registered;
    uint16_t index;
    short expected;
    uint16_t index_after;
  } table[] = {
      {"1 and 2 taken", {1, 2}, 0, 3, 2},
      {"none taken, index past the end", {}, 32768, 9, 32768},
      {"all taken", {}, 0, 0, 60},
      {"a freed id is found again", {}, 0, 5, 4},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // Empties the registry between rows, since the fixture itself does this only once per test.
    TearDown();
    std::vector<short> ids = row.registered;
    // The expected answer also picks the setup: rows expecting 0 or 5 start with every id taken,
    // and the latter then frees 5.
    if (row.expected == 0 || row.expected == 5) {
      for (short id = 1; id <= kCoreIdMax; ++id)
        ids.push_back(id);
    }
    for (short id : ids)
      IYubCore_Put(id, MakeCore(id));
    if (row.expected == 5)
      IYubCore_Remove(5);
    // Set after the registry is filled and right before the call, so that nothing in the setup can
    // move the index.
    SetCoreIndexForTesting(row.index);
    EXPECT_EQ(CreateCoreUniqueID(), row.expected);
    EXPECT_EQ(GetCoreIndexForTesting(), row.index_after);
  }
}

// Asking for an id does not reserve it: the index stays on 3 until a core is registered there, and
// only then does the next call move on to 4. A caller has to register its core before another one
// asks.
TEST_F(CoreRegistry, CounterMovesOnOnceTheIdIsRegistered) {
  IYubCore_Put(1, MakeCore(1));
  IYubCore_Put(2, MakeCore(2));
  const short first = CreateCoreUniqueID();
  EXPECT_EQ(first, 3);
  IYubCore_Put(first, MakeCore(first));
  EXPECT_EQ(CreateCoreUniqueID(), 4);
}

TEST_F(CoreRegistry, PutReplacesGetFindsRemoveForgets) {
  auto first = MakeCore(7);
  auto second = MakeCore(7);
  IYubCore_Put(7, first);
  IYubCore_Put(7, second);
  // The later core wins under the same id, without an error for the first.
  EXPECT_EQ(IYubCore_Get(7), second);
  EXPECT_EQ(IYubCore_Get(8), nullptr);
  EXPECT_EQ(ServiceOf<IService>(IYubCore_Get(8), 1), nullptr);
  IYubCore_Remove(7);
  EXPECT_EQ(IYubCore_Get(7), nullptr);
  IYubCore_Remove(7);  // nothing there: nothing happens
}

TEST_F(CoreRegistry, RegistryIsSafeFromManyThreads) {
  std::vector<std::shared_ptr<IYubCore>> cores;
  for (short id = 1; id <= 8; ++id)
    cores.push_back(MakeCore(id));
  // Holds the threads back until all exist, so that their loops really overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      while (!go) {
      }
      for (int i = 0; i < 500; ++i) {
        // The threads walk the same eight ids, each shifted by its number: at i = 0 they take 1,
        // 2, 3 and 4. They thus put and remove each other's entries all the time.
        const short id = static_cast<short>(1 + (i + t) % 8);
        IYubCore_Put(id, cores[id - 1]);
        auto found = IYubCore_Get(id);
        // Null is a normal answer here, as another thread may have removed the id since the Put. A
        // core that is found must carry the id it was asked for, because cores[id - 1] was made
        // with that id.
        if (found) {
          EXPECT_EQ(found->GetCoreID(), id);
        }
        (void)CreateCoreUniqueID();
        IYubCore_Remove(id);
      }
    });
  }
  go = true;
  for (auto& thread : threads)
    thread.join();
}

TEST_F(CoreRegistry, BeforeLoginOnlyAFrameThatLogsInSends) {
  std::shared_ptr<IYubCore> idle = MakeCore(3);
  std::shared_ptr<IYubCore> logged_in = MakeCore(4);
  logged_in->SetLoginStatus(kLoginStatusLogined);
  // 200 lets the frame go and 20001 refuses it. A null core counts as one that is not logged in,
  // so a frame that logs in passes even there, while any other frame needs the logged-in status.
  const struct {
    IYubCore* core;
    bool logs_in;
    int expected;
  } table[] = {
      {nullptr, true, 200},    {nullptr, false, 20001},        {idle.get(), true, 200},
      {idle.get(), false, 20001}, {logged_in.get(), false, 200}, {logged_in.get(), true, 200},
  };
  for (const auto& row : table) {
    EXPECT_EQ(PacketCanbeSend(row.core, LinkFrame(7, 1), row.logs_in), row.expected)
        << (row.core ? static_cast<int>(row.core->GetLoginStatus()) : -1) << " logs in " << row.logs_in;
  }
}

TEST_F(CoreRegistry, DuplicateServiceIsRefusedAndLeftToItsCaller) {
  auto core = MakeCore(3);
  auto* first = new RecordingService(7);
  auto* second = new RecordingService(7);
  EXPECT_TRUE(core->RegisterService(first));
  EXPECT_FALSE(core->RegisterService(second));
  EXPECT_FALSE(second->released->load()) << "the caller still owns the refused service";
  EXPECT_EQ(second->loads.load(), 0);
  EXPECT_EQ(core->GetService(7), first);

  // Unregistering the refused twin leaves the registered one in place.
  core->UnRegisterService(second);
  // UnRegisterService unloads whatever service it is given, even one that was refused, but it
  // clears the id only if that very object is registered there.
  EXPECT_EQ(second->unloads.load(), 1);
  EXPECT_EQ(core->GetService(7), first);
  delete second;

  // Unregistering hands ownership back: the service is unloaded but not released, so the test
  // deletes it itself.
  core->UnRegisterService(first);
  EXPECT_EQ(core->GetService(7), nullptr);
  EXPECT_FALSE(first->released->load());
  delete first;
}

// Two service types as a library declares them: one names its id, one is an
// interface a service may carry beside IService.
struct Relayed {
  virtual ~Relayed() = default;
  virtual int Relay() = 0;
};
// Relayed does not derive from IService, so a lookup for it has to cast across from one base of
// this class to the other. Release deletes the object, so an instance given to a core must come
// from new.
struct RelayService : IService, Relayed {
  static constexpr unsigned short kServiceId = 21;
  RelayService() : IService(kServiceId) {}
  void Release() override { delete this; }
  int Relay() override { return 7; }
};
struct OtherService : IService {
  static constexpr unsigned short kServiceId = 22;
  // The id can be chosen so that a test can place this type under the id of another one.
  explicit OtherService(unsigned short id = kServiceId) : IService(id) {}
  void Release() override { delete this; }
};

TEST_F(CoreRegistry, ServiceOfFindsAServiceAsItsTypeAndNothingElse) {
  auto core = MakeCore(6);
  auto* relay = new RelayService;
  ASSERT_TRUE(core->RegisterService(relay));
  EXPECT_EQ(ServiceOf<RelayService>(core), relay);
  EXPECT_EQ(ServiceOf<RelayService>(core.get()), relay);
  // Relayed has no kServiceId of its own, so the caller has to pass the id; RelayService above is
  // found by its constant.
  ASSERT_NE(ServiceOf<Relayed>(core, RelayService::kServiceId), nullptr);
  EXPECT_EQ(ServiceOf<Relayed>(core, RelayService::kServiceId)->Relay(), 7);
  EXPECT_EQ(ServiceOf<IService>(core, 21), relay);

  // Missing service, missing core: null, an ordinary state.
  EXPECT_EQ(ServiceOf<OtherService>(core), nullptr);
  EXPECT_EQ(ServiceOf<RelayService>(std::shared_ptr<IYubCore>()), nullptr);
  EXPECT_EQ(ServiceOf<Relayed>(nullptr, 21), nullptr);
  core->UnRegisterService(relay);
  EXPECT_EQ(ServiceOf<RelayService>(core), nullptr);
  delete relay;
}

// A service of another type under the id (a test's recording stand-in, say)
// is looked up as missing; the service itself is still found as what it is.
TEST_F(CoreRegistry, ServiceOfAServiceOfAnotherTypeIsLookedUpAsMissing) {
  auto core = MakeCore(6);
  auto* stand_in = new OtherService(RelayService::kServiceId);
  ASSERT_TRUE(core->RegisterService(stand_in));
  // Asked twice to show that a failed lookup leaves the next answer unchanged.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(ServiceOf<RelayService>(core), nullptr);
  EXPECT_EQ(ServiceOf<Relayed>(core, RelayService::kServiceId), nullptr);
  EXPECT_EQ(ServiceOf<OtherService>(core, RelayService::kServiceId), stand_in);
  core->UnRegisterService(stand_in);
  delete stand_in;
}

// A service held off the core's thread is not released under its holder by
// the logout that takes it down, but by the holder letting go; once down it
// is no longer handed out, nor as another type.
TEST_F(CoreRegistry, AHeldServiceOutlivesTheLogoutThatTakesItDown) {
  auto core = MakeCore(6);
  auto* recording = new RecordingService(23);
  // Copied out because the flag is read after the service, and its own pointer to the flag, are
  // gone.
  std::shared_ptr<std::atomic<bool>> released = recording->released;
  ASSERT_TRUE(core->RegisterService(recording));
  EXPECT_FALSE(HoldServiceOf<RelayService>(core, 23)) << "another type is not held";
  {
    HeldService<RecordingService> held = HoldServiceOf<RecordingService>(core, 23);
    ASSERT_TRUE(held);
    EXPECT_EQ(held.get(), recording);
    // Logout unloads the service at once, as the count shows, but its release waits for the
    // holder. Until then the object stays usable through held, although new requests for it fail.
    core->Logout(false);
    EXPECT_EQ(recording->unloads.load(), 1);
    EXPECT_FALSE(released->load()) << "released under its holder";
    EXPECT_FALSE(HoldServiceOf<RecordingService>(core, 23)) << "held again after it was taken down";
    EXPECT_EQ(held->unloads.load(), 1);
  }
  // The holder went out of scope just above and released the service, so recording must not be
  // used from here on.
  EXPECT_TRUE(released->load()) << "the last holder releases it";
  EXPECT_FALSE(HoldServiceOf<RecordingService>(core, 23));
  EXPECT_FALSE(HoldServiceOf<RelayService>(std::shared_ptr<IYubCore>()));
  core->Cleanup();
}

TEST_F(CoreRegistry, ServiceDefaultsAndValueTypes) {
  struct Bare : IService {
    Bare() : IService(5) {}
    void Release() override { delete this; }
  };
  // Lives on the stack although Release deletes it; this works only because it is never registered
  // and nothing calls Release.
  Bare bare;
  LinkFrame frame;
  nbase::Unpack empty(nullptr, 0);
  EXPECT_TRUE(bare.OnLoad());
  EXPECT_EQ(bare.OnPacket(frame, empty), kOnPacketCommandNotSupport);
  EXPECT_FALSE(bare.OnWaitablePacket(frame, empty, CoreCallback()));
  EXPECT_TRUE(bare.IsNotifyMessageNeedMarkRead(nullptr));
  EXPECT_EQ(IService::kFrameBodyMaxLength, 5000u);

  const AccountInfo info;
  EXPECT_TRUE(info.account.empty() && info.token.empty() && info.custom_tag.empty());
  EXPECT_TRUE(info.flag);

  // Released through the base pointer, so freeing the list depends on the object being destroyed
  // as its real type.
  IAsynCallbackParam* heap = new ResendTimeoutCoreCallbackParam({}, {1, 2, 3});
  heap->Release();  // frees the serial list with the object (checked by ASan)
}

TEST_F(CoreRegistry, FoldersAndIdentity) {
  auto core = MakeCore(4);
  core->SetAppDataDirectory("C:\\data\\app");
  core->SetUid(std::string());
  // Backslashes become slashes and a missing slash at the end is added, so both spellings of the
  // folder give the same form. An empty uid gets the fixed folder name.
  EXPECT_EQ(core->GetUserDirectory(), "C:/data/app/anonymity/");
  core->SetAppDataDirectory("/data/app/");
  EXPECT_EQ(core->GetUserDirectory(), "/data/app/anonymity/");

  // The numeric overload sets both the text and the number, while the string overload further down
  // leaves the number as it was. The user folder is worked out once and then kept, so it still
  // belongs to 12345 after the uid has become 999.
  core->SetUid(uint64_t{12345});
  EXPECT_EQ(core->GetUid(), "12345");
  EXPECT_EQ(core->GetNumberUid(), 12345u);
  const std::string folder = "/data/app/" + GetMD5("12345") + "/";
  EXPECT_EQ(core->GetUserDirectory(), folder);
  core->SetUid(std::string("999"));
  EXPECT_EQ(core->GetNumberUid(), 12345u);
  EXPECT_EQ(core->GetUserDirectory(), folder) << "kept until the next reset";
  core->ClearCurrentUid();
  EXPECT_EQ(core->GetUid(), "");
}

struct ThreadCounts {
  std::atomic<int> global_calls{0};
  std::atomic<int> post_login_calls{0};
};

// Each callback captures its own copy of the shared pointer, so the counts live as long as the
// core may call them. The threads are handed over through the list, which the core passes in by
// reference.
CoreExternCallbacks CountingThreads(std::shared_ptr<ThreadCounts> counts) {
  CoreExternCallbacks callbacks;
  callbacks.register_global_threads = [counts](std::shared_ptr<IYubCore>, CoreThreadList& threads) {
    ++counts->global_calls;
    threads.emplace_back(base::extension::CreateFrameworkThread(100, "global"));
  };
  callbacks.register_post_login_threads = [counts](std::shared_ptr<IYubCore>,
                                                   CoreThreadList& threads) {
    ++counts->post_login_calls;
    threads.emplace_back(base::extension::CreateFrameworkThread(102, "post login"));
  };
  return callbacks;
}

TEST_F(CoreRegistry, InitLogoutAndCleanupDriveTheThreads) {
  auto counts = std::make_shared<ThreadCounts>();
  auto core = MakeCore(0, CountingThreads(counts));
  core->SetUid(std::string("kept"));
  core->Init(false);
  EXPECT_EQ(counts->global_calls.load(), 0) << "Init(false) makes no global threads";
  EXPECT_EQ(counts->post_login_calls.load(), 1);
  // UINT64_MAX stands for no numeric uid. Init resets the number and the login status but keeps
  // the uid text set before it.
  EXPECT_EQ(core->GetNumberUid(), UINT64_MAX);
  EXPECT_EQ(core->GetLoginStatus(), kLoginStatusNone);
  EXPECT_EQ(core->GetUid(), "kept");
  core->Cleanup();

  auto counts2 = std::make_shared<ThreadCounts>();
  auto core2 = MakeCore(0, CountingThreads(counts2));
  core2->Init(true);
  EXPECT_EQ(counts2->global_calls.load(), 1);
  core2->SetAccountInfo(AccountInfo("me", "token", "", false));
  // Keeping the account makes this a light logout: the post-login threads are not made again and
  // the count stays at 1. Logout(false) clears the account and registers them anew, which gives 2.
  core2->Logout(true);
  EXPECT_EQ(counts2->post_login_calls.load(), 1) << "a kept account starts no threads";
  EXPECT_EQ(core2->GetAccountInfo().account, "me");
  core2->Logout(false);
  EXPECT_EQ(counts2->post_login_calls.load(), 2);
  EXPECT_EQ(core2->GetAccountInfo().account, "");
  EXPECT_TRUE(core2->GetAccountInfo().flag);
  core2->Cleanup();
  core2->Cleanup();  // a second run finds nothing left
}

TEST_F(CoreRegistry, TasksRunOnTheCoreThreadUntilCleanup) {
  auto core = MakeCore(0);
  core->Init(true);
  // Starts at -1 so that a task that never ran cannot pass for the core thread, whose id is 2.
  std::atomic<int64_t> ran_on{-1};
  ASSERT_TRUE(testing_support::RunOnCoreThread(
      core, [&] { ran_on = nbase::FrameworkThread::CurrentManagedThreadId(); }));
  EXPECT_EQ(ran_on.load(), 2);
  std::atomic<bool> delayed{false};
  core->PostDelayedTask(FROM_HERE, [&] { delayed = true; }, 1);
  EXPECT_TRUE(testing_support::PollUntil([&] { return delayed.load(); }));
  EXPECT_FALSE(core->IsQuiting());
  core->Cleanup();
  EXPECT_TRUE(core->IsQuiting());
  std::atomic<bool> after{false};
  // After Cleanup posting is refused with false and the task is dropped, so a caller must not wait
  // for its effect.
  EXPECT_FALSE(core->PostTask(FROM_HERE, [&] { after = true; }));
  EXPECT_FALSE(core->PostDelayedTask(FROM_HERE, [&] { after = true; }, 1));
  EXPECT_FALSE(after.load());
}

TEST_F(CoreRegistry, ACoreTaskKnowsItsPoster) {
  auto core = MakeCore(0);
  core->Init(true);
  // Taken on two separate lines, so that the two locations differ and a mix-up between the plain
  // and the delayed task would show.
  const tracked_objects::Location posted = FROM_HERE;
  const tracked_objects::Location delayed_posted = FROM_HERE;
  // The strings are written on the core thread while the test thread polls them, so both sides
  // take the lock.
  std::mutex lock;
  std::string seen;
  std::string delayed_seen;
  ASSERT_TRUE(core->PostTask(posted, [&] {
    std::lock_guard<std::mutex> guard(lock);
    seen = base::MessageLoop::CurrentTaskPostedFrom().ToString();
  }));
  ASSERT_TRUE(core->PostDelayedTask(delayed_posted, [&] {
    std::lock_guard<std::mutex> guard(lock);
    delayed_seen = base::MessageLoop::CurrentTaskPostedFrom().ToString();
  }, 1));
  EXPECT_TRUE(testing_support::PollUntil([&] {
    std::lock_guard<std::mutex> guard(lock);
    return !seen.empty() && !delayed_seen.empty();
  }));
  // Ends the core's threads before the strings are compared, which is why the reads below need no
  // lock.
  core->Cleanup();
  EXPECT_EQ(seen, posted.ToString());
  EXPECT_EQ(delayed_seen, delayed_posted.ToString());
}

// Unloads as the library's services do: it looks its core up.
class LookingUpService : public IService {
 public:
  LookingUpService() : IService(99) {}
  void Release() override { delete this; }
  // Looks up id 0, the one under which the exit test registers its core, so an unload at exit
  // would reach into the registry.
  void OnUnLoad() override { (void)IYubCore_Get(0); }
};

// A process that ends with a core still registered: the registry keeps the
// core through the exit handlers (its threads may still run there), so its
// clean-up, which would unload services that look their core up, never runs
// at exit, and the child ends cleanly (no memory error the sanitizers end it
// with, no leak report: the registry still reaches the core).
TEST(CoreRegistryAtExit, AProcessEndingWithACoreRegisteredEndsCleanly) {
  // This style runs the test binary afresh for the child, so the child does not start as a fork of
  // a process in which earlier tests ran threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child drops its own reference, which leaves the registry as the core's owner, and then
  // calls std::exit, because that runs the exit handlers and static destructors under test. Its
  // registration stays in the child, so the parent has nothing to undo.
  EXPECT_EXIT(
      {
        std::shared_ptr<IYubCore> core = MakeCore(0);
        IYubCore_Put(0, core);
        core->RegisterService(new LookingUpService);
        core.reset();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace core
}  // namespace base
