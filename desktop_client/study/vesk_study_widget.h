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

class LiveCourseDelegate;
class LiveCourseModel;
class LivePageLoadingWidget;
class QButtonGroup;
class QListView;
class StudyImageCache;
class StyleButton;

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

  QWidget* BuildCourseHome();
  void NameCourseTab(int current_id);

  void GetMyCourses(const QString& expired_filter, int page, const QString& token);
  void RecvLoadCourseList(const QJsonObject& reply, int page, const QString& token);
  void ClearCourseList(int page);
  void ShowCourses(bool show_empty_state);
  LiveCourse* ReadCourse(const QJsonObject& json);
  void SetHideCourse(const QString& cid, const QString& buffer);
  void SetToppingCourse(const QString& cid, const QString& buffer);
  void DeleteCourse(const QString& cid);
  void CollapseCourse(const QString& cid);
  void GetCourseInfo(const QString& cid);
  void UpdateCourseListLoading();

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

  // Image cache.
  StudyImageCache* m_courseImages = nullptr;
  StudyImageCache* m_portraits = nullptr;
};

#endif  // STUDY_VESK_STUDY_WIDGET_H_
