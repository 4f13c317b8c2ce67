/*
 * Drives the evaluations tab of a study page against a held HTTP server and checks the requests it
 * sends, the rows and filter texts it shows, the posting form, and the measuring and painting of
 * rows. A test acts on the page, lets the request reach the server, answers it by its index and
 * then reads page state through StudyPageProbe. Indexes count requests in arrival order from the
 * start of the test, so each extra or missing request shifts the later ones. The delegate tests
 * for line breaking and row height need no server reply. The last two tests show the page, since
 * they measure what is really painted.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QFontMetrics>
#include <QJsonArray>
#include <QListView>
#include <QUrlQuery>

#include "painted_row.h"
#include "painted_text.h"
#include "study/live_evaluation_delegate.h"
#include "study/study_paint.h"
#include "study_page_fixture.h"

namespace {

// Builds one evaluation as the server would send it, numbers and flags being strings. Keys in
// `overrides` replace the defaults, because inserting an existing key overwrites its value. The
// picture address carries a query on purpose: CountsFillTheFilterTexts expects the page to drop
// it.
QJsonObject Evaluation(int i, const QJsonObject& overrides = {}) {
  QJsonObject evaluation{{"user_name", QString("user%1").arg(i)},
                         {"largeavatar", QString("http://127.0.0.1:1/p%1.png?x=1").arg(i)},
                         {"star", "5"},
                         {"is_hot", "0"},
                         {"content", "Good"},
                         {"add_time", "1797000000"},
                         {"reply_content", ""},
                         {"reply_time", "0"}};
  for (auto it = overrides.begin(); it != overrides.end(); ++it) evaluation.insert(it.key(), it.value());
  return evaluation;
}

// The count matters against the page size of 5: a list of 5 is a full page and earns a "Load more"
// row, a list of 3 does not.
QJsonArray EvaluationList(int count) {
  QJsonArray list;
  for (int i = 0; i < count; ++i) list.append(Evaluation(i));
  return list;
}

// Helpers shared by the tests. They reach the page's inner widgets through StudyPageProbe and the
// sent requests through `server_`.
class EvaluationsTest : public study_test::StudyPageFixture {
 protected:
  // Opens the evaluations tab of course "123" (request `i`).
  void OpenTab() {
    StudyPageProbe::SetCourseId(page(), "123");
    page()->OnGroupCourseInfoClicked(2);
  }
  // Wraps a list in a successful reply. Passing QJsonValue::Undefined for `total` or `grade`
  // leaves that key out altogether, which differs from sending it empty. The default grades name
  // only stars 1 and 5, so the texts for the other stars are tested with a missing count.
  static QJsonObject ListReply(const QJsonArray& list, const QJsonValue& total = "3",
                               const QJsonValue& grade = QJsonObject{{"1", "0"}, {"5", "3"}}) {
    QJsonObject data{{"list", list}};
    if (!total.isUndefined()) data.insert("total", total);
    if (!grade.isUndefined()) data.insert("star_grade", grade);
    return Ok(data);
  }
  // Button ids are one ahead of the stars: id 1 is all stars and id k + 1 is k stars, so id 5
  // sends star=4.
  QString FilterText(int id) { return StudyPageProbe::StarFilterGroup(page())->button(id)->text(); }
  // Counts the "Load more" row too, so a full first page gives 6; use StudyPageProbe::Evaluations
  // for the evaluations alone.
  int Rows() { return StudyPageProbe::EvaluationModel(page())->rowCount(); }
  // Shown by the page itself (the details page around it may be hidden).
  bool Visible(QWidget* widget) { return !widget->isHidden(); }
  // `k` is the star count from 1 to 5, while the list of buttons starts at 0.
  void ClickStar(int k) { emit StudyPageProbe::Stars(page()).at(k - 1)->clicked(); }
  // Requests sent together may reach the server in any order: the index of
  // the one whose query ends with `tail`.
  int RequestEndingWith(const QString& tail) {
    // Matching the tail tells the unfiltered request from the filtered ones: "limit=5" ends the
    // query only when no star field follows it. Without a match the test is marked failed but runs
    // on with index 0, a valid index only if a request has arrived.
    for (int i = 0; i < server_.requests.size(); ++i)
      if (server_.UnsignedQuery(i).endsWith(tail)) return i;
    ADD_FAILURE() << "no request ends with " << tail.toStdString();
    return 0;
  }
};

// Gives the suite its reported name, since TEST_F takes the suite name from the fixture class.
class Evaluations : public EvaluationsTest {};

TEST_F(Evaluations, QueryFieldsOfTheList) {
  OpenTab();
  Answer(0, ListReply(EvaluationList(5)));
  EXPECT_EQ(server_.UnsignedQuery(0), "type=10&php_new_vs=2&course_id=123&page=1&limit=5");
  page()->OnStarGroupClicked(5);
  Answer(1, ListReply(EvaluationList(5)));
  EXPECT_EQ(server_.UnsignedQuery(1), "type=10&php_new_vs=2&course_id=123&page=1&limit=5&star=4");
  // Id 457 is "Load more". It raises the page to 2 and keeps the chosen star; choosing a filter
  // afterwards goes back to page 1.
  page()->OnEvaluateListViewButtonClicked(QModelIndex(), 457);
  ASSERT_TRUE(server_.WaitForRequests(3));
  EXPECT_EQ(server_.UnsignedQuery(2), "type=10&php_new_vs=2&course_id=123&page=2&limit=5&star=4");
  EXPECT_EQ(Path(2), "/course/app_appraisal_v1/appraisal_get_list/");
  // Other buttons and ids do nothing; id 1 and unknown ids mean all stars.
  page()->OnEvaluateListViewButtonClicked(QModelIndex(), 456);
  // The request for page 2 is still unanswered here, so a filter click is sent even while another
  // load is running. Had button 456 sent something, that request would have taken index 3 and the
  // query check below would fail.
  page()->OnStarGroupClicked(9);
  ASSERT_TRUE(server_.WaitForRequests(4));
  EXPECT_EQ(server_.UnsignedQuery(3), "type=10&php_new_vs=2&course_id=123&page=1&limit=5");
}

TEST_F(Evaluations, CountsFillTheFilterTexts) {
  OpenTab();
  // Until the first reply arrives the filter buttons have no text at all, not even a zero count.
  for (int id = 1; id <= 6; ++id) EXPECT_EQ(FilterText(id), "") << id;
  Answer(0, ListReply(EvaluationList(3)));
  EXPECT_EQ(FilterText(1), "all star(3)");
  EXPECT_EQ(FilterText(2), "star1(0)");
  // The grades in the reply have no entry for 2 stars, so its brackets stay empty, unlike star1,
  // whose count was sent as "0".
  EXPECT_EQ(FilterText(3), "star2()");
  EXPECT_EQ(FilterText(6), "star5(3)");
  EXPECT_TRUE(StudyPageProbe::StarFilterGroup(page())->button(1)->isChecked());
  EXPECT_EQ(Rows(), 3);  // a short page: no "Load more" row
  EXPECT_TRUE(Visible(StudyPageProbe::StarFilterBar(page())));
  EXPECT_TRUE(Visible(StudyPageProbe::EvaluationListView(page())));
  EXPECT_FALSE(Visible(StudyPageProbe::NoEvaluation(page())));
  const LiveEvaluation* first = StudyPageProbe::Evaluations(page()).first();
  EXPECT_EQ(first->largeavatar, "http://127.0.0.1:1/p0.png");
  // The cached picture is named by the MD5 of the address after its query was removed, so the same
  // picture under another query maps to the same file.
  EXPECT_TRUE(first->portrait_file.endsWith(
      QCryptographicHash::hash(first->largeavatar.toUtf8(), QCryptographicHash::Md5).toHex() + ".png"));

  // A filter without evaluations keeps the bar and its texts.
  page()->OnStarGroupClicked(2);
  // The total of 9 differs from the first reply's 3 so that an update would show: counts are taken
  // from the all-stars reply and not from a filtered one.
  Answer(1, ListReply({}, "9", QJsonObject{}));
  EXPECT_EQ(FilterText(1), "all star(3)");
  EXPECT_TRUE(Visible(StudyPageProbe::StarFilterBar(page())));
  EXPECT_FALSE(Visible(StudyPageProbe::EvaluationListView(page())));
  EXPECT_TRUE(Visible(StudyPageProbe::NoEvaluation(page())));

  // Missing counts read as empty; a course without evaluations hides the bar.
  page()->OnStarGroupClicked(1);
  Answer(2, ListReply({}, QJsonValue::Undefined, QJsonValue::Undefined));
  EXPECT_EQ(FilterText(1), "all star()");
  EXPECT_FALSE(Visible(StudyPageProbe::StarFilterBar(page())));
  EXPECT_TRUE(Visible(StudyPageProbe::NoEvaluation(page())));
  EXPECT_EQ(StudyPageProbe::EvaluationHeight(page()), 800);
}

TEST_F(Evaluations, LoadMoreOncePerRequestAndAnEmptyPageStepsBack) {
  OpenTab();
  Answer(0, ListReply(EvaluationList(5)));
  EXPECT_EQ(Rows(), 6);  // five and "Load more"
  page()->OnEvaluateListViewButtonClicked(QModelIndex(), 457);
  // The second click comes while the first request is still held and must be ignored; waiting
  // until the server is quiet proves that no late second request follows.
  page()->OnEvaluateListViewButtonClicked(QModelIndex(), 457);
  ASSERT_TRUE(server_.WaitForRequests(2));
  ASSERT_TRUE(server_.WaitUntilQuiet());
  EXPECT_EQ(server_.requests.size(), 2);
  EXPECT_EQ(Rows(), 5);  // no "Load more" while loading
  // The empty page 2 takes the page number back from 2 to 1 and marks the end of the list: the
  // five evaluations stay, the "Load more" row does not return, and a further click sends nothing.
  Answer(1, ListReply({}));
  EXPECT_EQ(StudyPageProbe::EvaluationList(page()).page, 1);
  EXPECT_EQ(Rows(), 5);
  EXPECT_EQ(StudyPageProbe::Evaluations(page()).size(), 5);
  page()->OnEvaluateListViewButtonClicked(QModelIndex(), 457);
  ASSERT_TRUE(server_.WaitUntilQuiet());
  EXPECT_EQ(server_.requests.size(), 2);
}

TEST_F(Evaluations, OnlyTheLatestSequenceIsApplied) {
  OpenTab();
  page()->OnStarGroupClicked(2);
  page()->OnStarGroupClicked(3);
  ASSERT_TRUE(server_.WaitForRequests(3));
  // The three filters were sent without waiting for replies, so each request is looked up by its
  // query instead of its position.
  const int all_stars = RequestEndingWith("limit=5");
  const int two_stars = RequestEndingWith("star=1");
  const int three_stars = RequestEndingWith("star=2");
  // The newest request is answered first and the outdated ones after it. The lists have 2, 4 and 1
  // entries, so the final size of 2 shows which reply was applied, and that a late one neither
  // replaced nor extended it.
  Answer(three_stars, ListReply(EvaluationList(2)));
  Answer(two_stars, ListReply(EvaluationList(4)));
  Answer(all_stars, ListReply(EvaluationList(1)));
  EXPECT_EQ(StudyPageProbe::Evaluations(page()).size(), 2);
  EXPECT_FALSE(StudyPageProbe::EvaluationList(page()).loading);
  // A failed load-more keeps the rows and shows no "Load more" row.
  page()->OnStarGroupClicked(1);
  Answer(3, ListReply(EvaluationList(5)));
  page()->OnEvaluateListViewButtonClicked(QModelIndex(), 457);
  ASSERT_TRUE(server_.WaitForRequests(5));
  server_.AnswerAndSettle(4, study_test::HeldHttpServer::Reply{500, "text/plain", "down"});
  EXPECT_EQ(Rows(), 5);
  ASSERT_FALSE(toasts_.isEmpty());
  EXPECT_TRUE(toasts_.last().startsWith("network error,please retry"));
}

TEST_F(Evaluations, PostingAnEvaluation) {
  // Sets the course without opening the tab, so no list request is sent and the first post is
  // request 0.
  StudyPageProbe::SetCourseId(page(), "123");
  page()->OnAddAppraisalClicked();
  EXPECT_EQ(toasts_, QStringList{"Please click on the little star"});
  ASSERT_TRUE(server_.WaitUntilQuiet());
  EXPECT_TRUE(server_.requests.isEmpty());

  ClickStar(3);
  EXPECT_EQ(StudyPageProbe::SelectedStar(page()), "3");
  const QList<ImageCheckButton*>& stars = StudyPageProbe::Stars(page());
  // Choosing 3 stars checks the first three buttons, not just the clicked one.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(stars[i]->isChecked(), i < 3) << i;
  // Text of blanks only counts as no text: the evaluation is still sent, but without a content
  // field.
  StudyPageProbe::EvaluationText(page())->setPlainText("   ");
  page()->OnAddAppraisalClicked();
  ASSERT_TRUE(server_.WaitForRequests(1));
  EXPECT_EQ(Path(0), "/course/app_appraisal_v1/appraisal_add/");
  QUrlQuery form(QString::fromUtf8(server_.requests[0].body));
  EXPECT_FALSE(form.hasQueryItem("content"));
  EXPECT_EQ(form.queryItemValue("course_id"), "123");
  EXPECT_EQ(form.queryItemValue("star"), "3");
  EXPECT_EQ(form.queryItemValue("anonymous"), "0");
  EXPECT_EQ(form.queryItemValue("client_type"), "ios");
  EXPECT_EQ(form.queryItemValue("php_new_vs"), "2");
  EXPECT_EQ(form.queryItemValue("type"), "10");
  EXPECT_FALSE(form.queryItemValue("sign").isEmpty());
  Answer(0, QJsonObject{{"flag", "0"}, {"login_status", 1}, {"infos", "too often"}});
  EXPECT_EQ(toasts_.last(), "too often");
  EXPECT_EQ(StudyPageProbe::SelectedStar(page()), "3");  // the form keeps its content

  // Outer blanks are trimmed before sending. After success the text, the anonymous box and the
  // stars are all reset, while the refusal above left the form as it was.
  StudyPageProbe::EvaluationText(page())->setPlainText(" Fine course ");
  StudyPageProbe::Anonymous(page())->setChecked(true);
  page()->OnAddAppraisalClicked();
  ASSERT_TRUE(server_.WaitForRequests(2));
  QUrlQuery second(QString::fromUtf8(server_.requests[1].body));
  EXPECT_EQ(second.queryItemValue("content", QUrl::FullyDecoded), "Fine course");
  EXPECT_EQ(second.queryItemValue("anonymous"), "1");
  Answer(1, Ok(QJsonValue()));
  EXPECT_EQ(toasts_.last(), "ok");
  EXPECT_TRUE(StudyPageProbe::EvaluationText(page())->toPlainText().isEmpty());
  EXPECT_FALSE(StudyPageProbe::Anonymous(page())->isChecked());
  EXPECT_TRUE(StudyPageProbe::SelectedStar(page()).isEmpty());
  for (ImageCheckButton* star : stars) EXPECT_FALSE(star->isChecked());

  ClickStar(2);
  page()->OnAddAppraisalClicked();
  // A login_status of 0 asks for a new login, whereas the refusal above had login_status 1 and
  // only showed its message.
  Answer(2, QJsonObject{{"flag", "0"}, {"login_status", 0}});
  EXPECT_EQ(login_again_, 1);
}

TEST_F(Evaluations, TextIsCutAt200) {
  QTextEdit* text = StudyPageProbe::EvaluationText(page());
  // Trimming comes before cutting: 2 blanks, 205 letters and 2 blanks become 205 letters, then
  // 200. Cutting first would keep only 198 letters. The cursor is expected at the end of the text
  // that remains.
  text->setPlainText("  " + QString(205, 'x') + "  ");
  EXPECT_EQ(text->toPlainText(), QString(200, 'x'));
  EXPECT_EQ(text->textCursor().position(), 200);
  EXPECT_EQ(StudyPageProbe::EvaluationCounter(page())->text(), "200/200");
  text->setPlainText("  abc ");
  EXPECT_EQ(StudyPageProbe::EvaluationCounter(page())->text(), "3/200");
}

TEST_F(Evaluations, LineBreaking) {
  const QFontMetrics metrics(study_paint::Font(14));
  const int width = metrics.horizontalAdvance(QString(10, 'm'));
  // `lines` is the exact count expected; -1 means that only a lower bound is checked. At a width
  // of ten letters, 35 of them need at least 4 lines. Empty text still takes one line, and a lone
  // line break makes two.
  struct Case {
    QString text;
    int lines;
  };
  const Case cases[] = {{"", 1}, {"short", 1}, {"a\n\nb", 3}, {"\n", 2}, {QString(35, 'm'), -1}};
  for (const Case& c : cases) {
    const QStringList lines = LiveEvaluationDelegate::BreakLines(c.text, metrics, width);
    if (c.lines > 0) {
      EXPECT_EQ(lines.size(), c.lines) << c.text.toStdString();
    } else {
      EXPECT_GT(lines.size(), 3);
    }
    // Texts with line breaks are left out here because the breaks are dropped from the result, so
    // joining the lines would not give the text back.
    if (!c.text.contains('\n')) {
      EXPECT_EQ(lines.join(""), c.text) << "every character is shown once";
    }
    for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), width);
  }
  EXPECT_EQ(LiveEvaluationDelegate::BreakLines("a\n\nb", metrics, width), (QStringList{"a", "", "b"}));
  // A width below one character still moves on, one character per line.
  EXPECT_EQ(LiveEvaluationDelegate::BreakLines("abc", metrics, 1), (QStringList{"a", "b", "c"}));
  // At most 1000 lines per part.
  EXPECT_EQ(LiveEvaluationDelegate::BreakLines(QString(1500, 'm'), metrics, 1).size(), 1000);
}

TEST_F(Evaluations, MeasuredRowHeights) {
  // Heights are stated in line heights so that they hold for whatever font is installed. If LH
  // were 20, the plain row would be 95, the replied one 95 + 40 + 72 = 207, and the three-line one
  // 135. The plain row has no content but still takes one line, and the blank middle line of
  // "three" counts as well.
  const int LH = study_paint::LineHeight(study_paint::Font(14));
  LiveEvaluation plain;
  EXPECT_EQ(LiveEvaluationDelegate::MeasureRow(plain, 800), 75 + LH);
  LiveEvaluation replied = plain;
  replied.reply_content = "Thanks";
  EXPECT_EQ(LiveEvaluationDelegate::MeasureRow(replied, 800), 75 + LH + 2 * LH + 72);
  LiveEvaluation three;
  three.content = "one\n\nthree";
  EXPECT_EQ(LiveEvaluationDelegate::MeasureRow(three, 800), 75 + 3 * LH);
}

// Each evaluation row is laid out at the height it paints, at the client's
// fonts: long comments and long replies of the teacher never reach into the
// next row, and a narrower page, which wraps them into more lines (and gives
// a review's date a line of its own where its header has no room for it),
// lays the rows out again.
TEST_F(Evaluations, RowsPaintWithinTheirOwnHeightAtAnyWidth) {
  page()->show();
  // Loading the course is request 0; once its details are answered the page asks for the
  // evaluations by itself, which is request 1.
  StudyPageProbe::GetCourseInfo(page(), "3");
  Answer(0, Details("3", {{"source_id", "2"}}));
  const QString comment = QString::fromUtf8("老师讲得非常清楚，每个知识点都配了例题，直播回放也很方便。");
  const QString reply = QString::fromUtf8("感谢你的认可！坚持每天做题，考前我们还有两轮串讲，加油。");
  QJsonArray list;
  for (int i = 0; i < 5; ++i) {
    // Rows 0, 2 and 4 have replies of 1, 3 and 5 copies, and rows 1 and 3 are hot. Comments grow
    // from 1 to 9 copies, each with one more after a line break, so the rows differ widely in
    // height.
    const bool replied = i % 2 == 0;
    list.append(Evaluation(i, {{"is_hot", i % 2 == 1 ? "1" : "0"},
                               {"content", comment.repeated(2 * i + 1) + "\n" + comment},
                               {"reply_content", replied ? reply.repeated(i + 1) + "\n" + reply : QString()},
                               {"reply_time", replied ? "1797086400" : "0"}}));
  }
  Answer(1, ListReply(list));
  QListView* view = StudyPageProbe::EvaluationListView(page());
  const QAbstractItemModel* model = StudyPageProbe::EvaluationModel(page());
  ASSERT_EQ(model->rowCount(), 6);  // five and "Load more"
  // The same view is narrowed step by step, so heights kept from a wider layout would be too small
  // for the extra lines and show up as painting outside the row.
  for (int width : {1100, 700, 480}) {
    SCOPED_TRACE(width);
    page()->resize(width, 700);
    // Painting at the new width measures the rows, and settling then lets the new layout take
    // effect before positions are read.
    view->viewport()->grab();
    study_test::Settle();
    ASSERT_TRUE(view->isVisible());
    for (int row = 0; row < model->rowCount(); ++row) {
      const QRect laid = view->visualRect(model->index(row, 0));
      const QRect painted = painted_row::PaintedExtent(view, model->index(row, 0));
      ASSERT_FALSE(painted.isEmpty()) << "row " << row;
      EXPECT_TRUE(laid.contains(painted)) << "row " << row << " laid out over " << laid.top() << " to "
                                          << laid.bottom() << ", paints " << painted.top() << " to "
                                          << painted.bottom();
    }
  }
}

// The badge of a hot evaluation spells its word whole, in the client's
// words, once for the one hot evaluation of the list.
TEST_F(Evaluations, HotBadgeShowsItsWholeWordInChinese) {
  study_test::ScopedChinese chinese;
  ASSERT_TRUE(chinese.loaded());
  page()->show();
  StudyPageProbe::GetCourseInfo(page(), "3");
  Answer(0, Details("3", {{"source_id", "2"}}));
  // The second evaluation is not hot, so a badge drawn on every row would give two matches instead
  // of one.
  Answer(1, ListReply(QJsonArray{Evaluation(0, {{"is_hot", "1"}}), Evaluation(1)}));
  QListView* view = StudyPageProbe::EvaluationListView(page());
  ASSERT_TRUE(view->isVisible());
  view->viewport()->grab();  // the first painting measures the rows
  study_test::Settle();
  const QString hot = QString::fromUtf8("热门");
  QList<QRect> badges;
  for (const painted_text::Text& text : painted_text::Measure(view->viewport())) {
    // The English word must not appear in any painted text, which would mean the badge was left
    // untranslated.
    EXPECT_FALSE(text.text.contains("Hot", Qt::CaseInsensitive)) << text.text.toStdString();
    if (text.text.contains(hot)) badges << text.rect;
  }
  ASSERT_EQ(badges.size(), 1);
  EXPECT_TRUE(view->visualRect(StudyPageProbe::EvaluationModel(page())->index(0, 0)).contains(badges[0]));
  // The painted text must be as wide as the whole word in the size 12 font, less one pixel of
  // tolerance, so a shortened or clipped word fails.
  EXPECT_GE(badges[0].width(), study_paint::TextWidth(study_paint::Font(12), hot) - 1);
}

}  // namespace
