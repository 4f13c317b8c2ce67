// The dark appearance: every text the pages and the painted rows show
// contrasts with what is behind it, measured from the rendered pixels of the
// client's real pages signed in to the stand-in services (the course list,
// a course's lessons and evaluations, the settings page), each scrolled from
// its top to its end, and of the chat window's rows; and every row of those
// lists paints inside the row the list lays out for it.
#include <memory>

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QListWidget>
#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>

#include "account_test_support.h"
#include "painted_row.h"
#include "painted_text.h"
#include "quarn/live_p2p_chat_widget.h"
#include "shell/appearance.h"
#include "shell/application.h"
#include "shell/vesk_app_setting_widget.h"
#include "shell/vesk_login_widget.h"
#include "shell/vesk_main_widget.h"
#include "shell_test_support.h"
#include "study/study_roles.h"
#include "study_page_probe.h"

namespace {

// Large enough for any text to be read. Texts the light appearance already
// shows below it (its design greys on white, about 2.8) may stay so in the
// dark one, within rendering noise.
constexpr double kMinimumContrast = 3.0;
constexpr double kSameAsLight = 0.95;
// Bounds a scroll through a page, a viewport at a time.
constexpr int kMostViewports = 60;

using Probe = StudyPageProbe;

class DarkAppearance : public testing::Test {
 protected:
  void SetUp() override {
    account_test::ForgetEverything();
    window_ = std::make_unique<VeskMainWidget>(nullptr);
    window_->resize(1326, 728);
    window_->show();
    window_->LoginPage()->Login(account_test::FixturePhone(), account_test::FixturePassword());
    ASSERT_TRUE(shell_test::SpinUntil([this] { return window_->OuterStack()->currentIndex() == 1; }));
  }
  void TearDown() override {
    App->SetAppStyle(0);
    window_.reset();
    shell_test::FlushDeletes();
  }

  VeskStudyWidget* Page() const { return window_->StudyPage(); }

  // Every text of `widget` in the dark appearance is as readable as the
  // same text in the light one, or reaches the minimum: the dark appearance
  // makes nothing harder to read. Returns the count of dark texts measured.
  int Check(const QString& name, QWidget* widget) {
    const QList<painted_text::Text> light = MeasureIn(0, widget);
    return Compare(name, light, MeasureIn(1, widget));
  }

  static int Compare(const QString& name, const QList<painted_text::Text>& light,
                     const QList<painted_text::Text>& dark) {
    for (const painted_text::Text& text : dark) {
      double wanted = kMinimumContrast;
      for (const painted_text::Text& same : light)
        if (same.text == text.text && same.rect.topLeft() == text.rect.topLeft())
          wanted = qMin(wanted, same.contrast * kSameAsLight);
      if (text.contrast < wanted)
        ADD_FAILURE() << name.toStdString() << ": \"" << text.text.toStdString() << "\" " << text.ink.name().toStdString()
                      << " on " << text.background.name().toStdString() << " contrast " << text.contrast << " (wanted "
                      << wanted << ") at (" << text.rect.x() << "," << text.rect.y() << ")";
    }
    return dark.size();
  }

  // Check of the whole window at each position of `area`, from its top to
  // the end of its scroll range, a viewport at a time: each appearance is
  // applied once and measured at every position. Returns the count of dark
  // texts measured.
  int CheckScrolled(const QString& name, QAbstractScrollArea* area) {
    const QList<QList<painted_text::Text>> light = MeasureScrolled(0, name, area);
    const QList<QList<painted_text::Text>> dark = MeasureScrolled(1, name, area);
    EXPECT_EQ(light.size(), dark.size()) << name.toStdString() << ": the appearances scroll alike";
    int measured = 0;
    for (int i = 0; i < qMin(light.size(), dark.size()); ++i)
      measured += Compare(QString("%1, viewport %2 of %3").arg(name).arg(i + 1).arg(dark.size()), light[i], dark[i]);
    return measured;
  }

  QList<QList<painted_text::Text>> MeasureScrolled(int style, const QString& name, QAbstractScrollArea* area) {
    App->SetAppStyle(style);
    QScrollBar* bar = area->verticalScrollBar();
    QList<QList<painted_text::Text>> viewports;
    bar->setValue(0);
    for (int step = 0; step < kMostViewports; ++step) {
      QCoreApplication::processEvents();
      viewports.append(painted_text::Measure(window_.get()));
      if (bar->value() >= bar->maximum()) return viewports;
      bar->setValue(bar->value() + qMax(1, bar->pageStep()));
    }
    ADD_FAILURE() << name.toStdString() << ": no end after " << kMostViewports << " viewports";
    return viewports;
  }

  // Every row of `list` paints inside the rectangle the list lays it out at.
  static void CheckRows(const char* name, QAbstractItemView* list) {
    QCoreApplication::processEvents();
    const QAbstractItemModel* model = list->model();
    ASSERT_GT(model->rowCount(), 0) << name;
    for (int row = 0; row < model->rowCount(); ++row) {
      const QRect laid = list->visualRect(model->index(row, 0));
      if (laid.height() < 1) continue;  // a hidden row
      const QRect painted = painted_row::PaintedExtent(list, model->index(row, 0));
      EXPECT_TRUE(painted.isEmpty() || laid.contains(painted))
          << name << " row " << row << " laid out over " << laid.top() << " to " << laid.bottom() << ", paints "
          << painted.top() << " to " << painted.bottom();
    }
  }

  bool CoursesShown() const {
    return !Probe::List(Page()).loading && !Probe::Courses(Page()).isEmpty() &&
           Probe::CourseImages(Page())->InFlight() == 0;
  }
  bool LessonsShown() const {
    return Probe::Details(Page())->isVisible() && !Probe::LessonsLoading(Page()) &&
           Probe::LessonModel(Page())->rowCount() > 0 && Probe::CourseImages(Page())->InFlight() == 0;
  }
  bool EvaluationsShown() const {
    return !Probe::EvaluationList(Page()).loading && !Probe::Evaluations(Page()).isEmpty();
  }

  static QList<painted_text::Text> MeasureIn(int style, QWidget* widget) {
    App->SetAppStyle(style);
    QCoreApplication::processEvents();
    return painted_text::Measure(widget);
  }

  std::unique_ptr<VeskMainWidget> window_;
};

TEST(PaintedText, ContrastOfKnownColours) {
  EXPECT_NEAR(painted_text::Contrast(Qt::white, Qt::black), 21.0, 0.01);
  EXPECT_NEAR(painted_text::Contrast(QColor("#ffffff"), QColor("#f9fbff")), 1.04, 0.01);
  EXPECT_NEAR(painted_text::Contrast(QColor("#777777"), QColor("#ffffff")), 4.48, 0.01);
}

TEST_F(DarkAppearance, EveryPaintedTextContrastsWithItsBackground) {
  ASSERT_TRUE(shell_test::SpinUntil([this] { return CoursesShown(); }))
      << Probe::List(Page()).loading << " " << Probe::Courses(Page()).size() << " "
      << Probe::CourseImages(Page())->InFlight();
  // Course cards, among them those with running lives, pinned and offline
  // marks, from the top of the list to its end.
  EXPECT_GT(CheckScrolled("course list", Probe::ListView(Page())), 20);

  // The course details page with its lessons (the latest lives, the filter
  // row, chapters, units and lessons of every kind), the page and the list
  // each scrolled to its end.
  Page()->OnShowCourseDetails("1001", "701");
  ASSERT_TRUE(shell_test::SpinUntil([this] { return LessonsShown(); }));
  EXPECT_GT(CheckScrolled("course details, lessons", Probe::DetailsScroll(Page())), 20);
  CheckScrolled("lesson list", Probe::LessonListView(Page()));

  // Its evaluations: the form, the filters, the rows with the teacher's
  // replies and "Load more".
  Probe::EvaluateTab(Page())->click();
  ASSERT_TRUE(shell_test::SpinUntil([this] { return EvaluationsShown(); }));
  EXPECT_GT(CheckScrolled("course details, evaluations", Probe::DetailsScroll(Page())), 10);
  CheckScrolled("evaluation list", Probe::EvaluationListView(Page()));

  window_->NavigationGroup()->button(2)->click();
  EXPECT_GT(CheckScrolled("settings", window_->SettingPage()->ScrollArea()), 5);

  // A plain list's hovered and selected rows under the sheet's class rules.
  QListWidget list;
  list.resize(300, 120);
  list.addItems({"first row", "selected row", "third row"});
  list.setCurrentRow(1);
  list.show();
  EXPECT_EQ(Check("plain list", &list), 3);
  // Selected rows read alike in both appearances: dark text on light grey.
  for (const painted_text::Text& text : MeasureIn(1, &list)) EXPECT_GE(text.contrast, kMinimumContrast) << text.text.toStdString();

  // The chat window keeps its own light rows in either appearance.
  LiveP2PChatWidget chat(nullptr);
  chat.resize(860, 600);
  LiveIMSessionData session;
  session.id = "vorlin_teacher_li";
  session.name = QString::fromUtf8("李老师");
  session.last_message = QString::fromUtf8("课前资料已上传");
  session.unread = 3;
  chat.SetSessions(3, {session, LiveIMSessionData{"vorlin_teacher_wang", "Wang", "hello", 0, 0, 0}});
  chat.show();
  chat.SessionList()->setCurrentRow(1);
  EXPECT_GT(Check("chat window", &chat), 4);
}

// Every row of the client's lists (the course cards, the lessons, the
// evaluations with the teacher's replies) paints inside the row the list lays
// out for it, in either appearance: no row's painting reaches into the next.
TEST_F(DarkAppearance, EveryListRowPaintsWithinItsRow) {
  ASSERT_TRUE(shell_test::SpinUntil([this] { return CoursesShown(); }));
  Page()->OnShowCourseDetails("1001", "701");
  ASSERT_TRUE(shell_test::SpinUntil([this] { return LessonsShown(); }));
  for (int style : {0, 1}) {
    SCOPED_TRACE(style == 1 ? "dark" : "light");
    App->SetAppStyle(style);
    Probe::EvaluateTab(Page())->click();
    ASSERT_TRUE(shell_test::SpinUntil([this] { return EvaluationsShown(); }));
    CheckRows("evaluations", Probe::EvaluationListView(Page()));
    Probe::ArrangeTab(Page())->click();
    CheckRows("lessons", Probe::LessonListView(Page()));
  }
  Page()->OnGobackCourseHome();
  for (int style : {0, 1}) {
    SCOPED_TRACE(style == 1 ? "dark" : "light");
    App->SetAppStyle(style);
    CheckRows("courses", Probe::ListView(Page()));
  }
}

// The course details page follows the dark frame as the settings page does:
// its background is the frame's, not white, and its back arrow stands out
// from it as well as the light page's arrow does from white.
TEST_F(DarkAppearance, CourseDetailsPageIsDarkWithAVisibleBackArrow) {
  constexpr double kArrowContrast = 4.5;
  Page()->OnShowCourseDetails("1001", "701");
  ASSERT_TRUE(shell_test::SpinUntil([this] {
    return Probe::Details(Page())->isVisible() && !Probe::LessonsLoading(Page()) &&
           Probe::LessonModel(Page())->rowCount() > 0;
  }));
  // The header's back arrow: the page's one button of its size.
  QAbstractButton* back = nullptr;
  for (QAbstractButton* button : Probe::Details(Page())->findChildren<QAbstractButton*>())
    if (button->size() == QSize(9, 16)) back = button;
  ASSERT_NE(back, nullptr);
  for (int style : {0, 1}) {
    SCOPED_TRACE(style == 1 ? "dark" : "light");
    App->SetAppStyle(style);
    QCoreApplication::processEvents();
    const QImage shot = window_->grab().toImage();
    const QPoint arrow_at = back->mapTo(window_.get(), QPoint(0, 0));
    // What is around the arrow is the page's background.
    const QColor page_background = shot.pixelColor(arrow_at + QPoint(-4, back->height() / 2));
    double arrow_contrast = 1.0;
    for (int y = 0; y < back->height(); ++y)
      for (int x = 0; x < back->width(); ++x)
        arrow_contrast =
            qMax(arrow_contrast, painted_text::Contrast(shot.pixelColor(arrow_at + QPoint(x, y)), page_background));
    EXPECT_GE(arrow_contrast, kArrowContrast) << "back arrow on " << page_background.name().toStdString();
    // The details' own area, left of the course picture, shows the same
    // background as the header the arrow stands on.
    QScrollArea* scroll = Probe::DetailsScroll(Page());
    const QColor details_background = shot.pixelColor(scroll->viewport()->mapTo(window_.get(), QPoint(2, 2)));
    EXPECT_EQ(details_background.name(), page_background.name());
    if (style == 1) {
      EXPECT_LT(details_background.lightness(), 64) << details_background.name().toStdString();
    }
  }
}

// A course's details at the window's usual width, at about 700 px (a small
// screen bounds the window so) and narrower still: the evaluations' hot
// badge, each review's date and the star-filter chips, and the lessons'
// filter chips, are placed from their measured widths, so that none of them
// covers another and all of them stay inside the view, in either appearance.
TEST_F(DarkAppearance, DetailsChipsBadgeAndDatesStayApartAtAnyWidth) {
  ASSERT_TRUE(shell_test::SpinUntil([this] { return CoursesShown(); }));
  Page()->OnShowCourseDetails("1001", "701");
  ASSERT_TRUE(shell_test::SpinUntil([this] { return LessonsShown(); }));
  Probe::EvaluateTab(Page())->click();
  ASSERT_TRUE(shell_test::SpinUntil([this] { return EvaluationsShown(); }));
  QListView* list = Probe::EvaluationListView(Page());
  QScrollArea* scroll = Probe::DetailsScroll(Page());
  const QAbstractItemModel* model = Probe::EvaluationModel(Page());
  const QList<LiveEvaluation*>& evaluations = Probe::Evaluations(Page());
  const QList<int> widths = {1326, 700, 640};
  auto on_window = [this](QWidget* widget, const QRect& rect) {
    return QRect(widget->mapTo(window_.get(), rect.topLeft()), rect.size());
  };
  // Shows the page `width` wide in appearance `style`; the view is what the
  // page's scroll area shows of its content, side to side.
  QRect view;
  auto show = [&](int width, int style) {
    App->SetAppStyle(style);
    // The window's least size is bounded so on a screen that narrow.
    window_->setMinimumSize(width, 728);
    window_->resize(width, 728);
    QCoreApplication::processEvents();
    view = on_window(scroll->viewport(), scroll->viewport()->rect());
    return window_->width() == width;
  };
  auto inside = [&view](const QRect& rect) { return view.left() <= rect.left() && rect.right() <= view.right(); };
  for (int width : widths) {
    for (int style : {0, 1}) {
      SCOPED_TRACE(QString("%1 px, %2").arg(width).arg(style == 1 ? "dark" : "light").toStdString());
      ASSERT_TRUE(show(width, style));
      ASSERT_TRUE(list->isVisible());

      QList<QRect> chips;
      for (int id = 1; id <= 6; ++id) {
        QAbstractButton* chip = Probe::StarFilterGroup(Page())->button(id);
        ASSERT_TRUE(chip->isVisible()) << "chip " << id;
        const QRect rect = on_window(chip, chip->rect());
        EXPECT_TRUE(inside(rect)) << "chip " << id << " at " << rect.left() << " to " << rect.right() << ", view "
                                  << view.left() << " to " << view.right();
        EXPECT_GE(chip->width(), chip->fontMetrics().horizontalAdvance(chip->text())) << "chip " << id;
        for (int other = 0; other < chips.size(); ++other)
          EXPECT_FALSE(rect.intersects(chips[other])) << "chips " << other + 1 << " and " << id;
        chips << rect;
      }

      const QImage shot = list->viewport()->grab().toImage();
      const QList<painted_text::Text> texts = painted_text::Measure(list->viewport());
      const QColor badge_colour = appearance::Color(appearance::kHotBadge);
      int hot_rows = 0;
      for (int row = 0; row < evaluations.size(); ++row) {
        const QRect laid = list->visualRect(model->index(row, 0));
        // The date: the row's first text that reads it (a teacher's reply has
        // its own date further down).
        QRect date;
        for (const painted_text::Text& text : texts)
          if (text.text == evaluations[row]->add_date_text && laid.contains(text.rect.center()) &&
              (date.isNull() || text.rect.top() < date.top()))
            date = text.rect;
        ASSERT_FALSE(date.isNull()) << "row " << row << " shows no date";
        EXPECT_TRUE(inside(on_window(list->viewport(), date))) << "row " << row << "'s date";
        QRect badge;
        for (int y = qMax(0, laid.top()); y <= laid.bottom() && y < shot.height(); ++y)
          for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == badge_colour) badge |= QRect(x, y, 1, 1);
        if (evaluations[row]->is_hot != "1") {
          EXPECT_TRUE(badge.isNull()) << "row " << row;
          continue;
        }
        ++hot_rows;
        ASSERT_FALSE(badge.isNull()) << "row " << row << " shows no hot badge";
        EXPECT_TRUE(inside(on_window(list->viewport(), badge))) << "row " << row << "'s badge";
        EXPECT_FALSE(badge.intersects(date)) << "row " << row << ": badge " << badge.left() << " to " << badge.right()
                                             << ", date " << date.left() << " to " << date.right();
      }
      EXPECT_GT(hot_rows, 0);
      // The page, taller by the chips' lines, still gives the list the room
      // its rows take.
      EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "the list scrolls inside the page";
    }
  }

  Probe::ArrangeTab(Page())->click();
  QListView* lessons = Probe::LessonListView(Page());
  const LiveLessonModel* lesson_model = Probe::LessonModel(Page());
  int filter_row = -1;
  for (int row = 0; row < lesson_model->rowCount(); ++row)
    if (qvariant_cast<LiveLesson>(lesson_model->index(row, 0).data(study_roles::kRecordRole)).type == "filter")
      filter_row = row;
  ASSERT_GE(filter_row, 0);
  for (int width : widths) {
    for (int style : {0, 1}) {
      SCOPED_TRACE(QString("lessons, %1 px, %2").arg(width).arg(style == 1 ? "dark" : "light").toStdString());
      ASSERT_TRUE(show(width, style));
      ASSERT_TRUE(lessons->isVisible());
      lessons->viewport()->grab();  // the chips are placed as they are painted
      const QRect laid = lessons->visualRect(lesson_model->index(filter_row, 0));
      QList<QRect> chips;
      for (const LessonTypeItem* item : Probe::LessonDelegate(Page())->type_items) {
        const QString name = item->text.isEmpty() ? QString::number(item->btnId) : item->text;
        EXPECT_TRUE(inside(on_window(lessons->viewport(), item->rect))) << name.toStdString();
        EXPECT_TRUE(laid.contains(item->rect)) << name.toStdString() << " outside its row";
        for (const QRect& other : chips) EXPECT_FALSE(item->rect.intersects(other)) << name.toStdString();
        chips << item->rect;
      }
      EXPECT_GT(chips.size(), 3);
      CheckRows("lessons", lessons);
    }
  }
}

}  // namespace
