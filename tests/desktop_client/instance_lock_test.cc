/*
 * Checks the per-user instance lock between real processes: helper processes take it and report
 * the outcome, while the test process takes and releases it directly. Both sides must see the same
 * XDG_RUNTIME_DIR, which points to a fresh temporary folder in each test. A helper that gets the
 * lock holds it until it is killed.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "quarn/instance_lock.h"
#include "support/helper_process.h"

namespace {

// Starts the helper, which takes the lock and prints what happened.
class LockHolder {
 public:
  // Returns only once the helper has answered or the wait has failed, so holders created one after
  // another compete in a known order. Without an answer, answer() is empty and matches neither
  // "locked" nor "refused".
  LockHolder(const QString& name, const QString& runtime_dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime_dir);
    process_.setProcessEnvironment(env);
    process_.start(INSTANCE_LOCK_HELPER_PATH, {name});
    // A sanitizer build's helper needs seconds to start on a loaded machine;
    // the wait ends as soon as it answers.
    process_.waitForStarted(testing_support::kHelperProcessMs);
    while (!process_.canReadLine() && process_.waitForReadyRead(testing_support::kHelperProcessMs)) {
    }
    answer_ = process_.readLine().trimmed();
  }
  // A helper that holds the lock never exits by itself, so it has to be killed here.
  ~LockHolder() {
    process_.kill();
    process_.waitForFinished(testing_support::kHelperProcessMs);
  }
  const QByteArray& answer() const { return answer_; }
  void KillHard() {
    process_.kill();  // SIGKILL: no chance to release anything
    // The process must be gone before the next holder tries, or the lock could still be taken.
    process_.waitForFinished(testing_support::kHelperProcessMs);
  }

 private:
  QProcess process_;
  QByteArray answer_;
};

class InstanceLock : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runtime_.isValid());
    previous_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
  }
  void TearDown() override {
    // A lock taken by the test process would outlast the test, so it is given up before the
    // environment is restored.
    close_mutex();
    qputenv("XDG_RUNTIME_DIR", previous_);
  }
  QTemporaryDir runtime_;
  QByteArray previous_;
};

TEST_F(InstanceLock, SecondProcessIsRefused) {
  LockHolder first("live_vesk", runtime_.path());
  ASSERT_EQ(first.answer(), "locked");
  LockHolder second("live_vesk", runtime_.path());
  EXPECT_EQ(second.answer(), "refused");
  // The test process is refused as well, since SetUp gave it the same runtime folder as the
  // helpers.
  EXPECT_FALSE(check_mutex(L"live_vesk"));
}

TEST_F(InstanceLock, KilledHolderLeavesNothingStuck) {
  LockHolder first("live_vesk", runtime_.path());
  ASSERT_EQ(first.answer(), "locked");
  first.KillHard();
  LockHolder next("live_vesk", runtime_.path());
  EXPECT_EQ(next.answer(), "locked");
}

TEST_F(InstanceLock, ReleasedLockPassesOn) {
  ASSERT_TRUE(check_mutex(L"live_vesk"));
  EXPECT_TRUE(check_mutex(L"live_vesk"));  // holding it already
  {
    LockHolder other("live_vesk", runtime_.path());
    EXPECT_EQ(other.answer(), "refused");
  }
  // One release is enough, although check_mutex succeeded twice above.
  close_mutex();
  LockHolder after("live_vesk", runtime_.path());
  EXPECT_EQ(after.answer(), "locked");
}

TEST_F(InstanceLock, NamesAreIndependentAndPerUser) {
  LockHolder first("live_vesk", runtime_.path());
  ASSERT_EQ(first.answer(), "locked");
  LockHolder other("another_lock", runtime_.path());
  // Succeeds while `first` still holds its own lock, so the name alone separates the two.
  EXPECT_EQ(other.answer(), "locked");
  const QString path = quarn::InstanceLockPath(L"live_vesk");
  EXPECT_TRUE(path.startsWith(runtime_.path() + "/live_vesk-")) << path.toStdString();
  // The owner must be able to write and other users may neither read nor write; group permissions
  // are not checked.
  EXPECT_TRUE(QFile::permissions(path) & QFileDevice::WriteOwner);
  EXPECT_FALSE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::WriteOther));
}

}  // namespace
