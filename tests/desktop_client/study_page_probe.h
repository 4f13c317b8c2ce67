/*
 * Opens the study page's inner state to the suites through static functions that take the page as
 * their first argument. The probe holds nothing itself, so what a call returns is the page's state
 * at that moment. Most functions hand back a member; a few run one of the page's own methods or
 * set a value, which lets a test start in the middle of a flow. A test usually triggers something,
 * waits until the page has handled the reply, and only then reads through the probe.
 */
#ifndef TESTS_DESKTOP_CLIENT_STUDY_PAGE_PROBE_H_
#define TESTS_DESKTOP_CLIENT_STUDY_PAGE_PROBE_H_

#include <QList>
#include <QButtonGroup>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QTextEdit>
#include <QString>

#include "quarn/live_page_loading_widget.h"
#include "quarn/style_controls.h"
#include "study/expired_mark.h"
#include "study/lesson_tree.h"
#include "study/live_lesson_list_view.h"
#include "study/live_course_model.h"
#include "study/live_evaluation_model.h"
#include "study/live_lesson_delegate.h"
#include "study/live_lesson_model.h"
#include "study/paged_list_state.h"
#include "study/study_image_cache.h"
#include "study/vesk_quick_button.h"
#include "study/vesk_study_widget.h"

// Read access to the study page's state for the suites.
class StudyPageProbe {
 public:
  static LiveCourseModel* Model(VeskStudyWidget* page) { return page->m_courseModel; }
  // A reference to the page's own paging state, not a snapshot: a value read through it after the
  // next reply may differ. Copy the fields to compare before and after, and don't use the
  // reference once the page is destroyed.
  static const PagedListState& List(VeskStudyWidget* page) { return page->m_courseList; }
  static QListView* ListView(VeskStudyWidget* page) { return page->m_courseListView; }
  static QWidget* EmptyState(VeskStudyWidget* page) { return page->m_emptyState; }
  static LivePageLoadingWidget* Loading(VeskStudyWidget* page) { return page->m_courseLoading; }
  static const QList<StyleButton*>& Tabs(VeskStudyWidget* page) { return page->m_courseTabs; }
  // The list is the page's own and holds plain pointers. Keep ids or texts rather than these
  // pointers across a reload, since the page decides how long the objects live.
  static const QList<LiveCourse*>& Courses(VeskStudyWidget* page) { return page->m_courses; }
  // Returned by value, so a test has to call again after an answer to see the new text.
  static QString TopRemaining(VeskStudyWidget* page) { return page->m_topRemaining; }
  static QString CourseId(VeskStudyWidget* page) { return page->m_courseId; }
  static StudyImageCache* CourseImages(VeskStudyWidget* page) { return page->m_courseImages; }
  // Changes the id and nothing else: no request is sent and no widget is updated by this call. It
  // sets up the state in which a later reply or click finds this course selected.
  static void SetCourseId(VeskStudyWidget* page, const QString& id) { page->m_courseId = id; }

  // Details page.
  static QWidget* Home(VeskStudyWidget* page) { return page->m_courseHome; }
  static QWidget* Details(VeskStudyWidget* page) { return page->m_detailsPage; }
  static QScrollArea* DetailsScroll(VeskStudyWidget* page) { return page->m_detailsScroll; }
  // Runs the page's own method, so what it sends reaches the test's server and has to be answered
  // like a request started by a click.
  static void GetCourseInfo(VeskStudyWidget* page, const QString& id) { page->GetCourseInfo(id); }
  // A copy, so editing the result does not change the page's groups.
  static QStringList ServiceGroups(VeskStudyWidget* page) { return page->m_serviceGroups; }
  static TextLabel* ValidUntil(VeskStudyWidget* page) { return page->m_validUntilValue; }
  static TextLabel* Validity(VeskStudyWidget* page) { return page->m_validityValue; }
  static QWidget* ValidUntilColumn(VeskStudyWidget* page) { return page->m_validUntilColumn; }
  static QWidget* ValidityColumn(VeskStudyWidget* page) { return page->m_validityColumn; }
  static QWidget* StartColumn(VeskStudyWidget* page) { return page->m_startColumn; }
  static QWidget* ExpiredMark(VeskStudyWidget* page) { return page->m_expiredMark; }
  static QLabel* LiveMark(VeskStudyWidget* page) { return page->m_liveMark; }
  static TextLabel* CourseTitle(VeskStudyWidget* page) { return page->m_courseTitle; }
  static StyleButton* ArrangeTab(VeskStudyWidget* page) { return page->m_arrangeTab; }
  static StyleButton* EvaluateTab(VeskStudyWidget* page) { return page->m_evaluateTab; }
  static QWidget* LessonsPage(VeskStudyWidget* page) { return page->m_lessonsPage; }
  static QWidget* EvaluationPage(VeskStudyWidget* page) { return page->m_evaluationPage; }
  static VeskQuickButton* QuickButton(VeskStudyWidget* page) { return page->m_quickButton; }

  // Lessons.
  static LiveLessonModel* LessonModel(VeskStudyWidget* page) { return page->m_lessonModel; }
  static QListView* LessonListView(VeskStudyWidget* page) { return page->m_lessonListView; }
  static LiveLessonDelegate* LessonDelegate(VeskStudyWidget* page) { return page->m_lessonDelegate; }
  static LessonTree* Lessons(VeskStudyWidget* page) { return page->m_lessonTree; }
  // Worth reading between the arrival of a lesson request and its answer, while the server still
  // holds the reply.
  static bool LessonsLoading(VeskStudyWidget* page) { return page->m_lessonsLoading; }
  // Passes "0" as the last argument in each call; a test that needs another value there has to
  // extend this function.
  static void GetLessonInfo(VeskStudyWidget* page, int kind, const QString& course_id, const LiveLesson& lesson) {
    page->GetLessonInfo(kind, course_id, lesson, "0");
  }

  // Evaluations.
  static LiveEvaluationModel* EvaluationModel(VeskStudyWidget* page) { return page->m_evaluationModel; }
  // The objects behind the list, next to the model and the view: comparing the three shows whether
  // a reply got all the way to the screen.
  static const QList<LiveEvaluation*>& Evaluations(VeskStudyWidget* page) { return page->m_evaluations; }
  static const PagedListState& EvaluationList(VeskStudyWidget* page) { return page->m_evaluationList; }
  static QButtonGroup* StarFilterGroup(VeskStudyWidget* page) { return page->m_starFilterGroup; }
  static QWidget* StarFilterBar(VeskStudyWidget* page) { return page->m_starFilterBar; }
  static QListView* EvaluationListView(VeskStudyWidget* page) { return page->m_evaluationListView; }
  static QWidget* NoEvaluation(VeskStudyWidget* page) { return page->m_noEvaluation; }
  static const QList<ImageCheckButton*>& Stars(VeskStudyWidget* page) { return page->m_stars; }
  static QString SelectedStar(VeskStudyWidget* page) { return page->m_selectedStar; }
  static QTextEdit* EvaluationText(VeskStudyWidget* page) { return page->m_evaluationText; }
  static TextLabel* EvaluationCounter(VeskStudyWidget* page) { return page->m_evaluationCounter; }
  static CheckBox* Anonymous(VeskStudyWidget* page) { return page->m_anonymous; }
  // Computed anew on each call from the page's current state, so it can be compared with the
  // height the view really has.
  static int EvaluationHeight(VeskStudyWidget* page) { return page->CalculateEvaluationListViewHeight(); }
};

#endif  // TESTS_DESKTOP_CLIENT_STUDY_PAGE_PROBE_H_
