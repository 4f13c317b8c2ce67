/*
 * Drives the study page's course list against a local HTTP server that holds requests until a test
 * answers them. A click or navigation call makes the page send a request, the test answers it by
 * its index, and the model, toasts and signals are then checked. Indexes run from 0 within a test,
 * so one extra or missing request shifts the later ones. Because answers can be given in another
 * order than the requests, races between replies can be staged. The last test looks at painted
 * text instead of records.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QTemporaryDir>

#include "painted_text.h"
#include "quarn/common_application.h"
#include "study/live_course_delegate.h"
#include "study/study_roles.h"
#include "study_page_probe.h"
#include "study_test_support.h"

namespace {

using study_test::CourseJson;
using study_test::CourseListReply;
using study_test::Courses;
using study_test::HeldHttpServer;

// Answers an action such as pin, hide or delete with success. The refusals further down carry flag
// "0", and login_status 0 there raises the login-again signal.
constexpr char kOk[] = R"({"flag":"1","login_status":1})";

class CourseList : public testing::Test {
 protected:
  // The cache folder belongs to the application object and outlives a test, so it is pointed at
  // this test's directory before the page is built.
  void SetUp() override {
    ASSERT_TRUE(cache_.isValid());
    // The cast is unchecked: the test program must have created a CommonApplication. path() has no
    // trailing slash, so one is added.
    static_cast<CommonApplication*>(qApp)->cache_folder = cache_.path() + "/";
    page_ = std::make_unique<VeskStudyWidget>(nullptr);
    page_->SetCourseServiceBase(server_.BaseUrl() + "course/");
    // The lambdas capture the fixture and have no context object, so these connections last as
    // long as the page does.
    QObject::connect(page_.get(), &VeskStudyWidget::ShowToastSignal,
                     [this](const QString& text, int) { toasts_ << text; });
    QObject::connect(page_.get(), &VeskStudyWidget::LoginAgainSignal, [this] { ++login_again_; });
    QObject::connect(page_.get(), &VeskStudyWidget::DeleteCourseSignal,
                     [this](const QString& id) { delete_asked_ << id; });
  }

  // Members are destroyed in reverse order of declaration, so without this reset toasts_ and
  // delete_asked_ would go before page_, whose signals write to them.
  void TearDown() override {
    page_.reset();
    study_test::Settle();
  }

  LiveCourseModel* Model() { return StudyPageProbe::Model(page_.get()); }
  QModelIndex Row(int row) { return Model()->index(row, 0); }
  // Calls the slot directly, bypassing mouse events and the delegate's hit areas. The row is
  // looked up in the model as it stands at the call.
  void Click(int row, int code) { page_->OnCourseListViewButtonClicked(Row(row), code); }

  // Starts the home list and answers its first request with `reply`.
  void LoadHome(const QByteArray& reply) {
    // The count so far is also the index of the request about to be sent, so a test can load the
    // list several times. A failed assertion here leaves only this helper; the calling test goes
    // on.
    const int before = server_.requests.size();
    page_->OnShowCourseHome();
    ASSERT_TRUE(server_.WaitForRequests(before + 1));
    server_.AnswerAndSettle(before, reply);
  }

  QTemporaryDir cache_;
  HeldHttpServer server_;
  std::unique_ptr<VeskStudyWidget> page_;
  QStringList toasts_;
  QStringList delete_asked_;
  int login_again_ = 0;
};

// Rebuilds the expected signature: the hex MD5 of the query text followed by the salt. The text is
// hashed as written, so the order of the parameters matters.
QString Sign(const QString& query) {
  return QString::fromLatin1(
      QCryptographicHash::hash((query + "salt-for-tests").toUtf8(), QCryptographicHash::Md5).toHex());
}

TEST_F(CourseList, TabsSendTheirPathsAndQueries) {
  struct Case {
    int nav;
    int tab;
    const char* path;
    const char* query;
    const char* selected_tab;
  };
  // Tabs 2 and 3 differ only in is_expired, 0 against 1. Tab 4 uses the same path under both
  // navigation indexes and tells them apart by addtype: 2 for index 0, 1 for index 1.
  const Case cases[] = {
      {0, 1, "app_course_v1/course_get_users_2/", "type=10&lessnum=3&php_new_vs=2&page=1&limit=20", "All Courses"},
      {0, 2, "app_course_v1/course_get_users_2/", "type=10&lessnum=3&php_new_vs=2&page=1&limit=20&is_expired=0",
       "Learning Courses"},
      {0, 3, "app_course_v1/course_get_users_2/", "type=10&lessnum=3&php_new_vs=2&page=1&limit=20&is_expired=1",
       "Overdue Courses"},
      {0, 4, "app_course_v1/course_hide_users/", "type=10&lessnum=3&php_new_vs=2&page=1&limit=20&addtype=2", "Hidden"},
      {1, 1, "app_course_v1/my_tolb_courses_2/", "type=10&lessnum=3&php_new_vs=2&page=1&limit=20", "All Courses"},
      {1, 2, "app_course_v1/my_tolb_courses_2/", "type=10&lessnum=3&php_new_vs=2&page=1&limit=20&is_expired=0",
       "Learning Courses"},
      {1, 4, "app_course_v1/course_hide_users/", "type=10&lessnum=3&php_new_vs=2&page=1&limit=20&addtype=1", "Hidden"},
  };
  for (const Case& c : cases) {
    const int i = server_.requests.size();
    page_->SetInterfaceName(c.nav);
    // Tabs count from 1 in the table and from 0 in the probe, so tab 4 clicks element 3. The
    // navigation index is set first because it decides the path.
    StudyPageProbe::Tabs(page_.get())[c.tab - 1]->click();
    ASSERT_TRUE(server_.WaitForRequests(i + 1));
    EXPECT_EQ(server_.requests[i].path, QString("/course/") + c.path) << c.nav << c.tab;
    EXPECT_EQ(server_.UnsignedQuery(i), QString(c.query)) << c.nav << c.tab;
    EXPECT_EQ(server_.requests[i].query, QString(c.query) + "&sign=" + Sign(c.query));
    // The selected tab is marked by its object name. This is checked while the reply is still
    // held, so the mark must not wait for the server.
    for (StyleButton* tab : StudyPageProbe::Tabs(page_.get()))
      EXPECT_EQ(tab->objectName(), tab->text() == c.selected_tab ? "btnCourse_sel" : "btnCourse");
    server_.AnswerAndSettle(i, CourseListReply({}));
  }
  // Navigation indexes other than 0 and 1 keep the list.
  page_->SetInterfaceName(2);
  // The last case left index 1 in force, and 2 must not replace it.
  EXPECT_EQ(page_->InterfaceName(), 1);
}

// Two quick tab clicks leave requests 0 and 1 open. The newer is answered first with courses 10
// and 11, then the older with five courses from id 1. Were the late reply applied, the list would
// hold five courses and start with "1".
TEST_F(CourseList, LateReplyOfAnOlderSequenceIsIgnored) {
  StudyPageProbe::Tabs(page_.get())[1]->click();
  StudyPageProbe::Tabs(page_.get())[2]->click();
  ASSERT_TRUE(server_.WaitForRequests(2));
  server_.AnswerAndSettle(1, CourseListReply(Courses(2, 10)));
  server_.AnswerAndSettle(0, CourseListReply(Courses(5, 1)));
  ASSERT_EQ(StudyPageProbe::Courses(page_.get()).size(), 2);
  EXPECT_EQ(StudyPageProbe::Courses(page_.get()).first()->id, "10");
  EXPECT_EQ(Model()->rowCount(), 2);  // a short page: no "Load more"
  EXPECT_FALSE(StudyPageProbe::List(page_.get()).loading);
}

TEST_F(CourseList, LoadMoreIsRefusedWhileLoadingAndAnEmptyPageStepsBack) {
  LoadHome(CourseListReply(Courses(20)));
  // Twenty courses fill a page of limit=20, so a "Load more" row follows as row 20, counted from
  // 0.
  ASSERT_EQ(Model()->rowCount(), 21);
  EXPECT_EQ(Model()->courses.last()->row_kind, "item_more");
  EXPECT_FALSE(StudyPageProbe::EmptyState(page_.get())->isVisibleTo(page_.get()));

  Click(20, LiveCourseDelegate::kLoadMore);
  ASSERT_TRUE(server_.WaitForRequests(2));
  EXPECT_EQ(server_.UnsignedQuery(1), "type=10&lessnum=3&php_new_vs=2&page=2&limit=20");
  EXPECT_EQ(Model()->rowCount(), 20);  // no "Load more" row while loading
  EXPECT_TRUE(StudyPageProbe::List(page_.get()).loading);
  EXPECT_FALSE(StudyPageProbe::Loading(page_.get())->isHidden());
  EXPECT_EQ(StudyPageProbe::CourseId(page_.get()), "");  // the "Load more" record has no id
  // The "Load more" row is gone by now, so the same code is sent on the last course row. With page
  // 2 still open it must cause no request.
  page_->OnCourseListViewButtonClicked(Model()->index(19, 0), LiveCourseDelegate::kLoadMore);
  ASSERT_TRUE(server_.WaitUntilQuiet());
  EXPECT_EQ(server_.requests.size(), 2);

  server_.AnswerAndSettle(1, CourseListReply({}));
  // The request had moved the page to 2; the empty reply takes it back to 1, the last page that
  // had courses.
  EXPECT_EQ(StudyPageProbe::List(page_.get()).page, 1);
  EXPECT_TRUE(StudyPageProbe::List(page_.get()).all_loaded);
  EXPECT_EQ(Model()->rowCount(), 20);
  EXPECT_TRUE(StudyPageProbe::Loading(page_.get())->isHidden());
  // Loading has ended here, so it is all_loaded that must refuse this click.
  Click(19, LiveCourseDelegate::kLoadMore);
  ASSERT_TRUE(server_.WaitUntilQuiet());
  EXPECT_EQ(server_.requests.size(), 2);
}

// The second argument of CourseListReply is the number of pins left. With "0" the page refuses by
// itself, with a toast and no request; with "2" it sends addtop, where buffer=0 pins and buffer=1
// unpins.
TEST_F(CourseList, PinningRespectsTheAllowance) {
  LoadHome(CourseListReply(Courses(2), "0"));
  Click(0, LiveCourseDelegate::kTopping);
  ASSERT_TRUE(server_.WaitUntilQuiet());
  EXPECT_EQ(server_.requests.size(), 1);
  EXPECT_EQ(toasts_, QStringList{"The maximum number of courses is 5"});

  LoadHome(CourseListReply(Courses(2), "2"));
  Click(1, LiveCourseDelegate::kTopping);
  ASSERT_TRUE(server_.WaitForRequests(3));
  EXPECT_EQ(server_.requests[2].path, "/course/app_course_v1/addtop/");
  EXPECT_EQ(server_.UnsignedQuery(2), "type=10&php_new_vs=2&course_id=2&buffer=0");
  server_.AnswerAndSettle(2, kOk);
  EXPECT_EQ(toasts_.last(), "Top courses successfully placed");
  ASSERT_TRUE(server_.WaitForRequests(4));  // a new sequence on the same tab
  EXPECT_EQ(server_.UnsignedQuery(3), "type=10&lessnum=3&php_new_vs=2&page=1&limit=20");
  server_.AnswerAndSettle(3, CourseListReply(Courses(2), "1"));

  Click(1, LiveCourseDelegate::kRemoveTopping);
  ASSERT_TRUE(server_.WaitForRequests(5));
  EXPECT_EQ(server_.UnsignedQuery(4), "type=10&php_new_vs=2&course_id=2&buffer=1");
  server_.AnswerAndSettle(4, kOk);
  EXPECT_EQ(toasts_.last(), "Top course cancelled successfully");
}

// The page remembers one current course id, and the second click changes it from "1" to "2" while
// the hide of course 1 is still open. The reply must therefore act on the id its request was sent
// for, not on the current one.
TEST_F(CourseList, HideAppliesToTheCourseClickedEvenAfterAnotherClick) {
  LoadHome(CourseListReply(Courses(2)));
  Click(0, LiveCourseDelegate::kHide);
  ASSERT_TRUE(server_.WaitForRequests(2));
  EXPECT_EQ(server_.UnsignedQuery(1), "type=10&php_new_vs=2&course_id=1&buffer=0");
  // "Keep learning" asks for the details of the second course meanwhile.
  Click(1, LiveCourseDelegate::kKeepLearning);
  EXPECT_EQ(StudyPageProbe::CourseId(page_.get()), "2");
  ASSERT_TRUE(server_.WaitForRequests(3));
  EXPECT_EQ(server_.requests[2].path, "/course/app_course_v1/course_get_info_3/");
  EXPECT_EQ(server_.UnsignedQuery(2), "type=10&php_new_vs=2&id=2");
  server_.AnswerAndSettle(1, kOk);
  EXPECT_FALSE(StudyPageProbe::Courses(page_.get())[0]->shown);
  EXPECT_TRUE(StudyPageProbe::Courses(page_.get())[1]->shown);
  LiveCourseDelegate delegate(nullptr);
  // A hidden course keeps its place in the model and is only laid out with no height, so row 1
  // still means course 2 below.
  EXPECT_EQ(delegate.sizeHint(QStyleOptionViewItem(), Row(0)).height(), 0);

  // Deleting asks the main window first, then sends for the confirmed id.
  Click(1, LiveCourseDelegate::kDelete);
  EXPECT_EQ(delete_asked_, QStringList{"2"});
  // Plays the main window's part after the user has confirmed.
  page_->OnDelCourseClicked("2");
  ASSERT_TRUE(server_.WaitForRequests(4));
  EXPECT_EQ(server_.requests[3].path, "/course/app_course_v1/course_del_user/");
  EXPECT_EQ(server_.UnsignedQuery(3), "type=10&php_new_vs=2&course_id=2");
  server_.AnswerAndSettle(3, kOk);
  EXPECT_FALSE(StudyPageProbe::Courses(page_.get())[1]->shown);
}

TEST_F(CourseList, RepliesThatDoNotSucceed) {
  // A body that is no JSON is a failed request, never "login again".
  LoadHome("<html>Bad Gateway</html>");
  EXPECT_EQ(login_again_, 0);
  EXPECT_EQ(toasts_, QStringList{"network error,please retry"});

  // A refused list reply is applied as a list reply, silently.
  LoadHome(R"({"flag":"0","login_status":1,"infos":"busy"})");
  // Still the one toast from the failed request before.
  EXPECT_EQ(toasts_.size(), 1);
  EXPECT_TRUE(StudyPageProbe::EmptyState(page_.get())->isVisibleTo(page_.get()));
  EXPECT_FALSE(StudyPageProbe::ListView(page_.get())->isVisibleTo(page_.get()));

  LoadHome(R"({"flag":"0","login_status":0})");
  EXPECT_EQ(login_again_, 1);

  // Other requests show the refusal text.
  LoadHome(CourseListReply(Courses(1)));
  Click(0, LiveCourseDelegate::kHide);
  // The four loads above took requests 0 to 3, so hiding is request 4.
  ASSERT_TRUE(server_.WaitForRequests(5));
  server_.AnswerAndSettle(4, R"({"flag":"0","login_status":1,"infos":"not allowed"})");
  EXPECT_EQ(toasts_.last(), "not allowed");
  EXPECT_TRUE(StudyPageProbe::Courses(page_.get())[0]->shown);
}

// Under navigation index 1 the courses come straight from "data", and the pins left come from
// topmun in the records. Here they read "2" and then "0", and the page ends with "0", so pinning
// is refused without a request.
TEST_F(CourseList, ExclusiveListReadsTheDataArray) {
  page_->SetInterfaceName(1);
  const QJsonObject reply{
      {"flag", "1"},
      {"data", QJsonArray{CourseJson("5", {{"topmun", "2"}}), CourseJson("5", {{"topmun", "0"}, {"title", "dup"}})}}};
  LoadHome(QJsonDocument(reply).toJson());
  ASSERT_EQ(StudyPageProbe::Courses(page_.get()).size(), 2);  // duplicate ids both listed
  EXPECT_EQ(StudyPageProbe::TopRemaining(page_.get()), "0");
  Click(0, LiveCourseDelegate::kTopping);
  EXPECT_EQ(toasts_, QStringList{"The maximum number of courses is 5"});
  // The map keeps the first record of an id: hiding collapses that one.
  Click(1, LiveCourseDelegate::kHide);
  ASSERT_TRUE(server_.WaitForRequests(2));
  server_.AnswerAndSettle(1, kOk);
  EXPECT_FALSE(StudyPageProbe::Courses(page_.get())[0]->shown);
  EXPECT_TRUE(StudyPageProbe::Courses(page_.get())[1]->shown);
}

// An expired course's card says so twice in the client's words: across its
// picture and in place of its validity, whatever term or end the record still
// carries; a course still valid says neither.
TEST_F(CourseList, ExpiredCardIsMarkedAndShowsNoValidity) {
  // The words searched for are the translated ones, so nothing below can match unless the
  // translation is loaded.
  study_test::ScopedChinese chinese;
  ASSERT_TRUE(chinese.loaded());
  const QString expired = QString::fromUtf8("已过期");
  const QString validity = QString::fromUtf8("有效期");
  struct Case {
    const char* name;
    QJsonValue is_expired;
    const char* course_validity;
    bool marked;
  };
  // Either kind of validity is paired with both states, and is_expired comes as text and as
  // number, so the mark must depend on is_expired alone.
  const Case cases[] = {
      {"expired as text, with a term", "1", "0", true},
      {"expired as number, with an end", 1, "1814280000", true},
      {"valid, with a term", "0", "0", false},
      {"valid as number, with an end", 0, "1814280000", false},
  };
  // Row rectangles and painted texts are measured below, which needs a page that is laid out and
  // shown.
  page_->resize(1100, 700);
  page_->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadHome(CourseListReply(
        QJsonArray{CourseJson("7", {{"is_expired", c.is_expired}, {"course_validity", c.course_validity}})}));
    QListView* view = StudyPageProbe::ListView(page_.get());
    study_test::Settle();
    const QRect card = view->visualRect(Row(0));
    ASSERT_FALSE(card.isEmpty());
    // The picture fills 225 by 127 pixels at the card's top left. Text beside it is counted from
    // 244 pixels on, so a text starting between the two counts as neither.
    const QRect picture(card.left(), card.top(), 225, 127);
    int on_picture = 0, beside_picture = 0, validities = 0;
    for (const painted_text::Text& text : painted_text::Measure(view->viewport())) {
      if (!card.contains(text.rect)) continue;
      if (text.text.contains(validity)) ++validities;
      if (!text.text.contains(expired)) continue;
      if (picture.contains(text.rect)) ++on_picture;
      if (text.rect.left() >= card.left() + 244) ++beside_picture;
    }
    EXPECT_EQ(on_picture, c.marked ? 1 : 0);
    EXPECT_EQ(beside_picture, c.marked ? 1 : 0);
    EXPECT_EQ(validities, c.marked ? 0 : 1);
  }
}

}  // namespace
