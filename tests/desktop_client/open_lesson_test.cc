/*
 * Checks how the study page opens a lesson: it asks the server for the lesson's information and
 * then opens a web address, signals a live room, or reports why it cannot. Open() sends the
 * request through the probe, answers it by its index and waits for a reaction. The fixture
 * collects toasts, opened addresses, room entries and overlay changes in shared members, which the
 * table tests clear or compare with an earlier count between cases. The later tests start the same
 * request from the page's own buttons and check which lesson and course it names.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QMouseEvent>

#include "shell/client_constants.h"
#include "study/live_course_delegate.h"
#include "study/study_constants.h"
#include "study_page_fixture.h"

namespace {

// Adds lesson requests to the study page fixture, whose server holds each request until the test
// answers it.
class OpenLesson : public study_test::StudyPageFixture {
 protected:
  // Asks for lesson `lesson` of `kind` for course `course_id` and answers
  // with `reply`; the page meanwhile has opened course "99".
  void Open(int kind, const QString& course_id, const LiveLesson& lesson, const QJsonObject& reply) {
    // The number of requests so far is the index the next one will get, so it is read before
    // asking.
    const int i = server_.requests.size();
    StudyPageProbe::GetLessonInfo(page(), kind, course_id, lesson);
    // Changes the open course while the request is still waiting. If the reply were handled with
    // the page's current course, "99" would turn up in the expected addresses.
    StudyPageProbe::SetCourseId(page(), "99");
    // Counted before the answer, because the reaction may already happen within Answer().
    const int reactions = Reactions();
    Answer(i, reply);
    // Every reply ends in the overlay hidden or a room entered.
    EXPECT_TRUE(study_test::SpinUntil([&] { return Reactions() != reactions; })) << "no reaction to the reply";
  }
  // A single sum covers both outcomes: a room entry does not hide the overlay, and the other
  // replies hide it without entering a room.
  int Reactions() const { return hide_loading_ + lives_.size(); }
  // The ids left out stay empty, which for answer_id means the same as "0": not answered yet.
  static LiveLesson Record(const QString& id, const QString& media_id = "", const QString& answer_id = "") {
    LiveLesson lesson;
    lesson.id = id;
    lesson.media_id = media_id;
    lesson.answer_id = answer_id;
    return lesson;
  }
};

TEST_F(OpenLesson, WebPagesByKind) {
  struct Case {
    int kind;
    LiveLesson lesson;
    QString url;
  };
  // The kind selects the site and the path. For 363 and 368 the answer id then decides: "0" leads
  // to the paper itself and "12" to the report on that answer. The two reports name the paper and
  // the answer in opposite order.
  const Case cases[] = {
      {357, Record("88"), kProductSiteBaseUrl + "video-88/?cid=7&ctype=1"},
      {362, Record("88"), kProductSiteBaseUrl + "video-88/?cid=7&ctype=2"},
      {363, Record("88", "5", "0"), kExamPaperBaseUrl + "ShowExamPaper/paperid/5/lesson/88/course/7"},
      {363, Record("88", "5", ""), kExamPaperBaseUrl + "ShowExamPaper/paperid/5/lesson/88/course/7"},
      {363, Record("88", "5", "12"), kExamPaperBaseUrl + "showreport/answerid/12/paperid/5"},
      {368, Record("88", "5", "0"), kSpecialTestBaseUrl + "ShowSpecialPape/id/5/lesson/88/course/7"},
      {368, Record("88", "5", "12"), kSpecialTestBaseUrl + "showreport/paperid/5/answerid/12"},
  };
  for (const Case& c : cases) {
    catcher_.urls.clear();
    const int hidden = hide_loading_;
    // The pages use the course of the request, not the one opened since.
    Open(c.kind, "7", c.lesson, Ok(QJsonObject{{"uri", "http://elsewhere/x"}}));
    // The uri in the reply is ignored for these kinds; the address is built from the lesson and
    // the course of the request.
    EXPECT_EQ(catcher_.urls, QStringList{c.url}) << c.kind;
    EXPECT_EQ(hide_loading_, hidden + 1);
  }
  EXPECT_EQ(server_.requests.first().path, "/course/app_lesson_v1/lesson_get_info/");
  // The first case asked for lesson 88 of course 7, and both ids appear in the query. The course
  // is already the one passed in and not one read from the page.
  EXPECT_EQ(server_.UnsignedQuery(0), "type=10&php_new_vs=2&client_type=ios&lesson_id=88&course_id=7&in_pack=0");
  EXPECT_EQ(loading_.first(), "geting lesson info");
  EXPECT_TRUE(toasts_.isEmpty());
}

TEST_F(OpenLesson, DataOpensOnlyWebAddresses) {
  struct Case {
    const char* uri;
    bool opened;
  };
  // Other schemes and an empty address are all refused with the same toast, since the address
  // comes from the server and would be handed to the system to open.
  const Case cases[] = {{"http://files.example/a.pdf", true},
                        {"https://files.example/a.pdf", true},
                        {"file:///etc/passwd", false},
                        {"ftp://files.example/a.pdf", false},
                        {"", false},
                        {"javascript:alert(1)", false}};
  for (const Case& c : cases) {
    catcher_.urls.clear();
    toasts_.clear();
    // For this kind the address is taken from the reply and not built from ids.
    Open(369, "7", Record("88"), Ok(QJsonObject{{"uri", c.uri}}));
    EXPECT_EQ(catcher_.urls, c.opened ? QStringList{c.uri} : QStringList{}) << c.uri;
    EXPECT_EQ(toasts_, c.opened ? QStringList{} : QStringList{"The wx_url address is empty"}) << c.uri;
  }
}

TEST_F(OpenLesson, LiveLessonsSignalTheRoom) {
  struct Case {
    int kind;
    QJsonValue data;
    bool entered;
    bool interact;
  };
  // A room needs both cid and map, neither missing nor empty. interact counts only as the string
  // "1": the string "true" and the number 1 both give false. An empty array in place of the object
  // is treated like missing fields.
  const Case cases[] = {
      {358, QJsonObject{{"cid", "c1"}, {"map", "m1"}, {"interact", "1"}}, true, true},
      {359, QJsonObject{{"cid", "c1"}, {"map", "m1"}, {"interact", "true"}}, true, false},
      {358, QJsonObject{{"cid", "c1"}, {"map", "m1"}, {"interact", 1}}, true, false},
      {358, QJsonObject{{"cid", "c1"}, {"map", "m1"}}, true, false},
      {358, QJsonObject{{"map", "m1"}, {"interact", "1"}}, false, false},
      {358, QJsonObject{{"cid", "c1"}, {"map", ""}}, false, false},
      {358, QJsonObject{}, false, false},
      {358, QJsonArray{}, false, false},
  };
  for (const Case& c : cases) {
    lives_.clear();
    toasts_.clear();
    const int hidden = hide_loading_;
    Open(c.kind, "7", Record("88"), Ok(c.data));
    if (c.entered) {
      // Must stop the test on failure, as the lines below index the list.
      ASSERT_EQ(lives_.size(), 1);
      EXPECT_EQ(lives_[0].room_id, "c1");
      EXPECT_EQ(lives_[0].map, "m1");
      EXPECT_EQ(lives_[0].lesson_id, "88");
      EXPECT_EQ(lives_[0].interact, c.interact);
      // The room entry takes the loading overlay over.
      EXPECT_EQ(hide_loading_, hidden);
      EXPECT_TRUE(toasts_.isEmpty());
    } else {
      EXPECT_TRUE(lives_.isEmpty());
      EXPECT_EQ(toasts_, QStringList{"map is empty"});
      // Without a room nobody takes over the overlay, so the page has to hide it itself.
      EXPECT_EQ(hide_loading_, hidden + 1);
    }
  }
}

TEST_F(OpenLesson, FailedAndRefusedReplies) {
  // login_status 0 asks for a new login and shows no toast. That is why the text of the next reply
  // is the first entry in toasts_.
  Open(357, "7", Record("88"), QJsonObject{{"flag", "0"}, {"login_status", 0}, {"infos", "expired"}});
  EXPECT_EQ(login_again_, 1);
  Open(357, "7", Record("88"), QJsonObject{{"flag", "0"}, {"login_status", 1}, {"infos", "no such lesson"}});
  // value(0) returns an empty string when the list is empty, so a missing toast fails the
  // comparison instead of stopping the program.
  EXPECT_EQ(toasts_.value(0), "no such lesson");
  const int i = server_.requests.size();
  // Sent without Open(), because that helper answers with JSON and this reply is a plain text
  // error with status 500.
  StudyPageProbe::GetLessonInfo(page(), 357, "7", Record("88"));
  ASSERT_TRUE(server_.WaitForRequests(i + 1));
  server_.AnswerAndSettle(i, study_test::HeldHttpServer::Reply{500, "text/plain", "down"});
  ASSERT_EQ(toasts_.size(), 2);
  EXPECT_TRUE(toasts_[1].startsWith("network error,please retry")) << toasts_[1].toStdString();
  // One for each of the three replies, so no kind of failure leaves the overlay standing.
  EXPECT_EQ(hide_loading_, 3);
  EXPECT_TRUE(catcher_.urls.isEmpty());
  EXPECT_EQ(login_again_, 1);
}

TEST_F(OpenLesson, RoomEntranceButtonAsksForItsLiveLesson) {
  page()->show();
  VeskQuickButton* button = StudyPageProbe::QuickButton(page());
  page()->OnShowCourseDetails("1001", "701");
  // The request for the course details is left unanswered. The entrance button is already visible,
  // so it does not depend on that reply.
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_TRUE(button->isVisible());
  const QPoint inside(20, 10);
  QMouseEvent press(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // In a release event the button is named as the cause but is no longer among those held down,
  // hence Qt::NoButton.
  QMouseEvent release(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(button, &press);
  QCoreApplication::sendEvent(button, &release);
  // Hidden at once, before the lesson request has been answered.
  EXPECT_FALSE(button->isVisible());
  ASSERT_TRUE(server_.WaitForRequests(2));
  EXPECT_EQ(Path(1), "/course/app_lesson_v1/lesson_get_info/");
  // Lesson and course are the two ids given to OnShowCourseDetails above.
  EXPECT_EQ(server_.UnsignedQuery(1), "type=10&php_new_vs=2&client_type=ios&lesson_id=701&course_id=1001&in_pack=0");
  Answer(1, Ok(QJsonObject{{"cid", "room"}, {"map", "m"}, {"interact", "0"}}));
  ASSERT_EQ(lives_.size(), 1);
  EXPECT_EQ(lives_[0].lesson_id, "701");
}

TEST_F(OpenLesson, CourseCardLiveButtonsAskForTheirLives) {
  page()->OnShowCourseHome();
  ASSERT_TRUE(server_.WaitForRequests(1));
  // Two lives on one card; their order decides which button belongs to which, so the second button
  // must ask for 9001.
  const QJsonArray lives{study_test::LiveJson("9000", "3"), study_test::LiveJson("9001", "2")};
  server_.AnswerAndSettle(0, study_test::CourseListReply(
                                 QJsonArray{study_test::CourseJson("1001", QJsonObject{{"latest_live", lives}})}));
  const QModelIndex card = StudyPageProbe::Model(page())->index(0, 0);
  page()->OnCourseListViewButtonClicked(card, LiveCourseDelegate::kEnterLive2);
  ASSERT_TRUE(server_.WaitForRequests(2));
  EXPECT_EQ(server_.UnsignedQuery(1), "type=10&php_new_vs=2&client_type=ios&lesson_id=9001&course_id=1001&in_pack=0");
  Answer(1, Ok(QJsonObject{{"cid", "room"}, {"map", "m"}}));
  ASSERT_EQ(lives_.size(), 1);
  EXPECT_EQ(lives_[0].lesson_id, "9001");
  // A third live the card does not have: nothing is asked.
  page()->OnCourseListViewButtonClicked(card, LiveCourseDelegate::kEnterLive3);
  // Gives an unwanted request time to arrive before the count is checked; it must stay at two, the
  // course list and the one live.
  ASSERT_TRUE(server_.WaitUntilQuiet());
  EXPECT_EQ(server_.requests.size(), 2);
}

TEST_F(OpenLesson, LessonRowButtonOpensTheRowsLesson) {
  // Set through the probe and not by opening a course, so the lesson request is the first one the
  // server sees and has index 0.
  StudyPageProbe::SetCourseId(page(), "7");
  LiveLesson video = Record("55");
  // Together with the lesson type this must lead to the same form of address as kind 357 in the
  // table of web pages.
  video.type = "lesson";
  video.lesson_type = "1";
  LiveLessonModel* model = StudyPageProbe::LessonModel(page());
  model->UpdateData({&video});
  page()->OnLessonListViewButtonClicked(model->index(0, 0), 472);
  Answer(0, Ok(QJsonObject{}));
  EXPECT_EQ(catcher_.urls, QStringList{kProductSiteBaseUrl + "video-55/?cid=7&ctype=1"});
  // The model was given the address of a local record and outlives it, so it is emptied before the
  // record goes out of scope.
  model->UpdateData({});
}

}  // namespace
