/*
 * Runs the course list page of the study widget and holds the request, failure and loading helpers
 * that the lesson list uses as well. A tab click sets the filter fields and starts a new paged
 * sequence; GetMyCourses asks for a page, and RecvLoadCourseList turns the reply into heap records
 * shown through the model. Those records belong to m_courses, while the model and the id map just
 * point at them, so both must let go before the records are deleted. Row buttons come back as
 * codes that send further requests or open a lesson.
 */
#include "study/vesk_study_widget.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonValue>
#include <QListView>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

#include "quarn/common_application.h"
#include "quarn/live_page_loading_widget.h"
#include "quarn/log_handler.h"
#include "quarn/style_controls.h"
#include "shell/appearance.h"
#include "shell/client_constants.h"
#include "study/live_course_delegate.h"
#include "study/live_course_model.h"
#include "study/lesson_tree.h"
#include "study/live_lesson_delegate.h"
#include "study/live_lesson_list_view.h"
#include "study/live_lesson_model.h"
#include "study/vesk_quick_button.h"
#include "study/study_image_cache.h"
#include "study/study_record_reader.h"
#include "study/study_resources.h"
#include "study/study_roles.h"

namespace {

// These values go into m_courseTab. They are separate from the button group's ids, which run from
// 1 to 4 and are translated in OnGroupCourseClicked.
constexpr int kTabAll = 100;
constexpr int kTabLearning = 101;
constexpr int kTabOverdue = 102;
constexpr int kTabHidden = 103;

// The cast gives null when the application object is absent or of another class. The folder is
// then empty, and the callers' paths become relative ones such as "cards/".
QString CacheFolder() {
  const auto* app = qobject_cast<CommonApplication*>(QCoreApplication::instance());
  return app ? app->cache_folder : QString();
}

}  // namespace

void VeskStudyWidget::SetUpStudyList(QListView* list) {
  list->setObjectName("TransparentWidget");
  // Mouse tracking delivers move events even when no button is held down.
  list->setMouseTracking(true);
  list->setAutoScroll(false);
  list->verticalScrollBar()->setObjectName("pptScrollBar");
}

// Both pages share one layout with equal stretch, and the details page starts hidden so that the
// course home fills the widget.
VeskStudyWidget::VeskStudyWidget(QWidget* parent)
    : StyleWidget(parent), m_courseServiceBase(kCourseServiceBaseUrl) {
  InitStudyResources();
  m_courseImages = new StudyImageCache(StudyImageCache::Kind::kCoursePicture, CacheFolder() + "cards/", this);
  m_portraits = new StudyImageCache(StudyImageCache::Kind::kPortrait, CacheFolder() + "userIcons/", this);

  m_courseHome = BuildCourseHome();
  m_detailsPage = CreateCourseDetailsWidget();
  m_detailsPage->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(m_courseHome, 1);
  layout->addWidget(m_detailsPage, 1);

  // The connections need the list views, so they come after both pages are built. A picture that
  // arrives late repaints the viewport, and no row has to be reset for it.
  connect(m_courseImages, &StudyImageCache::PictureStored, m_courseListView->viewport(),
          qOverload<>(&QWidget::update));
  connect(m_portraits, &StudyImageCache::PictureStored, m_evaluationListView->viewport(),
          qOverload<>(&QWidget::update));
}

// This body runs before Qt deletes the child objects, so the models still exist and can be emptied
// ahead of their records.
VeskStudyWidget::~VeskStudyWidget() {
  // The model goes with the page as well; it must not keep pointers that are
  // freed here.
  m_courseModel->UpdateData({});
  // The map holds the same pointers as m_courses without owning them, so it is cleared and not
  // deleted from.
  m_coursesById.clear();
  DeleteCourses(&m_courses);
  m_lessonModel->UpdateData({});
  delete m_lessonTree;
  FreeEvaluations();
}

// The list and the "No course" panel occupy the same space below the tabs; ShowCourses makes one
// of them visible at a time.
QWidget* VeskStudyWidget::BuildCourseHome() {
  auto* home = new QWidget(this);

  auto* tab_row = new QHBoxLayout;
  tab_row->setContentsMargins(0, 0, 0, 30);
  tab_row->setSpacing(40);
  m_courseTabGroup = new QButtonGroup(this);
  m_courseTabGroup->setExclusive(true);
  // QT_TR_NOOP only marks the names for translation; the lookup happens in tr() when each button
  // is made.
  const char* names[] = {QT_TR_NOOP("All Courses"), QT_TR_NOOP("Learning Courses"), QT_TR_NOOP("Overdue Courses"),
                         QT_TR_NOOP("Hidden")};
  for (int i = 0; i < 4; ++i) {
    auto* tab = new StyleButton(tr(names[i]), home);
    tab->setObjectName("btnCourse");
    tab->setCheckable(true);
    m_courseTabs.append(tab);
    // Ids start at 1, and OnGroupCourseClicked subtracts 1 to index its table. The order of the
    // names must therefore match the order of that table.
    m_courseTabGroup->addButton(tab, i + 1);
    tab_row->addWidget(tab);
  }
  tab_row->addStretch();
  m_courseTabs.first()->setChecked(true);
  m_courseTabs.first()->setObjectName("btnCourse_sel");
  // idClicked reports clicks and not setChecked calls, so checking a tab in code does not load a
  // list.
  connect(m_courseTabGroup, &QButtonGroup::idClicked, this, &VeskStudyWidget::OnGroupCourseClicked);

  m_emptyState = new QWidget(home);
  auto* empty_layout = new QVBoxLayout(m_emptyState);
  empty_layout->setContentsMargins(0, 70, 0, 0);
  empty_layout->setSpacing(0);
  auto* empty_image = new ImageLabel(m_emptyState);
  empty_image->SetImage("img_zwkc");
  empty_image->setFixedSize(100, 90);
  auto* empty_text = new TextLabel(tr("No course"), m_emptyState);
  empty_text->SetTextStyle(14, appearance::Hex(appearance::kMutedText), kDefaultFontFamily, false);
  appearance::Follow(empty_text, [empty_text] { empty_text->SetTextColor(appearance::Hex(appearance::kMutedText)); });
  empty_text->setAlignment(Qt::AlignCenter);
  empty_layout->addWidget(empty_image, 0, Qt::AlignHCenter);
  empty_layout->addSpacing(20);
  empty_layout->addWidget(empty_text);
  empty_layout->addStretch();

  m_courseListView = new QListView(home);
  SetUpStudyList(m_courseListView);
  m_courseModel = new LiveCourseModel(this);
  m_courseDelegate = new LiveCourseDelegate(this);
  m_courseListView->setModel(m_courseModel);
  m_courseListView->setItemDelegate(m_courseDelegate);
  m_courseListView->installEventFilter(this);
  // Painting of the rows reaches the viewport and not the view itself, so the filter is installed
  // on both.
  m_courseListView->viewport()->installEventFilter(this);
  connect(m_courseDelegate, &LiveCourseDelegate::ButtonClickedSignal, this,
          &VeskStudyWidget::OnCourseListViewButtonClicked);
  // As a child of the viewport, the indicator uses the same coordinates as visualRect, which
  // UpdateListLoading relies on to place it.
  m_courseLoading = new LivePageLoadingWidget(m_courseListView->viewport());

  auto* layout = new QVBoxLayout(home);
  layout->setContentsMargins(40, 20, 40, 30);
  layout->setSpacing(0);
  layout->addLayout(tab_row);
  layout->addWidget(m_emptyState, 1);
  layout->addWidget(m_courseListView, 1);
  return home;
}

// Index 0 gives 1 and index 1 gives 2; other values leave the field as it was. The value selects
// the service path and reply shape in later requests, and nothing is reloaded here.
void VeskStudyWidget::SetInterfaceName(int index) {
  if (index == 0) m_interface = 1;
  if (index == 1) m_interface = 2;
}

// Qt does not restyle a widget when its object name changes, so the style is refreshed after each
// renaming. An id without a button unmarks all the tabs and leaves the checked one alone.
void VeskStudyWidget::NameCourseTab(int current_id) {
  for (int i = 0; i < m_courseTabs.size(); ++i) {
    m_courseTabs[i]->setObjectName(i + 1 == current_id ? "btnCourse_sel" : "btnCourse");
    UpdateWidgetStyle(m_courseTabs[i]);
  }
  if (QAbstractButton* button = m_courseTabGroup->button(current_id)) button->setChecked(true);
}

// The filter fields are reset before loading, because GetMyCourses and ReadCourse take their
// values from them.
void VeskStudyWidget::OnShowCourseHome() {
  NameCourseTab(1);
  m_expiredFilter.clear();
  m_hiddenMarker.clear();
  m_courseTab = kTabAll;
  OnLoadHomePageCourse();
  OnGobackCourseHome();
}

void VeskStudyWidget::OnShowCourseDetails(const QString& cid, const QString& lesson_id) {
  m_courseId = cid;
  // The ids travel with the button as dynamic properties, so they must be renewed each time a
  // course is opened.
  m_quickButton->setProperty("cid", cid);
  m_quickButton->setProperty("lesson_id", lesson_id);
  m_quickButton->move(QuickButtonHome());
  m_quickButton->show();
  m_quickButton->raise();
  GetCourseInfo(cid);
}

void VeskStudyWidget::OnCourseStudyClicked(const QString& cid) { GetCourseInfo(cid); }

// Going back also discards an unfinished evaluation text and its anonymous tick, so they do not
// carry over to the next course.
void VeskStudyWidget::OnGobackCourseHome() {
  m_detailsPage->hide();
  m_courseHome->show();
  m_quickButton->hide();
  m_evaluationText->clear();
  m_anonymous->setChecked(false);
}

// Each table row gives the expiry filter, the tab value and the hidden marker for one button. Id 3
// reads row 2 and gives "1", kTabOverdue and an empty marker.
void VeskStudyWidget::OnGroupCourseClicked(int id) {
  struct Tab {
    const char* expired_filter;
    int tab;
    const char* hidden_marker;
  };
  static const Tab kTabs[] = {{"", kTabAll, ""}, {"0", kTabLearning, ""}, {"1", kTabOverdue, ""}, {"", kTabHidden, "1"}};
  // The range check keeps id - 1 inside the four rows of the table.
  if (id < 1 || id > 4) return;
  const Tab& tab = kTabs[id - 1];
  NameCourseTab(id);
  m_expiredFilter = tab.expired_filter;
  m_courseTab = tab.tab;
  m_hiddenMarker = tab.hidden_marker;
  OnLoadHomePageCourse();
}

// StartSequence has to come first: the token passed on below is the one RecvLoadCourseList later
// checks replies against.
void VeskStudyWidget::OnLoadHomePageCourse() {
  m_courseList.StartSequence();
  m_courseModel->no_more = false;
  m_courseListView->verticalScrollBar()->setValue(0);
  GetMyCourses(m_expiredFilter, 1, m_courseList.token);
}

// The hidden tab has one path for both interfaces and tells them apart by addtype, "1" for
// interface 2 and "2" otherwise. The other tabs differ by path instead and are narrowed by the
// expiry filter.
void VeskStudyWidget::GetMyCourses(const QString& expired_filter, int page, const QString& token) {
  const bool hidden_tab = m_courseTab == kTabHidden;
  QVector<QueryItem> items{{"lessnum", "3"},
                           {"php_new_vs", "2"},
                           {"page", QString::number(page)},
                           {"limit", QString::number(m_courseList.page_size)},
                           {"is_expired", expired_filter, true}};
  if (hidden_tab) items.append(QueryItem{"addtype", m_interface == 2 ? "1" : "2"});
  const QString path = hidden_tab             ? "app_course_v1/course_hide_users/?"
                       : m_interface == 2     ? "app_course_v1/my_tolb_courses_2/?"
                                              : "app_course_v1/course_get_users_2/?";
  m_courseList.loading = true;
  // Page 1 empties the list at once; later pages leave the existing rows in place while the
  // request runs.
  ClearCourseList(page);
  SendCourseGet(path, items, [this, page, token](const course_service::Reply& reply) {
    m_courseList.loading = false;
    // ClearCourseList set no_more for the duration of the request; this puts back the state of the
    // sequence before the reply is handled.
    m_courseModel->no_more = m_courseList.all_loaded;
    switch (reply.outcome) {
      case course_service::Outcome::kFailed:
        ShowFailure(reply.failure);
        break;
      case course_service::Outcome::kLoginAgain:
        emit LoginAgainSignal();
        break;
      case course_service::Outcome::kSuccess:
      case course_service::Outcome::kRefused:
        // A refused list reply is still a list reply (an empty page at worst).
        RecvLoadCourseList(reply.body, page, token);
        break;
    }
    UpdateCourseListLoading();
  });
  UpdateCourseListLoading();
}

// The order matters: the model lets go first, then the id map, and only then are the records
// deleted.
void VeskStudyWidget::ClearCourseList(int page) {
  if (page <= 1) {
    m_courseModel->UpdateData({});
    m_coursesById.clear();
    DeleteCourses(&m_courses);
  }
  m_courseModel->no_more = true;
  // The empty panel stays hidden here even with no courses, since it is not yet known whether the
  // reply will bring some.
  ShowCourses(false);
}

void VeskStudyWidget::ShowCourses(bool show_empty_state) {
  m_courseModel->UpdateData(m_courses);
  m_courseListView->setVisible(!show_empty_state);
  m_emptyState->setVisible(show_empty_state);
}

// Page 1 replaces the records and later pages append to them. A reply with an outdated token is
// dropped before anything is touched.
void VeskStudyWidget::RecvLoadCourseList(const QJsonObject& reply, int page, const QString& token) {
  if (!m_courseList.IsCurrent(token)) return;
  if (page <= 1) {
    m_courseModel->UpdateData({});
    m_coursesById.clear();
    DeleteCourses(&m_courses);
  }
  // Interface 2 answers with "data" as a plain array except on the hidden tab; otherwise the
  // courses are in "course_list" inside an object.
  const bool exclusive_array = m_interface == 2 && m_courseTab != kTabHidden;
  const QJsonObject data = reply.value("data").toObject();
  m_topRemaining = data.value("topmun").toString();
  const QJsonArray courses =
      exclusive_array ? reply.value("data").toArray() : data.value("course_list").toArray();

  m_courseList.ApplyPage(page, courses.size());
  // A page shorter than the limit is the last one: with a limit of 20, 13 courses set the flag,
  // while a full 20 leave it as it is.
  if (courses.size() < m_courseList.page_size) m_courseModel->no_more = true;
  for (const QJsonValue& value : courses) {
    const QJsonObject json = value.toObject();
    // In the array form each course carries the count, so the last one read decides the value.
    if (exclusive_array) m_topRemaining = json.value("topmun").toString();
    LiveCourse* course = ReadCourse(json);
    m_courses.append(course);
    // If an id occurs twice, both records are listed and owned by m_courses, but lookups by id
    // find the first.
    if (!m_coursesById.contains(course->id)) m_coursesById.insert(course->id, course);
  }
  ShowCourses(m_courses.isEmpty());
  m_courseListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_courseListView->verticalScrollBar()->setSingleStep(5);
}

// The caller takes ownership of the returned record. The file path is set before the download, so
// a row can be painted ahead of its picture.
LiveCourse* VeskStudyWidget::ReadCourse(const QJsonObject& json) {
  LiveCourse* course = study_records::ReadLiveCourse(json, m_hiddenMarker);
  course->image_file = m_courseImages->FileFor(course->image_s);
  DownloadCourseImg(course->image_file, course->image_s);
  return course;
}

void VeskStudyWidget::OnCourseListViewButtonClicked(const QModelIndex& index, int code) {
  // This is a copy, so it stays valid when a branch below reloads the list and deletes the
  // records.
  const LiveCourse course = qvariant_cast<LiveCourse>(index.data(study_roles::kRecordRole));
  m_courseId = course.id;
  switch (code) {
    case LiveCourseDelegate::kDelete:
      // This just emits a signal; the deletion request itself is sent from OnDelCourseClicked.
      emit DeleteCourseSignal(m_courseId);
      break;
    case LiveCourseDelegate::kHide:
      // In the hide and top requests "0" applies the state and "1" takes it back.
      SetHideCourse(m_courseId, "0");
      break;
    case LiveCourseDelegate::kRemoveHide:
      SetHideCourse(m_courseId, "1");
      break;
    case LiveCourseDelegate::kTopping:
      // The count is kept as text, and an empty or non-numeric one converts to 0, which leads to
      // the message and not to a request.
      if (m_topRemaining.toInt() <= 0) {
        emit ShowToastSignal(tr("The maximum number of courses is 5"), 0);
        break;
      }
      SetToppingCourse(m_courseId, "0");
      break;
    case LiveCourseDelegate::kRemoveTopping:
      SetToppingCourse(m_courseId, "1");
      break;
    case LiveCourseDelegate::kKeepLearning:
      GetCourseInfo(m_courseId);
      break;
    case LiveCourseDelegate::kEnterLive1:
    case LiveCourseDelegate::kEnterLive2:
    case LiveCourseDelegate::kEnterLive3: {
      // The three codes must stay consecutive, as the difference is the index: kEnterLive2 gives
      // 1, the second live lesson. The check after it covers courses with fewer lessons.
      const int i = code - LiveCourseDelegate::kEnterLive1;
      if (i >= course.latest_live.size()) break;
      // The id is enough here, because the live branch of DispatchLesson reads nothing else from
      // the lesson.
      LiveLesson lesson;
      lesson.id = course.latest_live.at(i)->id;
      GetLessonInfo(LiveLessonDelegate::kLiveRunning, m_courseId, lesson, "0");
      break;
    }
    case LiveCourseDelegate::kLoadMore:
      // The check precedes the increment, so a click that cannot load leaves the page number
      // alone. The token is reused because the next page belongs to the same sequence.
      if (!m_courseList.CanLoadMore()) break;
      ++m_courseList.page;
      GetMyCourses(m_expiredFilter, m_courseList.page, m_courseList.token);
      break;
    default:
      break;
  }
}

void VeskStudyWidget::SetHideCourse(const QString& cid, const QString& buffer) {
  // The reply applies to the course of this request, whatever was clicked since.
  SendCourseGet("app_course_v1/addhide/?", {{"php_new_vs", "2"}, {"course_id", cid}, {"buffer", buffer, true}},
                [this, cid](const course_service::Reply& reply) {
                  // Hiding and unhiding both end in a collapsed row, since either way the course
                  // leaves the tab it was clicked on.
                  if (Accept(reply)) CollapseCourse(cid);
                });
}

void VeskStudyWidget::SetToppingCourse(const QString& cid, const QString& buffer) {
  SendCourseGet("app_course_v1/addtop/?", {{"php_new_vs", "2"}, {"course_id", cid}, {"buffer", buffer, true}},
                [this, buffer](const course_service::Reply& reply) {
                  if (!Accept(reply)) return;
                  // The whole list is loaded again from page 1, which also brings a new count of
                  // remaining top places.
                  OnLoadHomePageCourse();
                  emit ShowToastSignal(buffer != "1" ? tr("Top courses successfully placed")
                                                     : tr("Top course cancelled successfully"),
                                       0);
                });
}

void VeskStudyWidget::OnDelCourseClicked(const QString& cid) { DeleteCourse(cid); }

void VeskStudyWidget::DeleteCourse(const QString& cid) {
  SendCourseGet("app_course_v1/course_del_user/?", {{"php_new_vs", "2"}, {"course_id", cid}},
                [this, cid](const course_service::Reply& reply) {
                  if (Accept(reply)) CollapseCourse(cid);
                });
}

// The record is marked as not shown and stays in m_courses, so row numbers and the id map remain
// valid. If the list was reloaded without this course in the meantime, the lookup gives null and
// nothing happens.
void VeskStudyWidget::CollapseCourse(const QString& cid) {
  LiveCourse* course = m_coursesById.value(cid);
  if (!course) return;
  course->shown = false;
  m_courseModel->UpdateRowsData(0, m_courses.size() - 1);
}

void VeskStudyWidget::DownloadCourseImg(const QString& file, const QString& url) { m_courseImages->Download(file, url); }

void VeskStudyWidget::DownloadUserImg(const QString& file, const QString& url) { m_portraits->Download(file, url); }

// Handlers receive a parsed reply and not raw bytes. The handler is moved into the closure because
// it must outlive this call.
void VeskStudyWidget::SendCourseGet(const QString& path, const QVector<QueryItem>& items,
                                    std::function<void(const course_service::Reply&)> handler) {
  const QString url = course_service::SignedUrl(m_courseServiceBase, path, course_service::Query(items));
  course_service::SendGet(this, url, [handler = std::move(handler)](bool ok, const QByteArray& body) {
    handler(course_service::ReadReply(ok, body));
  });
}

// Returns true for success alone and reports each other outcome itself, so callers need no failure
// branch of their own.
bool VeskStudyWidget::Accept(const course_service::Reply& reply) {
  switch (reply.outcome) {
    case course_service::Outcome::kSuccess:
      return true;
    case course_service::Outcome::kLoginAgain:
      emit LoginAgainSignal();
      return false;
    case course_service::Outcome::kRefused:
      ShowFailure(reply.infos);
      return false;
    case course_service::Outcome::kFailed:
      ShowFailure(reply.failure);
      return false;
  }
  // Reached only by a value outside the four cases above.
  return false;
}

void VeskStudyWidget::ShowFailure(const QString& text) {
  emit ShowToastSignal(text, 0);
  create_log(text);
}

void VeskStudyWidget::UpdateCourseListLoading() {
  UpdateListLoading(m_courseListView, m_courseLoading, m_courseList.loading, m_courses.size());
}

void VeskStudyWidget::UpdateListLoading(QListView* list, LivePageLoadingWidget* indicator, bool loading,
                                        int records) {
  if (!loading) {
    indicator->SetLoadingVisible(false, "");
    return;
  }
  int y = 0;
  // The indicator goes right below the last record. QRect::bottom() is inclusive, so a row from 0
  // with height 120 has bottom 119 and gives y = 120; without records y stays 0.
  if (records > 0) y = list->visualRect(list->model()->index(records - 1, 0)).bottom() + 1;
  // Centred on the list: a width of 800 and an indicator of 200 give x = 300.
  indicator->move((list->width() - indicator->width()) / 2, y);
  indicator->SetLoadingVisible(true, tr("Loading"));
}

// This watches events without consuming them: each one goes on to the base class at the end.
bool VeskStudyWidget::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool show_or_paint = type == QEvent::Show || type == QEvent::Paint;
  auto watches = [watched](QListView* list) { return watched == list || watched == list->viewport(); };
  if ((watched == m_courseTitle || watched == m_courseSubtitle) && (show_or_paint || type == QEvent::Resize)) {
    auto* label = static_cast<TextLabel*>(watched);
    // The width passed on is twice the label's inner width less 18: a label 301 wide gives 2 * 300
    // - 18 = 582.
    label->UpdateData(2 * (label->width() - 1) - 18);
  }
  if (show_or_paint) {
    // Placing the indicator again on each paint keeps it below the last row while the list
    // scrolls.
    if (watches(m_courseListView)) UpdateCourseListLoading();
    if (watches(m_lessonListView))
      UpdateListLoading(m_lessonListView, m_lessonLoading, m_lessonsLoading, m_lessonRows.size());
    if (watches(m_evaluationListView))
      UpdateListLoading(m_evaluationListView, m_evaluationLoading, m_evaluationList.loading, m_evaluations.size());
  }
  if (watched == m_starFilterBar && type == QEvent::Resize) PlaceStarFilters();
  // An evaluation row is as tall as its words wrap at the list's width, and
  // the lessons' filter row as its chips do: a new width lays the rows out
  // again, and the page around them.
  for (QListView* list : {m_evaluationListView, static_cast<QListView*>(m_lessonListView)}) {
    // The null check covers events that arrive before a list has been created.
    if (!list || watched != list->viewport() || type != QEvent::Resize) continue;
    const auto* resize = static_cast<QResizeEvent*>(event);
    // A change of height alone does not alter how words or chips wrap, so it needs no new layout.
    if (resize->oldSize().width() != resize->size().width()) {
      list->doItemsLayout();
      ResizeDetailsContent(m_detailsScroll->width());
    }
  }
  const bool lists = (watched == m_lessonListView || watched == m_evaluationListView) && show_or_paint;
  const bool scroll = watched == m_detailsScroll && (type == QEvent::Show || type == QEvent::Resize);
  if (lists || scroll) {
    // Only a resize event may be cast to QResizeEvent; a show event carries no size, so the
    // current width is used for it.
    const int width = scroll && type == QEvent::Resize ? static_cast<QResizeEvent*>(event)->size().width()
                                                       : m_detailsScroll->width();
    ResizeDetailsContent(width);
  }
  return StyleWidget::eventFilter(watched, event);
}
