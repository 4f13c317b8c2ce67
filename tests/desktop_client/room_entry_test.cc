// Live-room entry from the main window with the stand-in room: the entry
// codes, one room at a time, the window hidden while in a room and given
// back when the room closes.
#include <memory>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "quarn/live_base_room_widget.h"
#include "quarn/live_loading_widget.h"
#include "quarn/live_message_widget.h"
#include "quarn/live_popups.h"
#include "quarn/live_room_standin.h"
#include "shell/vesk_main_widget.h"
#include "shell_test_support.h"

namespace {

using Map = QMap<QString, QString>;

// A test queues its answers in prompt_answers_ before it selects a room; the texts that the popups
// showed then collect in prompts_ and messages_ in the order they came.
class RoomEntry : public testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<VeskMainWidget>(nullptr);
    window_->resize(1326, 728);
    window_->show();
    // Modal popups wait in their own event loops; this answers them there.
    connect_answers_ = QObject::connect(&answerer_, &QTimer::timeout, [this] { AnswerWaitingPopups(); });
    answerer_.start(10);
  }

  // The timer stops first because its callback uses window_, which reset() destroys. The deletions
  // still pending are carried out last.
  void TearDown() override {
    answerer_.stop();
    window_.reset();
    shell_test::FlushDeletes();
  }

  // Uses up one queued answer per prompt. With the queue empty the prompt is left waiting, so a
  // test must queue as many answers as it expects prompts. The message box needs no queue and is
  // always accepted.
  void AnswerWaitingPopups() {
    VeskEnterRoomPopup* popup = window_->EnterRoomPopup();
    if (popup->IsWaiting() && !prompt_answers_.isEmpty()) {
      prompts_.append(popup->findChild<QLabel*>("MessageText")->text());
      const QString answer = prompt_answers_.takeFirst();
      popup->AnswerEdit()->setText(answer);
      // The word goes into the edit in either case; the false passed here is what declines.
      popup->Answer(answer != "decline");
    }
    LiveMessageWidget_v2* box = window_->MessageBox();
    if (box->IsWaiting()) {
      messages_.append(box->findChild<QLabel*>("MessageText")->text());
      box->Answer(true);
    }
  }

  // Null while there is no room, so callers inside a wait test it before using it.
  LiveRoomStandin* Room() const { return qobject_cast<LiveRoomStandin*>(window_->Room()); }

  // Waits for both halves of the change, the room shown and the main window hidden, since they
  // need not happen in the same turn of the event loop.
  bool WaitInRoom() {
    return shell_test::SpinUntil([this] { return Room() && Room()->isVisible() && window_->isHidden(); });
  }

  bool WaitBack() {
    return shell_test::SpinUntil([this] { return !window_->IsEnteringOrInRoom() && window_->isVisible(); });
  }

  std::unique_ptr<VeskMainWidget> window_;
  QTimer answerer_;
  QMetaObject::Connection connect_answers_;
  QStringList prompt_answers_;  // "decline" declines
  QStringList prompts_;
  QStringList messages_;
};

TEST_F(RoomEntry, EntersHidesTheWindowAndTakesItBackOnClose) {
  window_->OnRoomSelected("room-1", Map{{"map", "m1"}}, "lesson-1", false);
  EXPECT_TRUE(window_->IsEnteringOrInRoom());
  EXPECT_TRUE(window_->LoadingOverlay()->isVisible());
  // A QPointer becomes null when its widget is destroyed, which lets the test see the deletion
  // later on.
  QPointer<LiveBaseRoomWidget> first = window_->Room();
  // A second lesson chosen while the first room is entering is ignored.
  window_->OnRoomSelected("room-2", Map{{"map", "m2"}}, "lesson-2", true);
  EXPECT_EQ(window_->Room(), first);
  ASSERT_TRUE(WaitInRoom());
  EXPECT_FALSE(window_->LoadingOverlay()->isVisible());
  // The last argument of OnRoomSelected decides the type: false gives 0 here, true gives 2 for
  // "room-4" below.
  EXPECT_EQ(Room()->RoomType(), 0);
  EXPECT_EQ(Room()->ClientType(), "10");
  // ... and while it is open.
  window_->OnRoomSelected("room-3", Map{{"map", "m3"}}, "lesson-3", false);
  EXPECT_EQ(window_->Room(), first);

  Room()->CloseRoom();
  ASSERT_TRUE(WaitBack());
  // WaitBack shows only that the flag and the window are back; the room object may still be
  // waiting for its deletion.
  shell_test::FlushDeletes();
  EXPECT_TRUE(first.isNull());  // deleted on close
  EXPECT_TRUE(messages_.isEmpty());

  window_->OnRoomSelected("room-4", Map{{"map", "m4"}}, "lesson-4", true);
  ASSERT_TRUE(WaitInRoom());
  EXPECT_EQ(Room()->RoomType(), 2);
}

TEST_F(RoomEntry, PromptIsAnsweredDeclinedOrRepeated) {
  const QString ask = QString::fromUtf8("请输入房间密码");
  const QString again = QString::fromUtf8("密码错误，请重新输入");
  prompt_answers_ = QStringList{"0000", "1234"};
  window_->OnRoomSelected("locked-1", Map{{"map", "m"}}, "lesson", false);
  ASSERT_TRUE(WaitInRoom());
  EXPECT_EQ(prompts_, (QStringList{ask, again}));
  Room()->CloseRoom();
  ASSERT_TRUE(WaitBack());

  // Declining closes the room through CloseRoom; once closed a new entry is allowed.
  prompts_.clear();
  prompt_answers_ = QStringList{"decline"};
  window_->OnRoomSelected("locked-2", Map{{"map", "m"}}, "lesson", false);
  QPointer<LiveBaseRoomWidget> declined = window_->Room();
  ASSERT_TRUE(WaitBack());
  EXPECT_EQ(prompts_, QStringList{ask});
  shell_test::FlushDeletes();
  EXPECT_TRUE(declined.isNull());
  window_->OnRoomSelected("room-after", Map{{"map", "m"}}, "lesson", false);
  ASSERT_TRUE(WaitInRoom());
}

TEST_F(RoomEntry, RefusedEntryShowsTheRoomTextAndAllowsAnother) {
  window_->OnRoomSelected("closed-1", Map{{"map", "m"}}, "lesson", false);
  // Both conditions are needed: the text is recorded before the box is answered, when the entry
  // may still be under way.
  ASSERT_TRUE(shell_test::SpinUntil([this] { return !messages_.isEmpty() && !window_->IsEnteringOrInRoom(); }));
  EXPECT_EQ(messages_, QStringList{QString::fromUtf8("直播已结束")});
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->LoadingOverlay()->isVisible());
  window_->OnRoomSelected("room-1", Map{{"map", "m"}}, "lesson", false);
  ASSERT_TRUE(WaitInRoom());
}

TEST_F(RoomEntry, RoomGoneWithoutClosingSignalFreesTheFlag) {
  window_->OnRoomSelected("room-1", Map{{"map", "m"}}, "lesson", false);
  ASSERT_TRUE(WaitInRoom());
  // Deleting the room directly bypasses CloseRoom. The checks follow without a wait, so the flag
  // and the window must be restored during the deletion itself.
  delete window_->Room();
  EXPECT_FALSE(window_->IsEnteringOrInRoom());
  EXPECT_TRUE(window_->isVisible());
  window_->OnRoomSelected("room-2", Map{{"map", "m"}}, "lesson", false);
  ASSERT_TRUE(WaitInRoom());
}

TEST_F(RoomEntry, KickShowsTheReason) {
  window_->OnRoomSelected("room-1", Map{{"map", "m"}}, "lesson", false);
  ASSERT_TRUE(WaitInRoom());
  // The signal is emitted by hand in place of a real kick, and its text must reach the message box
  // unchanged.
  emit window_->Room()->KickedSignal(QString::fromUtf8("你已在其他设备进入房间"));
  ASSERT_TRUE(shell_test::SpinUntil([this] { return !messages_.isEmpty(); }));
  EXPECT_EQ(messages_, QStringList{QString::fromUtf8("你已在其他设备进入房间")});
}

}  // namespace
