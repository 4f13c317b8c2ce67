#ifndef STUDY_VESK_STUDY_WIDGET_H_
#define STUDY_VESK_STUDY_WIDGET_H_

#include <functional>

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QStringList>
#include <QVector>

#include "quarn/style_widget.h"
#include "shell/request_query.h"
#include "study/course_service_request.h"
#include "study/live_records.h"
#include "study/paged_list_state.h"

class CheckBox;
class ExpiredMark;
class ImageCheckButton;
class ImageLabel;
class LessonTree;
class LiveCourseDelegate;
class LiveCourseModel;
class LiveEvaluationDelegate;
class LiveEvaluationModel;
class LiveLessonDelegate;
class LiveLessonListView;
class LiveLessonModel;
class LivePageLoadingWidget;
class QButtonGroup;
class QLabel;
class QListView;
class QScrollArea;
class QTextEdit;
class StudyImageCache;
class StyleButton;
class TextLabel;
class VeskQuickButton;

// The study page behind "My Courses" and "Students Exclusive": the course
// home (four tabs over a paged list of painted course cards, or an empty
// state) and the details page of one course. Owns every record it builds;
// the models and delegates borrow them. Reaches the main window only through
// its signals. GUI thread only.
class VeskStudyWidget : public StyleWidget {
  Q_OBJECT

 public:
  explicit VeskStudyWidget(QWidget* parent);
  ~VeskStudyWidget() override;

  // The navigation index last applied (0 "My Courses", 1 "Students Exclusive").
  int InterfaceName() const { return m_interface - 1; }

  // Points the page at another course service (base URL ending in "/"); the
  // configured one is used otherwise.
  void SetCourseServiceBase(const QString& base) { m_courseServiceBase = base; }

  void DownloadCourseImg(const QString& file, const QString& url);
  void DownloadUserImg(const QString& file, const QString& url);

 public slots:
  void SetInterfaceName(int index);
  void OnShowCourseHome();
  void OnShowCourseDetails(const QString& cid, const QString& lesson_id = QString());
  void OnDelCourseClicked(const QString& cid);
  void OnGobackCourseHome();
  void OnLoadHomePageCourse();
  void OnCourseStudyClicked(const QString& cid);
  void OnGroupCourseClicked(int id);
  void OnCourseListViewButtonClicked(const QModelIndex& index, int code);
  void OnToggleCourseDirectoryClicked();
  void OnLoadHomePageEvaluate();
  void OnGroupCourseInfoClicked(int id);
  void OnLessonListViewButtonClicked(const QModelIndex& index, int code);
  void OnStarGroupClicked(int id);
  void OnEvaluateListViewButtonClicked(const QModelIndex& index, int button);
  void OnSelectStarClicked();
  void OnAddAppraisalClicked();

 signals:
  void LoginAgainSignal();
  void SelectLiveSignal(const QString& room_id, const QMap<QString, QString>& map, const QString& lesson_id,
                        bool interact);
  void ShowToastSignal(const QString& text, int alert_type = 0);
  void ShowServiceGroupSignal(QStringList& qqGroup);
  void DeleteCourseSignal(const QString& c_id);
  void ShowLoadingSignal(const QString& text);
  void HideLoadingSignal();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class StudyPageProbe;
  friend class StudyScreenshotTour;

  // A list of the study page: transparent, tracked by the mouse, not
  // auto-scrolled, with the page's scroll-bar look.
  static void SetUpStudyList(QListView* list);
  QWidget* BuildCourseHome();
  void NameCourseTab(int current_id);

  // Course details page.
  QWidget* CreateCourseDetailsWidget();
  QWidget* BuildFacts();
  // Where the room-entrance button shows on the details page.
  QPoint QuickButtonHome() const;
  QWidget* BuildEvaluationPage();
  void GetCourseInfo(const QString& course_id);
  void RecvLoadLessonDetail(const QJsonObject& reply);
  void OnEvaluationTextChanged();
  void ResizeDetailsContent(int width);

  // Lessons.
  void GetCourseInfoList(const QString& course_id);
  void RecvLoadLessonList(const QJsonObject& reply);
  void ClearLessonList();
  void FilterLesson(int kind);
  int CalculateLessonListViewHeight() const;
  void GetLessonInfo(int kind, const QString& course_id, const LiveLesson& lesson, const QString& in_pack);
  void DispatchLesson(int kind, const QString& course_id, const LiveLesson& lesson, const course_service::Reply& reply);
  void OpenPage(const QString& url);

  // Evaluations.
  void GetAppraisalList(const QString& course_id, const QString& star, int page, const QString& token);
  void RecvLoadAppraisalList(const QJsonObject& reply, const QString& star, int page, const QString& token);
  void ClearAppraisalList(const QString& star, int page);
  void UpdataBtnStarAppraisal();
  // Places the star-filter chips from their texts' widths, in rows as wide
  // as their bar.
  void PlaceStarFilters();
  int CalculateEvaluationListViewHeight() const;
  void AddAppraisal(const QString& course_id, const QString& star, const QString& anonymous, const QString& content);
  void FreeEvaluations();

  void GetMyCourses(const QString& expired_filter, int page, const QString& token);
  void RecvLoadCourseList(const QJsonObject& reply, int page, const QString& token);
  void ClearCourseList(int page);
  void ShowCourses(bool show_empty_state);
  LiveCourse* ReadCourse(const QJsonObject& json);
  void SetHideCourse(const QString& cid, const QString& buffer);
  void SetToppingCourse(const QString& cid, const QString& buffer);
  void DeleteCourse(const QString& cid);
  void CollapseCourse(const QString& cid);
  void UpdateCourseListLoading();
  void UpdateListLoading(QListView* list, LivePageLoadingWidget* indicator, bool loading, int records);

  // Sends a signed GET of the course service; `handler` gets the read reply.
  void SendCourseGet(const QString& path, const QVector<QueryItem>& items,
                     std::function<void(const course_service::Reply&)> handler);
  // The convention for a reply that did not succeed: login again, or the
  // refusal or failure text as toast and log line. True when it succeeded.
  bool Accept(const course_service::Reply& reply);
  void ShowFailure(const QString& text);

  QString m_courseServiceBase;

  // Course home.
  int m_interface = 1;
  int m_courseTab = 100;
  QString m_expiredFilter;
  QString m_hiddenMarker;
  QString m_topRemaining = "0";
  PagedListState m_courseList;
  QList<LiveCourse*> m_courses;
  QMap<QString, LiveCourse*> m_coursesById;
  QString m_courseId;

  QWidget* m_courseHome = nullptr;
  QWidget* m_detailsPage = nullptr;
  QButtonGroup* m_courseTabGroup = nullptr;
  QList<StyleButton*> m_courseTabs;
  QWidget* m_emptyState = nullptr;
  QListView* m_courseListView = nullptr;
  LiveCourseModel* m_courseModel = nullptr;
  LiveCourseDelegate* m_courseDelegate = nullptr;
  LivePageLoadingWidget* m_courseLoading = nullptr;

  // Course details page.
  QStringList m_serviceGroups;
  QString m_courseInfoToken;
  QScrollArea* m_detailsScroll = nullptr;
  QWidget* m_detailsContent = nullptr;
  ImageLabel* m_coursePicture = nullptr;
  ExpiredMark* m_expiredMark = nullptr;
  QLabel* m_liveMark = nullptr;
  TextLabel* m_courseTitle = nullptr;
  TextLabel* m_courseSubtitle = nullptr;
  TextLabel* m_classHourValue = nullptr;
  TextLabel* m_startValue = nullptr;
  TextLabel* m_validUntilValue = nullptr;
  TextLabel* m_validityValue = nullptr;
  QWidget* m_startColumn = nullptr;
  QWidget* m_validUntilColumn = nullptr;
  QWidget* m_validityColumn = nullptr;
  StyleButton* m_arrangeTab = nullptr;
  StyleButton* m_evaluateTab = nullptr;
  QButtonGroup* m_courseInfoTabGroup = nullptr;
  QWidget* m_lessonsPage = nullptr;
  QWidget* m_evaluationPage = nullptr;
  VeskQuickButton* m_quickButton = nullptr;

  // Lessons.
  LiveLessonListView* m_lessonListView = nullptr;
  LiveLessonModel* m_lessonModel = nullptr;
  LiveLessonDelegate* m_lessonDelegate = nullptr;
  LivePageLoadingWidget* m_lessonLoading = nullptr;
  LessonTree* m_lessonTree = nullptr;
  QList<LiveLesson*> m_lessonRows;
  bool m_lessonsLoading = false;
  QString m_lessonToken;

  // Evaluations.
  QList<LiveEvaluation*> m_evaluations;
  QMap<QString, QString> m_starCounts;
  QString m_starFilter;
  PagedListState m_evaluationList;
  QString m_selectedStar;
  QList<ImageCheckButton*> m_stars;
  QTextEdit* m_evaluationText = nullptr;
  TextLabel* m_evaluationCounter = nullptr;
  CheckBox* m_anonymous = nullptr;
  QWidget* m_starFilterBar = nullptr;
  QButtonGroup* m_starFilterGroup = nullptr;
  QListView* m_evaluationListView = nullptr;
  LiveEvaluationModel* m_evaluationModel = nullptr;
  LiveEvaluationDelegate* m_evaluationDelegate = nullptr;
  LivePageLoadingWidget* m_evaluationLoading = nullptr;
  QWidget* m_noEvaluation = nullptr;

  // Image cache.
  StudyImageCache* m_courseImages = nullptr;
  StudyImageCache* m_portraits = nullptr;
};

#endif  // STUDY_VESK_STUDY_WIDGET_H_
