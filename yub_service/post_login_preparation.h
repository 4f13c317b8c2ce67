// The post-login services of a returning account, made while its login
// travels, with their stores opening on their owners' numbered threads (two
// of them, see OpeningThreads), so that the login's answer finds them ready. Start and Take run on the core
// thread; Drop on any thread.
#ifndef YUB_SERVICE_POST_LOGIN_PREPARATION_H_
#define YUB_SERVICE_POST_LOGIN_PREPARATION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/core/service.h"

namespace yub {
namespace service {

class PostLoginPreparation {
 public:
  PostLoginPreparation() = default;
  ~PostLoginPreparation();  // drops what it still holds
  PostLoginPreparation(const PostLoginPreparation&) = delete;
  PostLoginPreparation& operator=(const PostLoginPreparation&) = delete;

  // True while it holds services made for `uid` in `user_folder`.
  bool Holds(const std::string& uid, const std::string& user_folder);

  // Keeps `services` (not loaded yet, made for the account `uid` whose
  // folder is `user_folder`) and posts the opening of each store that can be
  // opened ahead (StoreOwningService::AheadStore) to the thread
  // OpeningThreads gives it. Those openings change no file. Drops what it
  // held before.
  void Start(const std::string& uid, const std::string& user_folder, std::vector<base::core::IService*> services);

  // The services, once the login of `uid` succeeded and core 0's user folder
  // is `user_folder`: an opening under way is waited for, one not started
  // yet will not start (the loading opens that store as usual). Empty, and
  // everything dropped, when they were made for another account or folder.
  std::vector<base::core::IService*> Take(const std::string& uid, const std::string& user_folder);

  // The login failed or was abandoned: every store opened ahead is closed
  // (its staged backup copy deleted), as if it had never been opened, and
  // the services are released. Waits for an opening under way.
  void Drop();

  // The threads that open stores whose owners work on `owners` (in order):
  // a thread that has just woken runs its first work two to three times
  // slower than the work it goes on to next, so the openings run one after
  // another on at most kOpeningThreads of their owners' threads: the first
  // owners' threads met, each later store on the one of them with the
  // fewest openings so far (the first of them on a tie).
  static std::vector<int64_t> OpeningThreads(const std::vector<int64_t>& owners);
  // Two chains cost about a third less CPU than one thread per owner and
  // keep fewer CPUs from the road's threads, and end about when the
  // history's two openings on their one thread end.
  static constexpr size_t kOpeningThreads = 2;

 private:
  // One store and the opening posted for it; the opening runs only while
  // `store` is set, under `lock`.
  struct Slot;

  // Detaches every slot (waiting for an opening under way), closing the
  // stores opened ahead when `close`; the caller holds lock_.
  void DetachSlots(bool close);
  std::vector<base::core::IService*> DropLocked();

  std::mutex lock_;
  std::string uid_;
  std::string user_folder_;
  std::vector<base::core::IService*> services_;
  std::vector<std::shared_ptr<Slot>> slots_;
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_POST_LOGIN_PREPARATION_H_
