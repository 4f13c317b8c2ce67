#ifndef SHELL_VESK_STUDY_WIDGET_H_
#define SHELL_VESK_STUDY_WIDGET_H_

#include <QMap>
#include <QStringList>

#include "quarn/style_widget.h"

class QLabel;

// The study page: the course lists of "My Courses" (interface 0) and
// "Students Exclusive" (interface 1). For now it shows the list header and an
// empty list; the lists, details, lessons and evaluations come later.
// GUI thread only.
class VeskStudyWidget : public StyleWidget {
  Q_OBJECT

 public:
  explicit VeskStudyWidget(QWidget* parent);

  int InterfaceName() const { return interface_; }

 public slots:
  void SetInterfaceName(int interface_id);
  void OnShowCourseHome();
  void OnDelCourseClicked(const QString& c_id);
  void OnShowCourseDetails(const QString& c_id);

 signals:
  void LoginAgainSignal();
  void SelectLiveSignal(const QString& room_id, const QMap<QString, QString>& map, const QString& lesson_id,
                        bool interact);
  void ShowToastSignal(const QString& text, int alert_type = 0);
  void ShowServiceGroupSignal(QStringList& qqGroup);
  void DeleteCourseSignal(const QString& c_id);
  void ShowLoadingSignal(const QString& text);
  void HideLoadingSignal();

 private:
  int interface_ = 0;
  QLabel* title_;
};

#endif  // SHELL_VESK_STUDY_WIDGET_H_
