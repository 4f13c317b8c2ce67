#ifndef TESTS_DESKTOP_CLIENT_STUDY_PAGE_PROBE_H_
#define TESTS_DESKTOP_CLIENT_STUDY_PAGE_PROBE_H_

#include <QList>
#include <QListView>
#include <QString>

#include "quarn/live_page_loading_widget.h"
#include "quarn/style_controls.h"
#include "study/live_course_model.h"
#include "study/paged_list_state.h"
#include "study/study_image_cache.h"
#include "study/vesk_study_widget.h"

// Read access to the study page's state for the suites.
class StudyPageProbe {
 public:
  static LiveCourseModel* Model(VeskStudyWidget* page) { return page->m_courseModel; }
  static const PagedListState& List(VeskStudyWidget* page) { return page->m_courseList; }
  static QListView* ListView(VeskStudyWidget* page) { return page->m_courseListView; }
  static QWidget* EmptyState(VeskStudyWidget* page) { return page->m_emptyState; }
  static LivePageLoadingWidget* Loading(VeskStudyWidget* page) { return page->m_courseLoading; }
  static const QList<StyleButton*>& Tabs(VeskStudyWidget* page) { return page->m_courseTabs; }
  static const QList<LiveCourse*>& Courses(VeskStudyWidget* page) { return page->m_courses; }
  static QString TopRemaining(VeskStudyWidget* page) { return page->m_topRemaining; }
  static QString CourseId(VeskStudyWidget* page) { return page->m_courseId; }
  static StudyImageCache* CourseImages(VeskStudyWidget* page) { return page->m_courseImages; }
};

#endif  // TESTS_DESKTOP_CLIENT_STUDY_PAGE_PROBE_H_
