#include <cstdlib>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QScrollArea>

#include "painted_text.h"
#include "study/live_lesson_model.h"
#include "study/live_records.h"
#include "study/study_roles.h"
#include "study/vesk_quick_button.h"
#include "study_page_fixture.h"

namespace {

class CourseDetails : public study_test::StudyPageFixture {
 protected:
  // Opens course `id` and answers its details request with `reply`.
  void OpenCourse(const QString& id, const QJsonObject& reply) {
    const int i = server_.requests.size();
    StudyPageProbe::GetCourseInfo(page(), id);
    Answer(i, reply);
  }
  static QJsonObject LessonList(const QString& chapter_name) {
    const QJsonObject video{{"id", "v1"}, {"name", "Video"}, {"type", "lesson"}, {"lesson_type", "1"}};
    const QJsonObject unit{{"id", "u1"}, {"name", "Unit"}, {"type", "unit"}, {"list", QJsonArray{video}}};
    const QJsonObject chapter{{"id", "c1"}, {"name", chapter_name}, {"type", "chapter"}, {"list", QJsonArray{unit}}};
    const QJsonObject live{{"id", "l1"}, {"lesson_type", "2"}, {"live_status", "3"}};
    return Ok(QJsonObject{{"latest_live_array", QJsonArray{live}}, {"lessons", QJsonArray{chapter}}});
  }
};

TEST_F(CourseDetails, FactsOfTheCourse) {
  const QDateTime until(QDate(2027, 6, 30), QTime(12, 0));
  OpenCourse("1001", Details("1001", {{"course_validity", QString::number(until.toSecsSinceEpoch())},
                                      {"qq_group", "  4455  "}}));
  EXPECT_EQ(server_.UnsignedQuery(0), "type=10&php_new_vs=2&id=1001");
  EXPECT_EQ(loading_, QStringList{"geting course info"});
  EXPECT_EQ(hide_loading_, 1);
  EXPECT_TRUE(StudyPageProbe::Details(page())->isVisibleTo(page()));
  EXPECT_FALSE(StudyPageProbe::Home(page())->isVisibleTo(page()));
  EXPECT_TRUE(StudyPageProbe::ValidUntilColumn(page())->isVisibleTo(page()));
  EXPECT_FALSE(StudyPageProbe::ValidityColumn(page())->isVisibleTo(page()));
  EXPECT_EQ(StudyPageProbe::ValidUntil(page())->text(), "2027-06-30");
  EXPECT_TRUE(StudyPageProbe::StartColumn(page())->isVisibleTo(page()));
  EXPECT_EQ(StudyPageProbe::ServiceGroups(page()), QStringList{"4455"});
  EXPECT_FALSE(StudyPageProbe::ExpiredMark(page())->isVisibleTo(page()));
  // The lessons of the course are asked for; the arrange tab is checked.
  ASSERT_TRUE(server_.WaitForRequests(2));
  EXPECT_EQ(Path(1), "/course/app_lesson_v1/lesson_get_course_list_2/");
  EXPECT_EQ(server_.UnsignedQuery(1), "type=10&php_new_vs=2&show_all_course=1&course_id=1001");
  EXPECT_TRUE(StudyPageProbe::ArrangeTab(page())->isChecked());
  EXPECT_TRUE(StudyPageProbe::LessonsLoading(page()));
  Answer(1, LessonList("Chapter"));
  EXPECT_FALSE(StudyPageProbe::LessonsLoading(page()));
  EXPECT_EQ(StudyPageProbe::LessonModel(page())->rowCount(), 6);  // latest, live, filter, chapter, unit, video
  EXPECT_TRUE(StudyPageProbe::LiveMark(page())->isVisibleTo(page()));

  OpenCourse("1002", Details("1002", {{"course_validity", "0"}, {"qq_group", "   "}, {"is_expired", "1"},
                                      {"first_course_start_time", " "}}));
  EXPECT_FALSE(StudyPageProbe::ValidUntilColumn(page())->isVisibleTo(page()));
  EXPECT_TRUE(StudyPageProbe::ValidityColumn(page())->isVisibleTo(page()));
  EXPECT_EQ(StudyPageProbe::Validity(page())->text(), "Expired");
  EXPECT_FALSE(StudyPageProbe::StartColumn(page())->isVisibleTo(page()));
  EXPECT_TRUE(StudyPageProbe::ExpiredMark(page())->isVisibleTo(page()));
  EXPECT_TRUE(StudyPageProbe::LessonDelegate(page())->course_expired);
  EXPECT_TRUE(StudyPageProbe::ServiceGroups(page()).isEmpty());
  for (ImageButton* button : StudyPageProbe::Details(page())->findChildren<ImageButton*>())
    if (button->size() == QSize(56, 56)) emit button->clicked();
  ASSERT_EQ(service_groups_.size(), 1);
  EXPECT_TRUE(service_groups_[0].isEmpty());
}

// An expired course's details page marks its picture and gives its validity
// as expired, in the client's words, whatever term or end it still carries
// and whether the service sends the flag as a text or a number.
TEST_F(CourseDetails, ExpiredCourseIsMarkedAndShowsNoValidity) {
  study_test::ScopedChinese chinese;
  ASSERT_TRUE(chinese.loaded());
  const QString expired = QString::fromUtf8("已过期");
  struct Case {
    const char* name;
    QJsonValue is_expired;
    const char* course_validity;
    bool marked;
    bool valid_until;
    QString validity;
  };
  const Case cases[] = {
      {"expired as text, with a term", "1", "0", true, false, expired},
      {"expired as number, with a term", 1, "0", true, false, expired},
      {"expired as number, with an end", 1, "1814280000", true, false, expired},
      {"valid, with a term", "0", "0", false, false, QString::fromUtf8("有效期365天")},
      {"valid as number, with an end", 0, "1814280000", false, true, QString::fromUtf8("有效期365天")},
  };
  page()->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenCourse("1004", Details("1004", {{"is_expired", c.is_expired}, {"course_validity", c.course_validity}}));
    QWidget* mark = StudyPageProbe::ExpiredMark(page());
    ASSERT_EQ(mark->isVisibleTo(page()), c.marked);
    EXPECT_EQ(StudyPageProbe::LessonDelegate(page())->course_expired, c.marked);
    EXPECT_EQ(StudyPageProbe::ValidUntilColumn(page())->isVisibleTo(page()), c.valid_until);
    EXPECT_EQ(StudyPageProbe::ValidityColumn(page())->isVisibleTo(page()), !c.valid_until);
    EXPECT_EQ(StudyPageProbe::Validity(page())->text(), c.validity);
    if (!c.marked) continue;
    QStringList words;
    for (const painted_text::Text& text : painted_text::Measure(mark)) words << text.text;
    EXPECT_EQ(words, QStringList{expired});
  }
}

TEST_F(CourseDetails, ExternalCourseOpensItsAddressOnly) {
  OpenCourse("5", Details("5", {{"source_id", "1"}, {"wx_url_buy", " https://shop.example/c/5 "}}));
  EXPECT_EQ(catcher_.urls, QStringList{"https://shop.example/c/5"});
  OpenCourse("6", Details("6", {{"source_id", "1"}, {"wx_url_buy", ""}}));
  OpenCourse("7", Details("7", {{"source_id", "1"}, {"wx_url_buy", "file:///home/user/.ssh/id_rsa"}}));
  EXPECT_EQ(catcher_.urls.size(), 1);
  EXPECT_EQ(toasts_, (QStringList{"The wx_url address is empty", "The wx_url address is empty"}));
  EXPECT_FALSE(StudyPageProbe::Details(page())->isVisibleTo(page()));
  EXPECT_EQ(server_.requests.size(), 3);  // no lesson list
}

TEST_F(CourseDetails, EvaluationsOnlyCourse) {
  OpenCourse("3", Details("3", {{"source_id", "2"}}));
  EXPECT_FALSE(StudyPageProbe::ArrangeTab(page())->isVisibleTo(page()));
  EXPECT_TRUE(StudyPageProbe::EvaluateTab(page())->isChecked());
  EXPECT_FALSE(StudyPageProbe::LessonsPage(page())->isVisibleTo(page()));
  EXPECT_TRUE(StudyPageProbe::EvaluationPage(page())->isVisibleTo(page()));
  ASSERT_TRUE(server_.WaitForRequests(2));
  EXPECT_EQ(Path(1), "/course/app_appraisal_v1/appraisal_get_list/");
  EXPECT_EQ(server_.UnsignedQuery(1), "type=10&php_new_vs=2&course_id=3&page=1&limit=5");
  // A later course with lessons shows the arrange tab again.
  OpenCourse("4", Details("4"));
  EXPECT_TRUE(StudyPageProbe::ArrangeTab(page())->isVisibleTo(page()));
  EXPECT_TRUE(StudyPageProbe::LessonsPage(page())->isVisibleTo(page()));
  EXPECT_EQ(Path(3), "/course/app_lesson_v1/lesson_get_course_list_2/");
}

TEST_F(CourseDetails, LateRepliesOfAnotherCourseAreIgnored) {
  StudyPageProbe::GetCourseInfo(page(), "A");
  StudyPageProbe::GetCourseInfo(page(), "B");
  ASSERT_TRUE(server_.WaitForRequests(2));
  Answer(1, Details("B"));
  Answer(0, Details("A"));
  EXPECT_EQ(StudyPageProbe::CourseTitle(page())->toolTip(), "Course B");
  EXPECT_EQ(StudyPageProbe::CourseId(page()), "B");
  EXPECT_EQ(hide_loading_, 2);
  // The lessons of B only; a late lesson list of an earlier course is dropped.
  ASSERT_TRUE(server_.WaitForRequests(3));
  OpenCourse("C", Details("C"));
  ASSERT_TRUE(server_.WaitForRequests(5));
  Answer(4, LessonList("Chapter of C"));
  Answer(2, LessonList("Chapter of B"));
  LiveLessonModel* model = StudyPageProbe::LessonModel(page());
  ASSERT_EQ(model->rowCount(), 6);
  EXPECT_EQ(model->index(3, 0).data(study_roles::kRecordRole).value<LiveLesson>().name, "Chapter of C");
}

TEST_F(CourseDetails, TabsSwitchPages) {
  OpenCourse("1", Details("1"));
  page()->OnGroupCourseInfoClicked(2);
  EXPECT_TRUE(StudyPageProbe::EvaluationPage(page())->isVisibleTo(page()));
  EXPECT_FALSE(StudyPageProbe::LessonsPage(page())->isVisibleTo(page()));
  ASSERT_TRUE(server_.WaitForRequests(3));
  EXPECT_EQ(Path(2), "/course/app_appraisal_v1/appraisal_get_list/");
  page()->OnGroupCourseInfoClicked(1);
  EXPECT_TRUE(StudyPageProbe::LessonsPage(page())->isVisibleTo(page()));
  page()->OnGroupCourseInfoClicked(7);
  EXPECT_TRUE(StudyPageProbe::LessonsPage(page())->isVisibleTo(page()));
  page()->OnGobackCourseHome();
  EXPECT_TRUE(StudyPageProbe::Home(page())->isVisibleTo(page()));
  EXPECT_FALSE(StudyPageProbe::QuickButton(page())->isVisibleTo(page()));
}

// The room entrance floats at the right end of the page's header, level with
// its title: it covers no row of the lesson list (the latest lives, the
// filter row, chapters), nothing else that scrolls, and not the title.
// An expired course's page offers nothing of its lives: its running live
// neither marks the picture nor keeps the room's entrance, and its lesson
// list has no latest lives band at all (not even a greyed one), all of which
// the same course not expired shows. Its lessons live now or to come stay
// in its list without their times.
TEST_F(CourseDetails, ExpiredCourseOffersNoLive) {
  page()->show();
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const auto live = [](const char* id, const char* name, const char* status, qint64 start, qint64 end) {
    return QJsonObject{{"id", id},
                       {"name", name},
                       {"type", "lesson"},
                       {"lesson_type", "2"},
                       {"live_status", status},
                       {"live_start_time", QString::number(start)},
                       {"live_end_time", QString::number(end)}};
  };
  // A lesson live now, among the latest lives and in its chapter; one to
  // come tomorrow and one over yesterday, in the same unit.
  const QJsonObject running = live("l1", "Live", "3", now - 600, now + 3600);
  const QJsonObject later = live("l2", "Later", "1", now + 86400, now + 90000);
  const QJsonObject over = live("l3", "Over", "4", now - 90000, now - 86400);
  const QJsonObject unit{
      {"id", "u1"}, {"name", "Unit"}, {"type", "unit"}, {"list", QJsonArray{running, later, over}}};
  const QJsonObject chapter{{"id", "c1"}, {"name", "Chapter"}, {"type", "chapter"}, {"list", QJsonArray{unit}}};
  const QJsonObject lessons =
      Ok(QJsonObject{{"latest_live_array", QJsonArray{running}}, {"lessons", QJsonArray{chapter}}});
  auto* list = static_cast<LiveLessonListView*>(StudyPageProbe::LessonListView(page()));
  for (bool expired : {false, true}) {
    SCOPED_TRACE(expired ? "expired" : "valid");
    const int i = server_.requests.size();
    page()->OnShowCourseDetails("1001", "701");
    Answer(i, Details("1001", {{"is_expired", expired ? "1" : "0"}}));
    Answer(i + 1, lessons);
    list->viewport()->grab();  // the rows place their live bars as they paint
    study_test::Settle();
    EXPECT_EQ(StudyPageProbe::LiveMark(page())->isVisibleTo(page()), !expired);
    EXPECT_EQ(StudyPageProbe::QuickButton(page())->isVisibleTo(page()), !expired);
    int live_bars = 0;
    for (QLabel* bars : list->GifLabels()) live_bars += bars->isVisibleTo(list) ? 1 : 0;
    EXPECT_EQ(live_bars > 0, !expired) << live_bars << " animated live bars";
    // The band: its heading row and the latest lives under it, each a row the
    // list gives room to.
    const LiveLessonModel* model = StudyPageProbe::LessonModel(page());
    int band_rows = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
      const LiveLesson lesson = qvariant_cast<LiveLesson>(model->index(row, 0).data(study_roles::kRecordRole));
      if ((lesson.type == "latest" || lesson.latest_mark == "1") && list->visualRect(model->index(row, 0)).height() > 0)
        ++band_rows;
    }
    EXPECT_EQ(band_rows, expired ? 0 : 2) << "rows of the latest lives band";
    QStringList band_words;
    for (const painted_text::Text& text : painted_text::Measure(list->viewport()))
      if (text.text == "latestLive") band_words << text.text;
    EXPECT_EQ(band_words.size(), expired ? 0 : 1) << "the band's heading";
    // The lessons stay in the list; the times of those live now or to come
    // are shown only while the course is valid, that of the one over always.
    const auto shown_time = [&](qint64 start, qint64 end) {
      const QDateTime from = QDateTime::fromSecsSinceEpoch(start);
      const QString when =
          from.toString(from.date().year() == QDate::currentDate().year() ? "MM-dd hh:mm" : "yyyy-MM-dd hh:mm") +
          " - " + QDateTime::fromSecsSinceEpoch(end).toString("hh:mm");
      for (const painted_text::Text& text : painted_text::Measure(list->viewport()))
        if (text.text == when) return true;
      return false;
    };
    QStringList names;
    for (const painted_text::Text& text : painted_text::Measure(list->viewport())) names << text.text;
    for (const char* name : {"Live", "Later", "Over"}) EXPECT_TRUE(names.contains(name)) << name << " not listed";
    EXPECT_EQ(shown_time(now - 600, now + 3600), !expired) << "the time of the live on now";
    EXPECT_EQ(shown_time(now + 86400, now + 90000), !expired) << "the time of the live to come";
    EXPECT_TRUE(shown_time(now - 90000, now - 86400)) << "the time of the live over";
  }
}

TEST_F(CourseDetails, RoomEntranceCoversNoRowOfThePage) {
  page()->resize(1100, 700);
  page()->show();
  page()->OnShowCourseDetails("1001", "701");
  Answer(0, Details("1001"));
  Answer(1, LessonList("Chapter"));
  study_test::Settle();
  const VeskQuickButton* entrance = StudyPageProbe::QuickButton(page());
  ASSERT_TRUE(entrance->isVisible());
  const QRect pill = entrance->geometry();
  QListView* lessons = StudyPageProbe::LessonListView(page());
  QAbstractItemModel* model = StudyPageProbe::LessonModel(page());
  ASSERT_GE(model->rowCount(), 3);
  for (int row = 0; row < model->rowCount(); ++row) {
    const QRect rect = lessons->visualRect(model->index(row, 0));
    const QRect on_page(lessons->viewport()->mapTo(page(), rect.topLeft()), rect.size());
    EXPECT_FALSE(pill.intersects(on_page.intersected(page()->rect()))) << "row " << row;
  }
  const QScrollArea* scroll = page()->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(pill.intersects(QRect(scroll->mapTo(page(), QPoint(0, 0)), scroll->size())));
  const QWidget* title = page()->findChild<QWidget*>("detailsTitle");
  ASSERT_NE(title, nullptr);
  const QRect title_on_page(title->mapTo(page(), QPoint(0, 0)), title->size());
  EXPECT_FALSE(pill.intersects(title_on_page));
  EXPECT_NEAR(pill.center().y(), title_on_page.center().y(), 2);
  EXPECT_TRUE(page()->rect().contains(pill));
}

// A chapter's dot is centred on its card (not on the card with the gap
// below it) and its title starts clear of the dot's ring.
TEST_F(CourseDetails, ChapterDotSitsOnItsCardClearOfTheTitle) {
  page()->show();
  OpenCourse("1001", Details("1001"));
  const QJsonObject video{{"id", "v1"}, {"name", "Video"}, {"type", "lesson"}, {"lesson_type", "1"}};
  const QJsonObject unit{{"id", "u1"}, {"name", "Unit"}, {"type", "unit"}, {"list", QJsonArray{video}}};
  const QJsonObject chapter{{"id", "c1"}, {"name", "Chapter"}, {"number", "1"}, {"type", "chapter"},
                            {"list", QJsonArray{unit}}};
  Answer(1, Ok(QJsonObject{{"latest_live_array", QJsonArray{}}, {"lessons", QJsonArray{chapter}}}));
  study_test::Settle();
  QListView* lessons = StudyPageProbe::LessonListView(page());
  const LiveLessonModel* model = StudyPageProbe::LessonModel(page());
  QRect row;
  for (int i = 0; i < model->rowCount(); ++i)
    if (qvariant_cast<LiveLesson>(model->index(i, 0).data(study_roles::kRecordRole)).type == "chapter")
      row = lessons->visualRect(model->index(i, 0));
  ASSERT_FALSE(row.isEmpty());
  const QImage shot = lessons->viewport()->grab().toImage();
  // The card is the row less its 20-pixel gap; the dot is its blue, the title
  // its dark ink.
  const QRect card(row.left(), row.top(), row.width(), row.height() - 20);
  QRect dot;
  int title_left = -1;
  for (int y = row.top(); y <= row.bottom() && y < shot.height(); ++y)
    for (int x = row.left(); x < row.left() + 200 && x < shot.width(); ++x) {
      const QColor pixel = shot.pixelColor(x, y);
      if (pixel.blue() > 200 && pixel.red() < 120) dot |= QRect(x, y, 1, 1);
      if (qGray(pixel.rgb()) < 110 && (title_left < 0 || x < title_left)) title_left = x;
    }
  ASSERT_FALSE(dot.isEmpty());
  ASSERT_GE(title_left, 0);
  EXPECT_LE(std::abs(dot.center().y() - card.center().y()), 2) << "dot " << dot.center().y() << ", card "
                                                                 << card.center().y();
  EXPECT_TRUE(card.contains(dot)) << "the dot leaves its card";
  EXPECT_GE(title_left - dot.right(), 6) << "dot ends at " << dot.right() << ", title starts at " << title_left;
}

}  // namespace
