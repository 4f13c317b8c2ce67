// Keeps the stores' backup copies off a login's road. While the login's
// stores open, a store whose open made its backup due leaves it here; once
// the login's answer has been reported, each waiting backup runs on its
// store's thread. Outside that window a due backup is taken at once, on the
// thread that opened the store. Any thread.
#ifndef YUB_SERVICE_DB_STORE_BACKUPS_H_
#define YUB_SERVICE_DB_STORE_BACKUPS_H_

namespace yub {
namespace service {

class BizDatabaseBase;

class StoreBackups {
 public:
  // The login's stores are about to open.
  static void HoldForLogin();
  // The login's answer is out: the waiting backups go to their threads (a
  // store whose thread does not run has its backup taken here).
  static void ReleaseAfterLogin();
  // `store`'s open made its backup due.
  static void Take(BizDatabaseBase* store);
  // `store` goes away: a waiting backup of it is dropped, a running one
  // finishes first.
  static void Forget(BizDatabaseBase* store);
};

}  // namespace service
}  // namespace yub

#endif  // YUB_SERVICE_DB_STORE_BACKUPS_H_
