/*
 * Feeds made-up mouse events to a VeskQuickButton and checks when they count as a click, which
 * hides the button and emits its ids, and when as a drag, which moves it within its parent. The
 * fixture records the emitted clicks as text. The last test is separate and covers the animation
 * labels of LiveLessonListView.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

#include "study/live_lesson_list_view.h"
#include "study/vesk_quick_button.h"

namespace {

class QuickButton : public testing::Test {
 protected:
  QuickButton() : parent_(nullptr), button_(&parent_) {
    // The expected positions follow from these sizes: a 148 by 36 button in a 400 by 300 parent
    // can go no further than x = 252 and y = 264.
    parent_.resize(400, 300);
    button_.setFixedSize(148, 36);
    button_.move(100, 100);
    button_.setProperty("cid", "1001");
    button_.setProperty("lesson_id", "701");
    QObject::connect(&button_, &VeskQuickButton::mouseClicked,
                     [this](const QString& cid, const QString& lesson) { clicks_ << cid + "/" + lesson; });
    parent_.show();
  }

  // Sends a mouse event at `global` (the button reads global positions).
  void Send(QEvent::Type type, QPoint global, Qt::MouseButton button = Qt::LeftButton) {
    // Follows Qt's own events: a release no longer lists a held button, and a move lists the left
    // button as held but names no button as its cause.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove       ? Qt::MouseButtons(Qt::LeftButton)
                                                                    : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(button_.mapFromGlobal(global)), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&button_, &event);
  }
  QPoint Global(int x, int y) { return button_.mapToGlobal(QPoint(x, y)); }

  QWidget parent_;
  VeskQuickButton button_;
  QStringList clicks_;
};

TEST_F(QuickButton, AClickEmitsOnceAndHides) {
  const QPoint at = Global(30, 10);
  Send(QEvent::MouseButtonPress, at);
  Send(QEvent::MouseButtonRelease, at);
  EXPECT_EQ(clicks_, QStringList{"1001/701"});
  EXPECT_FALSE(button_.isVisible());
  // A release without a new press must not count as another click.
  Send(QEvent::MouseButtonRelease, at);
  EXPECT_EQ(clicks_.size(), 1);
}

TEST_F(QuickButton, ASmallDragMovesAndEmitsNothing) {
  const QPoint at = Global(30, 10);
  Send(QEvent::MouseButtonPress, at);
  // One pixel is enough to turn the press into a drag; there is no tolerance for a shaky hand.
  Send(QEvent::MouseMove, at + QPoint(1, 0));
  Send(QEvent::MouseButtonRelease, at + QPoint(1, 0));
  EXPECT_TRUE(clicks_.isEmpty());
  EXPECT_EQ(button_.pos(), QPoint(101, 100));
  EXPECT_TRUE(button_.isVisible());
  // A move that goes nowhere still ends the click.
  const QPoint again = Global(30, 10);
  Send(QEvent::MouseButtonPress, again);
  Send(QEvent::MouseMove, again);
  Send(QEvent::MouseButtonRelease, again);
  EXPECT_TRUE(clicks_.isEmpty());
}

TEST_F(QuickButton, TheDragIsClampedToTheParent) {
  struct Case {
    QPoint by;
    QPoint lands;
  };
  // For example, 1000 to the right asks for x = 1100 and lands at 252, while y stays at 100.
  const Case cases[] = {{{-500, 0}, {0, 100}},
                        {{0, -500}, {100, 0}},
                        {{1000, 0}, {400 - 148, 100}},
                        {{0, 1000}, {100, 300 - 36}},
                        {{1000, 1000}, {400 - 148, 300 - 36}}};
  for (const Case& c : cases) {
    // Each case starts from the same place, since the drag before it left the button at an edge.
    // The global point is taken after this move because it depends on the button's position.
    button_.move(100, 100);
    const QPoint at = Global(30, 10);
    Send(QEvent::MouseButtonPress, at);
    Send(QEvent::MouseMove, at + c.by);
    Send(QEvent::MouseButtonRelease, at + c.by);
    EXPECT_EQ(button_.pos(), c.lands) << c.by.x() << "," << c.by.y();
  }
  // In a parent narrower than the button, x lands at a negative value.
  parent_.resize(100, 300);
  button_.move(0, 100);
  const QPoint at = Global(30, 10);
  Send(QEvent::MouseButtonPress, at);
  Send(QEvent::MouseMove, at + QPoint(5, 0));
  // The move asks for x = 5, but the right limit is 100 - 148 = -48 and wins over the left limit
  // of 0.
  EXPECT_EQ(button_.pos(), QPoint(100 - 148, 100));
  Send(QEvent::MouseButtonRelease, at);
  EXPECT_TRUE(clicks_.isEmpty());
}

TEST_F(QuickButton, ARightButtonReleaseLeavesTheDragAlone) {
  const QPoint at = Global(30, 10);
  Send(QEvent::MouseButtonPress, at);
  // The right button's release neither emits nor ends the press, so the left release after it
  // still makes the click.
  Send(QEvent::MouseButtonRelease, at, Qt::RightButton);
  EXPECT_TRUE(clicks_.isEmpty());
  Send(QEvent::MouseButtonRelease, at);
  EXPECT_EQ(clicks_.size(), 1);
}

TEST_F(QuickButton, LessonListGifLabels) {
  LiveLessonListView view(nullptr);
  view.CreateGitWidget(3);
  ASSERT_EQ(view.GifLabels().size(), 3);
  view.CreateGitWidget(5);
  ASSERT_EQ(view.GifLabels().size(), 5);
  // The view itself is never shown, so isVisible() would be false for its labels; isVisibleTo()
  // asks only about the label's own state within the view.
  EXPECT_TRUE(view.GifLabels().at(3)->isVisibleTo(&view));
  EXPECT_TRUE(view.GifLabels().at(4)->isVisibleTo(&view));
  view.HideAllGif();
  for (QLabel* label : view.GifLabels()) EXPECT_FALSE(label->isVisibleTo(&view));
  // Asking for fewer labels, or none, keeps the five that exist.
  view.CreateGitWidget(2);
  view.CreateGitWidget(0);
  EXPECT_EQ(view.GifLabels().size(), 5);
  // With five labels the valid indexes are 0 to 4, so 7 and -1 must be ignored without touching
  // any label.
  view.SetGifVisible(7, true);
  view.MoveGif(-1, QPoint(3, 3));
  view.SetGifVisible(4, true);
  view.MoveGif(4, QPoint(3, 9));
  EXPECT_TRUE(view.GifLabels().at(4)->isVisibleTo(&view));
  EXPECT_EQ(view.GifLabels().at(4)->pos(), QPoint(3, 9));
}

}  // namespace
