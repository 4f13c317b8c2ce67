// The dark appearance: every text the pages and the painted rows show
// contrasts with what is behind it, measured from the rendered pixels of the
// client's real pages signed in to the stand-in services (the course list,
// a course's lessons and evaluations, the settings page), each scrolled from
// its top to its end, and of the windows around them (the account pages, the
// private chat, a live room and its chat column, the in-list loading line, a
// bare frame), whose grounds turn dark with the appearance, as do the boxes
// of the evaluation form and its star filters; every row of those lists
// paints inside the row the list lays out for it; an unearned star stands
// back from an earned one; and every field's hint is painted in the table's
// hint colour, apart from what is written in it.
//
// With VORLIN_APPEARANCE_SHOTS naming a folder, each measured window is also
// saved there as a picture, light and dark, at the top and the end of its
// scroll.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateTime>
#include <QDir>
#include <QGraphicsEffect>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextEdit>

#include "account_test_support.h"
#include "painted_row.h"
#include "painted_text.h"
#include "quarn/live_base_widget.h"
#include "quarn/live_p2p_chat_widget.h"
#include "quarn/live_popups.h"
#include "quarn/live_room_chat_panel.h"
#include "quarn/live_room_standin.h"
#include "shell/appearance.h"
#include "shell/application.h"
#include "shell/vesk_app_setting_widget.h"
#include "shell/vesk_login_line_edit.h"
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
// A ground below this lightness (of 255) is dark: the frame's is 31.
constexpr int kDarkGround = 64;
// Bounds a scroll through a page, a viewport at a time.
constexpr int kMostViewports = 60;
// A hint's ink is the table's hint colour laid on the field's ground, within
// this much of each channel; what is written stands apart from it by at
// least this contrast (a hint painted as written text has 1).
constexpr int kHintChannelSlack = 10;
constexpr double kHintApart = 1.5;

using Probe = StudyPageProbe;

class DarkAppearance : public testing::Test {
 protected:
  void SetUp() override {
    account_test::ForgetEverything();
    window_ = std::make_unique<VeskMainWidget>(nullptr);
    window_->resize(1326, 728);
    window_->show();
    ASSERT_TRUE(account_test::SignIn(window_.get()));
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

  // Check of `shown` (the main window unless given) at each position of
  // `area`, from its top to the end of its scroll range, a viewport at a
  // time: each appearance is applied once and measured at every position.
  // Returns the count of dark texts measured.
  int CheckScrolled(const QString& name, QAbstractScrollArea* area, QWidget* shown = nullptr) {
    if (!shown) shown = window_.get();
    const QList<QList<painted_text::Text>> light = MeasureScrolled(0, name, area, shown);
    const QList<QList<painted_text::Text>> dark = MeasureScrolled(1, name, area, shown);
    EXPECT_EQ(light.size(), dark.size()) << name.toStdString() << ": the appearances scroll alike";
    int measured = 0;
    for (int i = 0; i < qMin(light.size(), dark.size()); ++i)
      measured += Compare(QString("%1, viewport %2 of %3").arg(name).arg(i + 1).arg(dark.size()), light[i], dark[i]);
    return measured;
  }

  static QList<QList<painted_text::Text>> MeasureScrolled(int style, const QString& name, QAbstractScrollArea* area,
                                                          QWidget* shown) {
    App->SetAppStyle(style);
    QScrollBar* bar = area->verticalScrollBar();
    QList<QList<painted_text::Text>> viewports;
    bar->setValue(0);
    for (int step = 0; step < kMostViewports; ++step) {
      QCoreApplication::processEvents();
      viewports.append(painted_text::Measure(shown));
      if (step == 0) Shoot(name + " top", shown, style);
      if (bar->value() >= bar->maximum()) {
        if (step > 0) Shoot(name + " end", shown, style);
        return viewports;
      }
      bar->setValue(bar->value() + qMax(1, bar->pageStep()));
    }
    ADD_FAILURE() << name.toStdString() << ": no end after " << kMostViewports << " viewports";
    return viewports;
  }

  // Saves `shown` as it looks now when the run asks for pictures.
  static void Shoot(const QString& name, QWidget* shown, int style) {
    const QString folder = qEnvironmentVariable("VORLIN_APPEARANCE_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QString file = name.toLower();
    file.replace(QRegularExpression("[^a-z0-9]+"), "_");
    shown->grab().save(QDir(folder).filePath(file + (style == 1 ? "_dark.png" : "_light.png")));
  }

  // The commonest colour `shown` renders: its ground.
  static QColor Ground(QWidget* shown) {
    const QImage image = shown->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
    return painted_text::Commonest(counts);
  }

  // In the dark appearance each of `boxes` (filled boxes on a page) shows a
  // dark ground: its commonest colour.
  static void CheckBoxesDark(const QString& name, const QList<QWidget*>& boxes) {
    App->SetAppStyle(1);
    QCoreApplication::processEvents();
    for (QWidget* box : boxes) {
      ASSERT_TRUE(box->isVisible()) << name.toStdString() << ": " << box->objectName().toStdString();
      const QColor ground = Ground(box);
      EXPECT_LT(ground.lightness(), kDarkGround) << name.toStdString() << ": " << box->objectName().toStdString()
                                                 << " on a light ground " << ground.name().toStdString();
    }
  }

  // A window of its own, at each of `widths` (its height kept): every text
  // it paints, scrolled through each of `areas` (or as it stands when it has
  // none), is as readable in the dark appearance as in the light one, and
  // in the dark one its ground is dark. Returns the count of dark texts
  // measured.
  int CheckWindow(const QString& name, QWidget* shown, const std::vector<int>& widths,
                  const std::vector<QAbstractScrollArea*>& areas) {
    int measured = 0;
    for (int width : widths) {
      shown->resize(width, shown->height());
      const QString sized = QString("%1 at %2 px").arg(name).arg(width);
      if (areas.empty()) {
        const QList<painted_text::Text> light = MeasureIn(0, shown);
        Shoot(sized, shown, 0);
        measured += Compare(sized, light, MeasureIn(1, shown));
        Shoot(sized, shown, 1);
      }
      for (QAbstractScrollArea* area : areas)
        measured += CheckScrolled(QString("%1, %2").arg(sized, area->objectName()), area, shown);
      App->SetAppStyle(1);
      QCoreApplication::processEvents();
      const QColor ground = Ground(shown);
      EXPECT_LT(ground.lightness(), kDarkGround)
          << sized.toStdString() << ": dark ground " << ground.name().toStdString();
    }
    return measured;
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

// A window of its own: how it is made and filled (the scroll areas to go
// through come back in `areas`), the widths it is measured at, and the
// fewest dark texts its measurements find together.
struct OwnWindow {
  QString name;
  std::function<void(std::unique_ptr<QWidget>*, std::vector<QAbstractScrollArea*>*)> make;
  std::vector<int> widths;
  int fewest_texts;
};

// A fixed time for the chat's texts, so that pictures of two runs compare.
qint64 ShownTime(int minutes) {
  return QDateTime(QDate(2025, 6, 16), QTime(9, 30)).addSecs(minutes * 60).toMSecsSinceEpoch();
}

LiveIMMessageData ChatMessage(int i, const QString& peer) {
  LiveIMMessageData message;
  message.id = QString("look-%1").arg(i);
  message.peer = peer;
  // Every third is the user's own: sent, one still sending, the last failed.
  const bool own = i % 3 == 0;
  message.from = own ? QString("vorlin_10086") : peer;
  message.body = QString::fromUtf8("第%1条：课前资料已上传，请按时预习").arg(i);
  message.time = ShownTime(i);
  message.state = !own ? kLiveIMReceived : i == 39 ? kLiveIMSendFailed : i == 36 ? kLiveIMSending : kLiveIMSent;
  return message;
}

std::vector<OwnWindow> OwnWindows() {
  auto login = [](int sub_page) {
    return [sub_page](std::unique_ptr<QWidget>* shown, std::vector<QAbstractScrollArea*>*) {
      auto* page = new VeskLoginWidget(nullptr);
      shown->reset(page);
      page->resize(1326, 728);
      // The card's shadow paints the card through a picture, which would
      // hide its texts from the measurement.
      for (QWidget* child : page->findChildren<QWidget*>())
        if (child->graphicsEffect()) child->graphicsEffect()->setEnabled(false);
      if (sub_page == 0) page->login_parts().account->Validate();  // a field's warning
      if (sub_page == 1) page->OnLoginToRegist();
      if (sub_page == 2) {
        page->OnLoginToForgetPwd();
        page->OnBtnGetPwdByPhone();
      }
    };
  };
  auto chat = [](std::unique_ptr<QWidget>* shown, std::vector<QAbstractScrollArea*>* areas) {
    auto* window = new LiveP2PChatWidget(nullptr);
    shown->reset(window);
    window->resize(860, 600);
    QList<LiveIMSessionData> sessions;
    for (int i = 0; i < 14; ++i)
      sessions.append({QString("vorlin_teacher_%1").arg(i), QString::fromUtf8("老师%1").arg(i),
                       QString::fromUtf8("课前资料已上传"), ShownTime(-i), i % 4 == 0 ? i + 1 : 0,
                       0});
    window->SetSessions(14, sessions);
    window->ToggleChatting("vorlin_teacher_1", QString::fromUtf8("老师1"));
    for (int i = 0; i < 40; ++i)
      QMetaObject::invokeMethod(window, "OnMessage", Qt::DirectConnection,
                                Q_ARG(LiveIMMessageData, ChatMessage(i, "vorlin_teacher_1")));
    *areas = {window->SessionList(), window->MessageList()};
  };
  auto room = [](std::unique_ptr<QWidget>* shown, std::vector<QAbstractScrollArea*>* areas) {
    auto* panel = new LiveRoomChatPanel(nullptr);
    shown->reset(panel);
    panel->resize(360, 640);
    panel->SetStatus(QString::fromUtf8("已进入聊天室"));
    panel->SetOwnAccount("vorlin_10086");
    QList<LiveRoomMember> members{{"vorlin_teacher_li", QString::fromUtf8("李老师"), false, LiveRoomRole::kTeacher},
                                  {"vorlin_10086", QString::fromUtf8("演示学员"), false, LiveRoomRole::kStudent}};
    for (int i = 0; i < 12; ++i)
      members.append({QString("vorlin_%1").arg(20000 + i), QString::fromUtf8("学员%1").arg(i), i % 5 == 0,
                      LiveRoomRole::kStudent});
    panel->SetMembers(members);
    for (int i = 0; i < 30; ++i) {
      LiveRoomMessage message;
      message.id = QString("m%1").arg(i);
      message.from = i % 4 == 0 ? "vorlin_10086" : "vorlin_teacher_li";
      message.from_nick = QString::fromUtf8("李老师");
      message.mine = i % 4 == 0;
      message.failed = i == 28;
      message.body = QString::fromUtf8("第%1行：请大家打开讲义第三页").arg(i);
      message.time = ShownTime(i);
      panel->AppendMessage(message);
    }
    *areas = {panel->MemberList(), panel->MessageList()};
  };
  // A live room entered, its caption (room and lesson) under its title; its
  // chat column is measured on its own above.
  auto live_room = [](std::unique_ptr<QWidget>* shown, std::vector<QAbstractScrollArea*>*) {
    auto* window = new LiveRoomStandin(0, "1", nullptr);
    shown->reset(window);
    window->resize(1200, 680);
    window->EnterRoom("demo-room", QString(), "lesson-701");
  };
  auto frame = [](std::unique_ptr<QWidget>* shown, std::vector<QAbstractScrollArea*>*) {
    auto* window = new LiveBaseWidget(nullptr);
    shown->reset(window);
    window->setWindowTitle(QString::fromUtf8("直播课堂"));
    window->resize(600, 400);
  };
  // The room's column keeps its width; the room cannot write until it is
  // entered, so its send button is measured disabled as well.
  auto room_closed = [room](std::unique_ptr<QWidget>* shown, std::vector<QAbstractScrollArea*>* areas) {
    room(shown, areas);
    static_cast<LiveRoomChatPanel*>(shown->get())->SetCanSend(false);
    areas->clear();
  };
  auto room_open = [room](std::unique_ptr<QWidget>* shown, std::vector<QAbstractScrollArea*>* areas) {
    room(shown, areas);
    static_cast<LiveRoomChatPanel*>(shown->get())->SetCanSend(true);
  };
  return {
      {"login page", login(0), {1326, 1000}, 10},
      {"registration page", login(1), {1326, 1000}, 8},
      {"password reset page", login(2), {1326, 1000}, 6},
      {"chat window", chat, {860, 600}, 10},
      {"room chat column", room_open, {360}, 10},
      {"room chat column before entering", room_closed, {360}, 10},
      {"live room", live_room, {1200, 960}, 6},
      {"bare frame", frame, {600, 320}, 1},
  };
}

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
  // The form (its star row and its text box) and the six star filters, the
  // page's largest boxes, are dark on the dark page.
  QTextEdit* evaluation_box = Probe::EvaluationText(Page());
  QList<QWidget*> boxes{evaluation_box, evaluation_box->parentWidget()->findChild<QWidget*>("starWidget")};
  for (QAbstractButton* chip : Probe::StarFilterGroup(Page())->buttons()) boxes << chip;
  ASSERT_EQ(boxes.size(), 8);
  ASSERT_NE(boxes[1], nullptr);
  CheckBoxesDark("course details, evaluation form", boxes);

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

  // The in-list loading line, where the course list shows it.
  window_->NavigationGroup()->button(0)->click();
  Page()->OnGobackCourseHome();
  Probe::ListView(Page())->verticalScrollBar()->setValue(0);
  LivePageLoadingWidget* loading = Probe::Loading(Page());
  loading->move((loading->parentWidget()->width() - loading->width()) / 2, 40);
  loading->SetLoadingVisible(true, QString::fromUtf8("正在加载"));
  ASSERT_TRUE(loading->isVisible());
  EXPECT_GT(CheckWindow("course list loading", window_.get(), {1326}, {}), 5);
  loading->SetLoadingVisible(false, QString());

  // The windows of their own, each at its usual and a narrow width.
  for (const OwnWindow& own : OwnWindows()) {
    SCOPED_TRACE(own.name.toStdString());
    std::unique_ptr<QWidget> shown;
    std::vector<QAbstractScrollArea*> areas;
    own.make(&shown, &areas);
    shown->show();
    QCoreApplication::processEvents();
    EXPECT_GE(CheckWindow(own.name, shown.get(), own.widths, areas), own.fewest_texts);
  }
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

// An evaluation's unearned stars stand back from its earned ones in either
// appearance: seen on the row's ground, but less than an earned star is. The
// stars are told apart by painting one row with one star earned and again
// with five: what changed is the four stars, unearned in the first picture
// and earned in the second.
TEST_F(DarkAppearance, AnUnearnedStarStandsBackFromAnEarnedOne) {
  constexpr double kSeen = 1.2;
  Page()->OnShowCourseDetails("1001", "701");
  ASSERT_TRUE(shell_test::SpinUntil([this] { return LessonsShown(); }));
  Probe::EvaluateTab(Page())->click();
  ASSERT_TRUE(shell_test::SpinUntil([this] { return EvaluationsShown(); }));
  QListView* list = Probe::EvaluationListView(Page());
  LiveEvaluation* record = Probe::Evaluations(Page()).first();
  const QString kept = record->star;
  const QRect row = list->visualRect(list->model()->index(0, 0));
  ASSERT_FALSE(row.isEmpty());
  // The row as the window shows it, on whatever is behind the list.
  QScrollArea* scroll = Probe::DetailsScroll(Page());
  const QPoint in_scroll = list->viewport()->mapTo(scroll->widget(), row.topLeft());
  scroll->ensureVisible(in_scroll.x(), in_scroll.y() + row.height() / 2, 0, row.height() / 2 + 1);
  auto paint_with = [&](const char* stars) {
    record->star = stars;
    list->viewport()->update();
    QCoreApplication::processEvents();
    return window_->grab(QRect(list->viewport()->mapTo(window_.get(), row.topLeft()), row.size())).toImage();
  };
  for (int style : {0, 1}) {
    SCOPED_TRACE(style == 1 ? "dark" : "light");
    App->SetAppStyle(style);
    // One star, five, and one again: only what the star count changes is
    // measured, not what changed meanwhile on its own (a picture of the row
    // that finished loading between two grabs, in a process's first case).
    const QImage one = paint_with("1");
    const QImage five = paint_with("5");
    const QImage one_again = paint_with("1");
    ASSERT_EQ(one.size(), five.size());
    ASSERT_EQ(one.size(), one_again.size());
    QHash<QRgb, int> ground, unearned, earned;
    for (int y = 0; y < one.height(); ++y)
      for (int x = 0; x < one.width(); ++x) {
        ++ground[one.pixel(x, y) | 0xff000000u];
        if (one.pixel(x, y) == five.pixel(x, y) || one.pixel(x, y) != one_again.pixel(x, y)) continue;
        ++unearned[one.pixel(x, y) | 0xff000000u];
        ++earned[five.pixel(x, y) | 0xff000000u];
      }
    ASSERT_FALSE(unearned.isEmpty()) << "no star changed";
    const QColor back = painted_text::Commonest(ground), dim = painted_text::Commonest(unearned),
                 lit = painted_text::Commonest(earned);
    const double dim_contrast = painted_text::Contrast(dim, back), lit_contrast = painted_text::Contrast(lit, back);
    EXPECT_GE(dim_contrast, kSeen) << dim.name().toStdString() << " on " << back.name().toStdString();
    EXPECT_LT(dim_contrast, lit_contrast) << "unearned " << dim.name().toStdString() << " (" << dim_contrast
                                          << "), earned " << lit.name().toStdString() << " (" << lit_contrast << ") on "
                                          << back.name().toStdString();
  }
  record->star = kept;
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

namespace hint_test {

// A field that shows a hint while it is empty.
struct Hinted {
  QString name;
  QWidget* field;
};

QString HintOf(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->placeholderText();
  if (auto* box = qobject_cast<QTextEdit*>(field)) return box->placeholderText();
  if (auto* box = qobject_cast<QPlainTextEdit*>(field)) return box->placeholderText();
  return QString();
}

void Write(QWidget* field, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) line->setText(text);
  if (auto* box = qobject_cast<QTextEdit*>(field)) box->setPlainText(text);
  if (auto* box = qobject_cast<QPlainTextEdit*>(field)) box->setPlainText(text);
  field->clearFocus();  // no text cursor in the measured texts
  QCoreApplication::processEvents();
}

// What the field shows of what is written (a password's dots).
QString Shown(QWidget* field) {
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->displayText();
  if (auto* box = qobject_cast<QTextEdit*>(field)) return box->toPlainText();
  if (auto* box = qobject_cast<QPlainTextEdit*>(field)) return box->toPlainText();
  return QString();
}

// The first text `field` paints that is part of `whole` (a hint cut short
// ends with an ellipsis).
bool PaintedPart(QWidget* field, const QString& whole, painted_text::Text* found) {
  for (const painted_text::Text& text : painted_text::Measure(field)) {
    QString part = text.text.trimmed();
    if (part.endsWith(QChar(0x2026))) part.chop(1);
    if (part.size() >= 2 && whole.contains(part)) {
      *found = text;
      return true;
    }
  }
  return false;
}

// `colour`, with its alpha, laid on `ground`.
QColor Laid(const QColor& colour, const QColor& ground) {
  const double alpha = colour.alphaF();
  auto mix = [alpha](int over, int under) { return qRound(over * alpha + under * (1.0 - alpha)); };
  return QColor(mix(colour.red(), ground.red()), mix(colour.green(), ground.green()),
                mix(colour.blue(), ground.blue()));
}

bool Near(const QColor& a, const QColor& b) {
  return qAbs(a.red() - b.red()) <= kHintChannelSlack && qAbs(a.green() - b.green()) <= kHintChannelSlack &&
         qAbs(a.blue() - b.blue()) <= kHintChannelSlack;
}

// The windows with hinted fields, made and shown in the appearance in force
// (their fields come back in `fields`, the login page in `login`), as the
// client makes them after it started in that appearance.
void MakeHintedWindows(std::vector<std::unique_ptr<QWidget>>* windows, QList<Hinted>* fields,
                       VeskLoginWidget** login) {
  for (int sub_page : {0, 1, 2}) {
    auto* page = new VeskLoginWidget(nullptr);
    windows->emplace_back(page);
    page->resize(1326, 728);
    page->show();
    if (sub_page == 0) *login = page;
    if (sub_page == 1) page->OnLoginToRegist();
    if (sub_page == 2) {
      page->OnLoginToForgetPwd();
      page->OnBtnGetPwdByPhone();
    }
    QCoreApplication::processEvents();
    for (VeskLoginLineEdit* line : page->findChildren<VeskLoginLineEdit*>())
      if (line->edit->isVisible())
        fields->append({QString("account page %1, %2").arg(sub_page).arg(line->edit->placeholderText()), line->edit});
  }
  auto* chat = new LiveP2PChatWidget(nullptr);
  windows->emplace_back(chat);
  chat->resize(860, 600);
  chat->SetSessions(1, {{"vorlin_teacher_1", QString::fromUtf8("老师1"), QString(), ShownTime(0), 0, 0}});
  chat->ToggleChatting("vorlin_teacher_1", QString::fromUtf8("老师1"));
  chat->show();
  fields->append({"chat reply box", chat->ReplyEdit()});
  auto* room = new LiveRoomChatPanel(nullptr);
  windows->emplace_back(room);
  room->resize(360, 640);
  room->SetCanSend(true);
  room->show();
  fields->append({"room chat input", room->Input()});
  auto* popup = new LiveModifyPasswordPopup(nullptr);
  windows->emplace_back(popup);
  popup->show();
  for (QLineEdit* line : popup->findChildren<QLineEdit*>())
    fields->append({"password popup, " + line->placeholderText(), line});
  QCoreApplication::processEvents();
}

// Each of `fields`, empty, paints its hint in the table's hint colour of the
// appearance shown (`dark` or not) laid on its ground; written in, it paints
// what is written apart from that hint.
void CheckHints(const QList<Hinted>& fields, bool dark, const char* when) {
  const QColor hint = appearance::Color(appearance::kFieldHint, dark);
  const QString written = "20250616";
  for (const Hinted& hinted : fields) {
    SCOPED_TRACE(QString("%1, %2 %3").arg(hinted.name, dark ? "dark" : "light", when).toStdString());
    ASSERT_TRUE(hinted.field->isVisible());
    Write(hinted.field, QString());
    painted_text::Text shown_hint;
    ASSERT_TRUE(PaintedPart(hinted.field, HintOf(hinted.field), &shown_hint)) << "no hint painted";
    const QColor wanted = Laid(hint, shown_hint.background);
    EXPECT_TRUE(Near(shown_hint.ink, wanted))
        << "hint " << shown_hint.ink.name().toStdString() << " on " << shown_hint.background.name().toStdString()
        << ", the table's hint there " << wanted.name().toStdString();
    Write(hinted.field, written);
    painted_text::Text shown_text;
    ASSERT_TRUE(PaintedPart(hinted.field, Shown(hinted.field), &shown_text)) << "nothing written painted";
    EXPECT_GE(painted_text::Contrast(shown_text.ink, shown_hint.ink), kHintApart)
        << "written " << shown_text.ink.name().toStdString() << ", hint " << shown_hint.ink.name().toStdString();
    Write(hinted.field, QString());
  }
}

}  // namespace hint_test

// Every field's hint (the account pages' 请输入手机号, 请输入密码,
// 请输入短信验证码 and the rest, the private chat's reply box, a live room's
// chat input, the password popup's fields, the evaluation form's box) is
// painted in the table's hint colour laid on the field's ground, in either
// appearance, and stands apart from what is written in the same field: an
// empty field does not look filled, though a sheet gives the written text
// its colour. In the light appearance that is the grey the account pages
// showed before their sheet named a text colour (Qt's own hint: the black
// text at half strength).
TEST_F(DarkAppearance, EveryHintTakesTheTableHintColour) {
  using namespace hint_test;
  Page()->OnShowCourseDetails("1001", "701");
  ASSERT_TRUE(shell_test::SpinUntil([this] { return LessonsShown(); }));
  Probe::EvaluateTab(Page())->click();
  ASSERT_TRUE(shell_test::SpinUntil([this] { return EvaluationsShown(); }));
  // The windows are made in each appearance in turn, as after a start in it,
  // and measured so, then once more after a change to the other one.
  for (int first : {0, 1}) {
    App->SetAppStyle(first);
    QCoreApplication::processEvents();
    std::vector<std::unique_ptr<QWidget>> windows;
    QList<Hinted> fields;
    VeskLoginWidget* login = nullptr;
    MakeHintedWindows(&windows, &fields, &login);
    fields.append({"evaluation box", Probe::EvaluationText(Page())});
    QStringList names;
    for (const Hinted& hinted : fields) names << hinted.name;
    // Login (2), registration (4), the reset's first step (2), the chat, the
    // room, the popup (3), the form.
    EXPECT_EQ(fields.size(), 14) << names.join("; ").toStdString();

    CheckHints(fields, first == 1, "as shown");
    // The login page with a hint beside a written field.
    login->login_parts().account->edit->setText("13800138000");
    QCoreApplication::processEvents();
    Shoot("login page, written beside a hint", login, first);
    Write(login->login_parts().account->edit, QString());

    App->SetAppStyle(1 - first);
    QCoreApplication::processEvents();
    CheckHints(fields, first == 0, "after a change");
  }
}

}  // namespace
