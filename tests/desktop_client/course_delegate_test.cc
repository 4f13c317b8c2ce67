/*
 * Drives the course card delegate without a full page: a fixture keeps records, model and delegate
 * together, hands the delegate mouse events or a painter, and collects the button numbers it
 * emits. Records go in first, since sizes, hit areas and painting are worked out from them. Hover,
 * press and wrapped-title state outlive a single call, in the model or the record, so the
 * table-driven tests build new fixtures for each case. The last test leaves the cards aside and
 * checks the shared text drawing pixel by pixel.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "painted_text.h"
#include "quarn/common_application.h"
#include "study/live_course_delegate.h"
#include "study/live_course_model.h"
#include "study/study_paint.h"
#include "study/study_roles.h"

namespace {

using study_roles::kHoverPartRole;
using study_roles::kHoverRole;
using study_roles::kNoButton;
using study_roles::kPressedPartRole;

// The x values in the click tables hold for this width only; another width moves the right column
// and the centred load-more button.
constexpr int kCardWidth = 800;

// Owns the records that the model borrows.
class CardFixture {
 public:
  // Tests that want the load-more row turn no_more off again before adding a record. The connected
  // lambda captures this, which is sound because the delegate is a member and goes with the
  // fixture.
  CardFixture() : model(nullptr), delegate(nullptr) {
    model.no_more = true;
    QObject::connect(&delegate, &LiveCourseDelegate::ButtonClickedSignal,
                     [this](const QModelIndex&, int id) { clicked << id; });
  }
  ~CardFixture() { DeleteCourses(&records); }

  // Appends one live per status, in the given order, and returns the record, which the fixture
  // still owns. In the cases below status "1" is a live today, "2" one about to start and "3" one
  // running. The default price "100" makes a paid course.
  LiveCourse* Add(const std::function<void(LiveCourse*)>& setup, QStringList statuses = {}) {
    auto* course = new LiveCourse;
    course->id = QString::number(records.size() + 1);
    course->title = "Course";
    course->preferential = "100";
    for (const QString& status : statuses) {
      auto* live = new LatestLive;
      live->status = status;
      live->id = "live" + status;
      live->live_start_hhmm = "19:30";
      course->latest_live.append(live);
    }
    // Runs after the defaults and lives are in place, so it can override them, and before
    // UpdateData, so the model is handed the finished record.
    if (setup) setup(course);
    records.append(course);
    model.UpdateData(records);
    return course;
  }

  // The rectangle starts at (0, 0) whatever the row, so the points in the tests are relative to
  // the card, not to a list. The height is asked for anew each time and follows changes to the
  // record.
  QStyleOptionViewItem Option(int row) {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, kCardWidth, delegate.sizeHint(option, model.index(row, 0)).height());
    return option;
  }

  // Follows Qt's rules for mouse events: a move names no button as its cause, and the held buttons
  // are those after the event, so a release reports Left as its cause but none held. Calling
  // editorEvent directly also hands the delegate the model, which the long title test depends on.
  void Mouse(QEvent::Type type, int row, QPoint point) {
    QMouseEvent event(type, QPointF(point), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    delegate.editorEvent(&event, &model, Option(row), model.index(row, 0));
  }

  void Click(int row, QPoint point) {
    Mouse(QEvent::MouseButtonPress, row, point);
    Mouse(QEvent::MouseButtonRelease, row, point);
  }

  QList<LiveCourse*> records;
  LiveCourseModel model;
  LiveCourseDelegate delegate;
  // Keeps the emitted numbers in order, so comparing the whole list also catches a button that
  // fires twice.
  QList<int> clicked;
};

// A third live adds height only when the first is running: 189 + 42 = 231 for "3", "1", "2", but
// still 189 for "1", "2", "3". A wrapped title adds 20 once there are two lives, and nothing to
// the 157 of a card without lives.
TEST(CourseDelegate, SizeHints) {
  struct Case {
    const char* name;
    QStringList statuses;
    std::function<void(LiveCourse*)> setup;
    int height;
  };
  auto wrapped = [](LiveCourse* c) { c->title_wrapped = true; };
  const Case cases[] = {
      {"no live", {}, nullptr, 157},
      {"no live, wrapped", {}, wrapped, 157},
      {"one live", {"3"}, nullptr, 157},
      {"two lives", {"1", "2"}, nullptr, 189},
      {"two lives, wrapped", {"1", "2"}, wrapped, 209},
      {"three lives, first running", {"3", "1", "2"}, nullptr, 231},
      {"three lives, first running, wrapped", {"3", "1", "2"}, wrapped, 251},
      {"three lives, first not running", {"1", "2", "3"}, nullptr, 189},
      {"not shown", {"3", "1", "2"}, [](LiveCourse* c) { c->shown = false; }, 0},
  };
  for (const Case& c : cases) {
    CardFixture cards;
    cards.Add(c.setup, c.statuses);
    EXPECT_EQ(cards.delegate.sizeHint(QStyleOptionViewItem(), cards.model.index(0, 0)), QSize(0, c.height)) << c.name;
  }
  // With one record in row 0, the load-more row is row 1 and has its own height.
  CardFixture cards;
  cards.model.no_more = false;
  cards.Add(nullptr);
  EXPECT_EQ(cards.delegate.sizeHint(QStyleOptionViewItem(), cards.model.index(1, 0)), QSize(0, 35));
}

// The Enter live buttons are 42 pixels apart (y = 90, 132, 174), one step per live. In the top row
// buttons close up to the right: a free course has delete at x = 650 and hide at 580, while a paid
// one has no delete, so hide is hit at 650. The expected numbers are written out, so renumbering
// the delegate's buttons fails here.
TEST(CourseDelegate, ClicksEmitTheButtonNumbers) {
  // Card of width 800 at (0, 0): the right column starts at x = 699.
  struct Case {
    const char* name;
    QStringList statuses;
    std::function<void(LiveCourse*)> setup;
    QPoint point;
    QList<int> emitted;
  };
  auto free_course = [](LiveCourse* c) { c->preferential = "0"; };
  auto free_pinned = [](LiveCourse* c) {
    c->preferential = "0";
    c->istop = "1";
  };
  // On the Hidden tab the remove-hide button takes the place at x = 650 where a free course
  // otherwise has delete, so being free makes no difference there.
  auto hidden = [](LiveCourse* c) { c->hidden_marker = "1"; };
  const Case cases[] = {
      {"keep learning", {}, nullptr, {740, 20}, {462}},
      {"enter live 1 (running)", {"3"}, nullptr, {740, 90}, {464}},
      {"enter live 2 (soon)", {"1", "2"}, nullptr, {740, 132}, {465}},
      {"today's live has no button", {"1", "2"}, nullptr, {740, 90}, {}},
      {"third live after a non-running first", {"1", "2", "3"}, nullptr, {740, 174}, {}},
      {"enter live 3", {"3", "1", "2"}, nullptr, {740, 174}, {466}},
      {"delete on a free course", {}, free_course, {650, 20}, {457}},
      {"hide on a free course", {}, free_course, {580, 20}, {458}},
      {"hide on a paid course", {}, nullptr, {650, 20}, {458}},
      {"topping on a free course", {}, free_course, {510, 20}, {460}},
      {"remove topping on a pinned free course", {}, free_pinned, {470, 20}, {461}},
      {"remove hide on the Hidden tab", {}, hidden, {640, 20}, {459}},
      {"no delete on the Hidden tab", {}, [](LiveCourse* c) {
         c->hidden_marker = "1";
         c->preferential = "0";
       }, {650, 20}, {459}},
      {"outside every button", {}, free_course, {300, 100}, {}},
      {"between buttons", {}, free_course, {690, 20}, {}},
  };
  for (const Case& c : cases) {
    CardFixture cards;
    cards.Add(c.setup, c.statuses);
    cards.Click(0, c.point);
    EXPECT_EQ(cards.clicked, c.emitted) << c.name;
    // The press must be cleared after a miss as well as after a hit, or the card would go on
    // reporting a pressed button.
    EXPECT_EQ(cards.model.pressed_part, kNoButton) << c.name;
  }
}

TEST(CourseDelegate, MouseStateLivesInTheModel) {
  CardFixture cards;
  cards.Add([](LiveCourse* c) { c->preferential = "0"; });
  cards.Add(nullptr);
  cards.Mouse(QEvent::MouseMove, 0, {510, 20});
  EXPECT_EQ(cards.model.hover_part, LiveCourseDelegate::kTopping);
  EXPECT_EQ(cards.model.index(0, 0).data(kHoverRole).toInt(), 0);
  cards.Mouse(QEvent::MouseMove, 0, {300, 100});
  EXPECT_EQ(cards.model.hover_part, kNoButton);
  EXPECT_EQ(cards.model.hover_row, 0);  // the hovered row stays the card's row
  cards.Mouse(QEvent::MouseButtonPress, 0, {740, 20});
  EXPECT_EQ(cards.model.index(0, 0).data(kPressedPartRole).toInt(), LiveCourseDelegate::kKeepLearning);
  // Releasing elsewhere clears the press and emits nothing.
  cards.Mouse(QEvent::MouseButtonRelease, 0, {300, 100});
  EXPECT_EQ(cards.model.pressed_part, kNoButton);
  EXPECT_TRUE(cards.clicked.isEmpty());
  EXPECT_EQ(cards.model.index(0, 0).data(kHoverPartRole).toInt(), kNoButton);
}

// The edges follow from (800 - 160) / 2 = 320: x = 319 and x = 480 are the first pixels outside on
// either side, and (320, 33) is the bottom left corner, still inside.
TEST(CourseDelegate, LoadMoreRow) {
  CardFixture cards;
  cards.model.no_more = false;
  cards.Add(nullptr);
  const int row = 1;
  // The button is 160 wide, centred: x 320 to 479, y 0 to 33.
  cards.Mouse(QEvent::MouseMove, row, {400, 17});
  EXPECT_EQ(cards.model.hover_part, LiveCourseDelegate::kLoadMore);
  cards.Click(row, {319, 17});
  cards.Click(row, {480, 17});
  EXPECT_TRUE(cards.clicked.isEmpty());
  cards.Click(row, {320, 33});
  EXPECT_EQ(cards.clicked, QList<int>{LiveCourseDelegate::kLoadMore});
}

// Painting notes a wrapped title in the record only after a mouse event has given the delegate the
// model. Until then the height stays 231; afterwards the same paint raises it by 20 to 251.
TEST(CourseDelegate, LongTitleMarksTheRecordOnceTheModelIsKnown) {
  for (bool model_known : {false, true}) {
    CardFixture cards;
    LiveCourse* course = cards.Add([](LiveCourse* c) { c->title = QString(60, QChar(0x8BFE)); }, {"3", "1", "2"});
    // A move is enough to pass the model on, and unlike a click it presses nothing.
    if (model_known) cards.Mouse(QEvent::MouseMove, 0, {1, 1});
    // Tall enough for either height. The pixels are not examined, only what painting does to the
    // record.
    QImage canvas(kCardWidth, 260, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    cards.delegate.paint(&painter, cards.Option(0), cards.model.index(0, 0));
    EXPECT_EQ(course->title_wrapped, model_known);
    EXPECT_EQ(cards.delegate.sizeHint(QStyleOptionViewItem(), cards.model.index(0, 0)).height(),
              model_known ? 251 : 231);
  }
}

// An expired course offers nothing of its lives: its card paints exactly as
// the same card without lives (no "live" mark on its picture, no band with
// the lives' times and titles, no gap where they were, the height of a card
// without lives, no Enter live button), in either appearance, where the same
// card not expired shows them all.
TEST(CourseDelegate, ExpiredCourseOffersNoLive) {
  struct Case {
    const char* name;
    QStringList statuses;
    QList<QPoint> enter_live;  // where a valid card's Enter live buttons are
    QStringList words;         // the state words a valid card shows
  };
  const Case cases[] = {
      {"running, about to start, today", {"3", "2", "1"}, {{740, 90}, {740, 132}},
       {"Live broadcast", "Live no started", "Living", "Soon live", "Today live"}},
      {"today, about to start", {"1", "2"}, {{740, 132}}, {"Live no started", "Soon live", "Today live"}},
      {"running only", {"3"}, {{740, 90}}, {"Live broadcast", "Living"}},
  };
  // Holds more than the cases expect: "Live notice" is in no case's list, so a card that painted
  // it would fail the comparison.
  const QStringList state_words = {"Live broadcast", "Living",     "Soon live",
                                   "Today live",     "Live notice", "Live no started"};
  // The cast is unchecked, so the test program must have created a CommonApplication as its
  // application object.
  auto* app = static_cast<CommonApplication*>(qApp);
  auto paint = [](CardFixture& cards) {
    QImage canvas(kCardWidth, cards.Option(0).rect.height(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so without the fill two equal cards could differ in
    // pixels the delegate leaves alone.
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    cards.delegate.paint(&painter, cards.Option(0), cards.model.index(0, 0));
    return canvas;
  };
  for (const Case& c : cases) {
    for (int style : {0, 1}) {
      for (bool expired : {false, true}) {
        SCOPED_TRACE(QString("%1, %2, %3")
                         .arg(c.name, style == 1 ? "dark" : "light", expired ? "expired" : "valid")
                         .toStdString());
        app->style = style;
        // Both cards get the same flag, which leaves the lives as the only difference between
        // them.
        auto setup = [expired](LiveCourse* c) { c->is_expired = expired ? "1" : "0"; };
        CardFixture without_lives;
        without_lives.Add(setup);
        CardFixture with_lives;
        LiveCourse* course = with_lives.Add(setup, c.statuses);
        for (int i = 0; i < course->latest_live.size(); ++i) {
          // Gives each live its own time, 17:30, 18:30 and 19:30, all with the ending that is
          // searched for below. The record is changed in place, without another UpdateData,
          // because the model only borrows it.
          course->latest_live[i]->live_start_hhmm = QString("1%1:30").arg(i + 7);
          course->latest_live[i]->title = QString("Live title %1").arg(i + 1);
        }
        const QImage card = paint(with_lives);
        EXPECT_EQ(card == paint(without_lives), expired) << "the card paints as one without lives";
        // A valid card with a single live is 157 high, just like one without lives, so heights can
        // differ only from two lives on: 189 or 231 against 157.
        EXPECT_EQ(card.height() == without_lives.Option(0).rect.height(), expired || c.statuses.size() < 2)
            << card.height();
        for (const QPoint& point : c.enter_live) with_lives.Click(0, point);
        EXPECT_EQ(with_lives.clicked.size(), expired ? 0 : c.enter_live.size()) << "Enter live buttons";
        // Nor does it write any of its lives' states, times or titles.
        QListView view;
        // The view takes ownership of neither model nor delegate. Being declared after the
        // fixtures, it is destroyed before them.
        view.setModel(&with_lives.model);
        view.setItemDelegate(&with_lives.delegate);
        // Higher than the tallest card here, 231, so no live is missed for being scrolled out of
        // sight.
        view.resize(kCardWidth, 300);
        view.show();
        QStringList words, times, titles;
        for (const painted_text::Text& text : painted_text::Measure(view.viewport())) {
          if (state_words.contains(text.text)) words << text.text;
          if (text.text.endsWith(":30")) times << text.text;
          if (text.text.startsWith("Live title")) titles << text.text;
        }
        // The expected words are listed in sorted order, so the order of painting does not matter,
        // but a word painted twice still does.
        words.sort();
        EXPECT_EQ(words, expired ? QStringList() : c.words);
        EXPECT_EQ(times.size(), expired ? 0 : c.statuses.size()) << times.join(", ").toStdString();
        EXPECT_EQ(titles.size(), expired ? 0 : c.statuses.size()) << titles.join(", ").toStdString();
      }
    }
  }
  // The appearance belongs to the application and would carry over into later tests. The checks
  // above are all EXPECTs, which do not return early, so this line is reached after a failure too.
  app->style = 0;
}

// A text drawn in a box one line high (what the painted rows give their
// small texts) is drawn whole: the line's height is that of the font the
// glyphs come from, so nothing is cut at the bottom.
TEST(StudyPaint, TextInALineHighBoxIsDrawnWhole) {
  const QString texts[] = {QString::fromUtf8("已过期"), QString::fromUtf8("正在直播"), QString::fromUtf8("进入直播"),
                           QString::fromUtf8("有效期365天 12课时"), "Keep learning gjpqy"};
  for (int pixel_size : {12, 14, 16, 18}) {
    const QFont font = study_paint::Font(pixel_size);
    for (const QString& text : texts) {
      SCOPED_TRACE(QString("%1 px: %2").arg(pixel_size).arg(text).toStdString());
      auto draw = [&](int flags) {
        // Four times the font size leaves room below the one-line box, so whatever the unclipped
        // drawing puts there lands on the canvas and can be compared.
        QImage canvas(300, 4 * pixel_size, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        study_paint::DrawText(&painter, QRect(0, 0, 300, study_paint::LineHeight(font)),
                              Qt::AlignLeft | Qt::AlignTop | flags, font, Qt::black, text);
        return canvas;
      };
      const QImage boxed = draw(0);
      // The same drawing without clipping serves as the reference: a pixel that differs from it
      // was cut off by the box.
      const QImage unbounded = draw(Qt::TextDontClip);
      int cut_rows = 0;
      for (int y = 0; y < boxed.height(); ++y)
        for (int x = 0; x < boxed.width(); ++x)
          if (boxed.pixel(x, y) != unbounded.pixel(x, y)) {
            // Counts a row once, at its first differing pixel, so the result is the number of rows
            // cut, not of pixels.
            ++cut_rows;
            break;
          }
      EXPECT_EQ(cut_rows, 0) << "pixel rows cut from the text; line height " << study_paint::LineHeight(font);
    }
  }
}

}  // namespace
