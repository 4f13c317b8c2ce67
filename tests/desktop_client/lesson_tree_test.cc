/*
 * Checks how a course reply becomes the rows a student sees: lessons are judged into numbered
 * kinds, unlisted ones are dropped, and the rest are filtered, folded, painted and clicked. The
 * fixture ties a LessonTree to a real LiveLessonDelegate, so Load leaves its counts in the
 * delegate's type_items, which painting turns into chips. Kinds are judged on one clock, now_,
 * which a test may move. Row positions belong to the last list FilterLesson built, so the folding
 * test builds a list before it toggles anything.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QJsonArray>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>

#include "study/lesson_tree.h"
#include "study/live_lesson_delegate.h"
#include "study/live_lesson_list_view.h"
#include "study/live_lesson_model.h"
#include "study/study_roles.h"
#include "study_test_support.h"

namespace {

// A fixed moment in seconds since the epoch, so the boundary cases give the same kinds whatever
// the machine's clock says.
constexpr qint64 kNow = 1800000000;

QJsonObject Lesson(const QString& id, const QString& lesson_type, const QJsonObject& overrides = {}) {
  QJsonObject lesson{{"id", id}, {"name", "Lesson " + id}, {"type", "lesson"}, {"number", "1"},
                     {"lesson_type", lesson_type}};
  // insert replaces a key that is already there, so an override wins over the defaults above.
  for (auto it = overrides.begin(); it != overrides.end(); ++it) lesson.insert(it.key(), it.value());
  return lesson;
}

// A live lesson from `start` to `end` seconds after kNow.
QJsonObject Live(const QString& id, qint64 start, qint64 end, const QString& replay = "0") {
  // Times travel as decimal strings. Live("l1", -10, 600) started ten seconds ago and has ten
  // minutes left, so it is running while the fixture's clock stands at kNow.
  return Lesson(id, "2", {{"live_start_time", QString::number(kNow + start)},
                          {"live_end_time", QString::number(kNow + end)},
                          {"replay", replay}});
}

// Chapters and units have the same shape and differ only in `type`; both keep their children under
// "list", so nested calls give a whole tree.
QJsonObject Node(const QString& id, const QString& type, const QJsonArray& children) {
  return QJsonObject{{"id", id}, {"name", type + " " + id}, {"type", type}, {"number", "1"}, {"lesson_type", "0"},
                     {"list", children}};
}

}  // namespace

// The suite shares its name with the class it covers, so it lives in a
// namespace of its own and names the class as ::LessonTree.
namespace lesson_tree_suite {

class LessonTree : public testing::Test {
 protected:
  // The lambda reads now_ whenever the delegate asks for the time, so a test that assigns now_
  // moves the clock for every later judgement.
  LessonTree() : delegate_(nullptr), tree_(&delegate_) { delegate_.now = [this] { return now_; }; }

  // Names each row for comparison. The "filter" and "latest" rows are headers rather than records
  // of the reply, so they go by their type.
  QStringList Ids(const QList<LiveLesson*>& rows) {
    QStringList ids;
    for (const LiveLesson* row : rows) ids << (row->type == "filter" || row->type == "latest" ? row->type : row->id);
    return ids;
  }
  // A kind that no lesson has fallen into may have no item at all; that reads as 0 here instead of
  // a null dereference.
  int Count(int kind) {
    const LessonTypeItem* item = delegate_.type_items.value(kind);
    return item ? item->count : 0;
  }

  qint64 now_ = kNow;
  // Must stay declared before tree_, which is built with its address; members are destroyed in
  // reverse order, so the delegate also outlives the tree.
  LiveLessonDelegate delegate_;
  ::LessonTree tree_;
};

TEST_F(LessonTree, KindAtTheClockBoundaries) {
  struct Case {
    const char* lesson_type;
    qint64 start;  // seconds from now
    qint64 end;
    const char* replay;
    int kind;
  };
  // For type "2" the clock decides, with strict limits: a start 3599 seconds away is 359 and one
  // 3600 away is 360, and a lesson whose start or end is exactly now is not running. Running (358)
  // beats a replay, as in the row starting at -1. Otherwise a replay other than "0" gives 362,
  // even before the start. The remaining rows follow the type's number: "3" gives 363, an empty
  // type counts as "0" and gives 356, and "x" shares 370 with "10".
  const Case cases[] = {
      {"2", 3599, 7200, "0", 359},  {"2", 3600, 7200, "0", 360},    {"2", 0, 600, "0", 361},
      {"2", 0, 600, "1", 362},      {"2", -1, 600, "1", 358},       {"2", -600, 0, "0", 361},
      {"2", -600, 0, "2", 362},     {"2", 1, 600, "5", 362},        {"1", 0, 0, "0", 357},
      {"3", 0, 0, "0", 363},        {"8", 0, 0, "0", 368},          {"9", 0, 0, "0", 369},
      {"4", 0, 0, "0", 364},        {"7", 0, 0, "0", 367},          {"0", 0, 0, "0", 356},
      {"", 0, 0, "0", 356},         {"10", 0, 0, "0", 370},         {"x", 0, 0, "0", 370},
  };
  for (const Case& c : cases) {
    LiveLesson lesson;
    lesson.lesson_type = c.lesson_type;
    lesson.live_start_time = QString::number(kNow + c.start);
    lesson.live_end_time = QString::number(kNow + c.end);
    lesson.replay = c.replay;
    EXPECT_EQ(delegate_.judgeLessonType(lesson), c.kind)
        << "type " << c.lesson_type << " start " << c.start << " end " << c.end << " replay " << c.replay;
  }
  // The same record changes kind as the clock moves on.
  LiveLesson soon;
  soon.lesson_type = "2";
  soon.live_start_time = QString::number(kNow + 100);
  soon.live_end_time = QString::number(kNow + 200);
  EXPECT_EQ(delegate_.judgeLessonType(soon), 359);
  // At kNow the start was 100 seconds off, inside the hour, hence 359. Here 150 lies between start
  // 100 and end 200, hence 358. At 200 the end is reached and, with no replay, the lesson turns
  // 361.
  now_ = kNow + 150;
  EXPECT_EQ(delegate_.judgeLessonType(soon), 358);
  now_ = kNow + 200;
  EXPECT_EQ(delegate_.judgeLessonType(soon), 361);
}

TEST_F(LessonTree, KeepsWhatCanBeOpenedAndCountsIt) {
  // Types 4, 5, 6, 7 and 10 are not listed. Removal works upwards: u3 holds nothing else and goes,
  // while c1 stays for its other units; c2 loses its only unit and goes too.
  const QJsonArray lessons{
      Node("c1", "chapter",
           {Node("u1", "unit", {Lesson("v1", "1"), Live("l1", -10, 600), Live("l2", 10, 600), Live("l3", -900, -10)}),
            Node("u2", "unit", {Lesson("p1", "3"), Lesson("s1", "8"), Lesson("d1", "9"), Live("r1", -900, -10, "1")}),
            Node("u3", "unit", {Lesson("o1", "4"), Lesson("k1", "5"), Lesson("f1", "6"), Lesson("a1", "7"),
                                Lesson("x1", "10")})}),
      Node("c2", "chapter", {Node("u4", "unit", {Lesson("a2", "7")})}),
      // An id met before in the reply: the later record is skipped.
      Node("c3", "chapter", {Node("u5", "unit", {Lesson("v1", "3"), Lesson("v2", "1")})}),
  };
  // l1 comes twice, in its unit and among the latest lives. It gets a row in both places but is
  // counted once.
  tree_.Load(QJsonObject{{"lessons", lessons}, {"latest_live_array", QJsonArray{Live("l1", -10, 600)}}});

  QStringList chapters;
  for (const LiveLesson* chapter : tree_.Chapters()) chapters << chapter->id;
  EXPECT_EQ(chapters, (QStringList{"c1", "c3"}));
  EXPECT_EQ(tree_.Chapters().first()->child_ids, (QStringList{"u1", "u2"}));
  for (const char* dropped : {"u3", "o1", "k1", "f1", "a1", "x1", "c2", "u4", "a2"})
    EXPECT_FALSE(tree_.LessonsById().contains(dropped)) << dropped;
  EXPECT_EQ(tree_.LessonsById().value("v1")->lesson_type, "1");
  // The skipped duplicate of v1 leaves no trace in its second parent either, so the unit's
  // children name only records that were really added under it.
  EXPECT_EQ(tree_.LessonsById().value("u5")->child_ids, QStringList{"v2"});
  EXPECT_EQ(tree_.LatestLessons().size(), 1);
  EXPECT_EQ(tree_.LatestLessons().first()->latest_mark, "1");

  // The total over all kept lessons: v1, l1, l2, l3, p1, s1, d1, r1 and v2. Headers, chapters,
  // units and the latest block add nothing.
  EXPECT_EQ(Count(356), 9);
  EXPECT_EQ(Count(357), 2);
  EXPECT_EQ(Count(358), 3);  // running, soon and ended lives
  EXPECT_EQ(Count(362), 1);
  EXPECT_EQ(Count(363), 2);  // exam paper and special test
  EXPECT_EQ(Count(369), 1);
  EXPECT_EQ(Count(364), 0);

  // Row order matters as much as content: the latest block first, then the filter row, then each
  // chapter followed by its units, each unit followed by its lessons, in the order of the reply.
  EXPECT_EQ(Ids(tree_.FilterLesson(356)), (QStringList{"latest", "l1", "filter", "c1", "u1", "v1", "l1", "l2", "l3",
                                                        "u2", "p1", "s1", "d1", "r1", "c3", "u5", "v2"}));
  tree_.DropRetired();
  // A new reply starts from new records; nothing of the old one is listed.
  tree_.Load(QJsonObject{});
  EXPECT_TRUE(tree_.FilterLesson(356).isEmpty());
  EXPECT_TRUE(delegate_.type_items.isEmpty());
}

TEST_F(LessonTree, FiltersListUnitsWithAMatchingLesson) {
  const QJsonArray lessons{Node(
      "c1", "chapter",
      {Node("u1", "unit", {Live("l1", -10, 600)}), Node("u2", "unit", {Lesson("v1", "1"), Lesson("v2", "1")}),
       Node("u3", "unit", {Lesson("p1", "3"), Lesson("s1", "8"), Live("e1", -900, -10)})})};
  tree_.Load(QJsonObject{{"lessons", lessons}});
  struct Case {
    int filter;
    QStringList rows;
  };
  // A filter takes in related kinds: 358 also lists e1, an ended live (361), and 363 lists s1
  // (368) beside p1. Units without a match vanish, and so does a chapter left without units, but
  // the filter row stays even when nothing matches, as for 369, so another filter can still be
  // picked.
  const Case cases[] = {
      {358, {"filter", "c1", "u1", "l1", "u3", "e1"}},
      {363, {"filter", "c1", "u3", "p1", "s1"}},
      {357, {"filter", "c1", "u2", "v1", "v2"}},
      {369, {"filter"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ids(tree_.FilterLesson(c.filter)), c.rows) << c.filter;
  // Every row knows its index in the last list built.
  const QList<LiveLesson*> rows = tree_.FilterLesson(356);
  for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]->row_index, i);
}

TEST_F(LessonTree, CollapseAndExpandChaptersAndUnits) {
  const QJsonArray lessons{
      Node("c1", "chapter", {Node("u1", "unit", {Lesson("a", "1"), Lesson("b", "1")}), Node("u2", "unit", {Lesson("c", "1")})})};
  tree_.Load(QJsonObject{{"lessons", lessons}});
  tree_.FilterLesson(356);  // filter c1 u1 a b u2 c
  // Reads the flags on the records themselves: toggling changes `shown` in place and needs no new
  // FilterLesson call.
  auto shown = [this] {
    QStringList ids;
    for (const char* id : {"c1", "u1", "a", "b", "u2", "c"})
      if (tree_.LessonsById().value(id)->shown) ids << id;
    return ids;
  };
  // The pair is the range of rows affected, from the toggled row to its last descendant. In the
  // list above u1 is row 2 and b is row 4; for c1 the range runs from 1 to 6.
  EXPECT_EQ(tree_.ToggleExpanded("u1"), qMakePair(2, 4));
  EXPECT_EQ(shown(), (QStringList{"c1", "u1", "u2", "c"}));
  EXPECT_EQ(tree_.ToggleExpanded("c1"), qMakePair(1, 6));
  EXPECT_EQ(shown(), QStringList{"c1"});
  // Expanding the chapter shows its units, and the lessons of expanded units only.
  EXPECT_EQ(tree_.ToggleExpanded("c1"), qMakePair(1, 6));
  // u1 was collapsed before its chapter, and that state survives the chapter's own round trip: a
  // and b stay hidden until u1 itself is toggled.
  EXPECT_EQ(shown(), (QStringList{"c1", "u1", "u2", "c"}));
  EXPECT_EQ(tree_.ToggleExpanded("u1"), qMakePair(2, 4));
  EXPECT_EQ(shown().size(), 6);
  // An id that is not in the tree gives -1 for both ends, which callers must check before using
  // them as rows.
  EXPECT_EQ(tree_.ToggleExpanded("nope"), qMakePair(-1, -1));
}

TEST_F(LessonTree, HiddenLatestBlockStaysHiddenAcrossFilters) {
  tree_.Load(QJsonObject{{"latest_live_array", QJsonArray{Live("l1", -10, 600), Live("l2", 10, 600)}},
                         {"lessons", QJsonArray{Node("c1", "chapter", {Node("u1", "unit", {Lesson("v1", "1")})})}}});
  // Seven rows: the latest header with l1 and l2, then filter, c1, u1 and v1.
  EXPECT_EQ(tree_.FilterLesson(356).size(), 7);
  EXPECT_EQ(tree_.HideLatest(), 2);
  EXPECT_EQ(Ids(tree_.FilterLesson(357)), (QStringList{"filter", "c1", "u1", "v1"}));
  EXPECT_EQ(Ids(tree_.FilterLesson(356)).first(), "filter");
  // The header's flag is what FilterLesson goes by, so setting it is enough to bring the whole
  // block back in the next list.
  tree_.LatestHeader()->shown = true;
  EXPECT_EQ(Ids(tree_.FilterLesson(356)).first(), "latest");
}

TEST_F(LessonTree, ListHeights) {
  auto rows = [](const QStringList& types) {
    QList<LiveLesson> list;
    for (const QString& type : types) {
      LiveLesson row;
      row.type = type;
      list << row;
    }
    return list;
  };
  // 800 is the least height, used for an empty list and whenever the rows add up to less. The next
  // case sums to 76 + 70 + 60 + 2 * 105 = 416 and is raised to 800.
  EXPECT_EQ(::LessonTree::ListHeight({}), 800);
  EXPECT_EQ(::LessonTree::ListHeight(rows({"filter", "chapter", "unit", "lesson", "lesson"})), 800);
  QStringList twenty{"filter", "chapter", "unit"};
  for (int i = 0; i < 20; ++i) twenty << "lesson";
  EXPECT_EQ(::LessonTree::ListHeight(rows(twenty)), 76 + 70 + 60 + 20 * 105);
  QList<LiveLesson> hidden = rows(twenty);
  // Starts at 3 to leave the filter, chapter and unit visible. Hidden rows add nothing, so the sum
  // falls to 206 and the minimum applies again.
  for (int i = 3; i < hidden.size(); ++i) hidden[i].shown = false;
  EXPECT_EQ(::LessonTree::ListHeight(hidden), 800);
  // An unknown type takes 95 and a "latest" row 60. Fifteen of the latter are needed to lift the
  // sum, 995, above the minimum, or the row heights would not show in the result.
  QStringList other = {"latest", "something"};
  for (int i = 0; i < 14; ++i) other << "latest";
  EXPECT_EQ(::LessonTree::ListHeight(rows(other)), 15 * 60 + 95);
}

TEST_F(LessonTree, SizesAndTimesOfARecord) {
  // A unit starts only above its power of 1024: 1048576 bytes are still 1024.00KB, and one byte
  // more makes 1.00MB. Sizes up to 1024 and text that is no number give an empty string.
  const std::pair<const char*, const char*> sizes[] = {
      {"1024", ""}, {"1025", "1.00KB"}, {"1048576", "1024.00KB"}, {"1048577", "1.00MB"},
      {"1073741825", "1.00GB"}, {"abc", ""}, {"", ""}, {"0", ""}};
  for (const auto& size : sizes) EXPECT_EQ(::LessonTree::FileSizeIntToSizeString(size.first), size.second) << size.first;

  // Uses the machine's real year, not now_, because the conversion is static and gets no delegate
  // to ask. A start in the current year is written without its year. Both times are built as local
  // time, so the expected texts hold in any time zone.
  const QDateTime this_year(QDate(QDate::currentDate().year(), 3, 4), QTime(5, 6));
  const QDateTime other_year(QDate(2001, 3, 4), QTime(5, 6));
  LiveLesson record;
  ::LessonTree::LessonJsonToStruct(Lesson("1", "2", {{"live_start_time", QString::number(this_year.toSecsSinceEpoch())},
                                                   {"live_end_time", QString::number(other_year.toSecsSinceEpoch())},
                                                   {"material_size", "2097152"},
                                                   {"answer_id", 12}}),
                                 &record);
  EXPECT_EQ(record.live_start_text, "03-04 05:06");
  EXPECT_EQ(record.live_end_hhmm, "05:06");
  EXPECT_EQ(record.material_size_text, "2.00MB");
  EXPECT_EQ(record.answer_id, "");  // a number is no text
  ::LessonTree::LessonJsonToStruct(Lesson("1", "2", {{"live_start_time", QString::number(other_year.toSecsSinceEpoch())}}),
                                 &record);
  EXPECT_EQ(record.live_start_text, "2001-03-04 05:06");
}

TEST_F(LessonTree, FilterRowChipsAndCounts) {
  for (int kind : {358, 359, 361, 368}) delegate_.LessonTypeAddup(kind);
  // Each of the four kinds before this also raised the total under 356. Adding 356 itself must not
  // raise it again, so it stays at 4.
  delegate_.LessonTypeAddup(356);
  EXPECT_EQ(Count(356), 4);
  EXPECT_EQ(Count(358), 3);
  EXPECT_EQ(Count(363), 1);

  LiveLessonModel model(nullptr);
  LiveLesson filter;
  filter.type = "filter";
  model.UpdateData({&filter});
  QImage image(900, 76, QImage::Format_ARGB32);
  QPainter painter(&image);
  QStyleOptionViewItem option;
  option.rect = QRect(5, 0, 890, 76);
  // Painting also fills in each chip's text and rectangle, and the click below is aimed at such a
  // rectangle, so paint has to come first.
  delegate_.paint(&painter, option, model.index(0, 0));
  painter.end();
  const LessonTypeItem* all = delegate_.type_items.value(356);
  const LessonTypeItem* live = delegate_.type_items.value(358);
  const LessonTypeItem* paper = delegate_.type_items.value(363);
  EXPECT_EQ(all->text, "all(4)");
  EXPECT_EQ(live->text, "live(3)");
  EXPECT_EQ(paper->text, "paper(1)");
  EXPECT_EQ(all->rect.left(), 5);
  // Kinds without lessons take no space, so live follows all directly. QRect::right() is the last
  // pixel inside the rectangle, so + 10 leaves a gap of nine pixels.
  EXPECT_EQ(live->rect.left(), all->rect.right() + 10);
  EXPECT_EQ(paper->rect.left(), live->rect.right() + 10);
  // Button numbers belong to the kind, not to the position: live and paper stand side by side, yet
  // 461 is skipped between them.
  EXPECT_EQ(live->btnId, 460);
  EXPECT_EQ(paper->btnId, 462);

  // A click on a chip reports its button number.
  QList<int> clicked;
  QObject::connect(&delegate_, &LiveLessonDelegate::ButtonClickedSignal,
                   [&clicked](const QModelIndex&, int id) { clicked << id; });
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(live->rect.center()), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  delegate_.editorEvent(&release, &model, option, model.index(0, 0));
  EXPECT_EQ(clicked, QList<int>{460});
}

TEST_F(LessonTree, ExpiredLessonRowsIgnoreTheMouse) {
  LiveLessonModel model(nullptr);
  LiveLesson video;
  video.type = "lesson";
  video.lesson_type = "1";
  model.UpdateData({&video});
  QList<int> clicked;
  QObject::connect(&delegate_, &LiveLessonDelegate::ButtonClickedSignal,
                   [&clicked](const QModelIndex&, int id) { clicked << id; });
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 900, 105);
  // A point inside the row's button, worked out from the right edge and the vertical middle of the
  // row: x is 825 and y is 31 + 10 = 41, as 63 / 2 rounds down.
  const QPoint button(900 - 115 + 40, (105 - 42) / 2 + 10);
  auto click = [&] {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(button), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(button), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    delegate_.editorEvent(&press, &model, option, model.index(0, 0));
    delegate_.editorEvent(&release, &model, option, model.index(0, 0));
  };
  click();
  EXPECT_EQ(clicked, QList<int>{472});
  delegate_.course_expired = true;
  click();
  // Still the single 472 from the first click: the same press and release on an expired course
  // added nothing.
  EXPECT_EQ(clicked, QList<int>{472});
  EXPECT_EQ(delegate_.TextColor(appearance::kText), QColor("#bbbbbb"));
  EXPECT_EQ(delegate_.BackColor(appearance::kPanel), QColor("#fff"));
}

TEST_F(LessonTree, HiddenRowsHaveNoHeightAndNoOverlay) {
  LiveLessonListView view(nullptr);
  LiveLessonModel model(nullptr);
  view.setModel(&model);
  delegate_.list_view = &view;
  LiveLesson shown, hidden;
  shown.type = "chapter";
  hidden.type = "lesson";
  hidden.shown = false;
  model.UpdateData({&shown, &hidden});
  view.CreateGitWidget(2);
  // isVisibleTo asks whether the label would show if the view did, so the check works although the
  // view is never shown.
  EXPECT_TRUE(view.GifLabels().at(1)->isVisibleTo(&view));
  QStyleOptionViewItem option;
  EXPECT_EQ(delegate_.sizeHint(option, model.index(0, 0)), QSize(0, 70));
  // Asking for a hidden row's size has a side effect: it also hides the overlay label with the
  // same index, which would otherwise remain above a row that has no height.
  EXPECT_EQ(delegate_.sizeHint(option, model.index(1, 0)), QSize(0, 0));
  EXPECT_FALSE(view.GifLabels().at(1)->isVisibleTo(&view));
  // The view is local and dies before the fixture's delegate, which must not keep a pointer to it.
  delegate_.list_view = nullptr;
}

}  // namespace lesson_tree_suite
