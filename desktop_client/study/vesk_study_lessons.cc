// The lesson list of the course details page and the opening of lessons.
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QUuid>

#include "quarn/log_handler.h"
#include "study/lesson_tree.h"
#include "study/live_lesson_delegate.h"
#include "study/live_lesson_list_view.h"
#include "study/live_lesson_model.h"
#include "study/study_constants.h"
#include "study/study_roles.h"
#include "study/vesk_study_widget.h"
#include "shell/client_constants.h"

// Each call makes a new UUID and keeps it in both m_lessonToken and the reply closure. A second
// request overwrites the member, even for the same course, so just the newest reply passes the
// comparison. The old rows are emptied before the request goes out.
void VeskStudyWidget::GetCourseInfoList(const QString& course_id) {
  // A reply for a course asked for earlier is stale once another is asked for.
  const QString token = m_lessonToken = QUuid::createUuid().toString();
  // The flag is also read by eventFilter, which refreshes the indicator whenever the list is shown
  // or painted while the reply is pending.
  m_lessonsLoading = true;
  ClearLessonList();
  SendCourseGet("app_lesson_v1/lesson_get_course_list_2/?",
                {{"php_new_vs", "2"}, {"show_all_course", "1"}, {"course_id", course_id}},
                [this, token](const course_service::Reply& reply) {
                  // This return must come before the flag is cleared: the newer request is still
                  // pending and its indicator has to stay.
                  if (token != m_lessonToken) return;
                  m_lessonsLoading = false;
                  if (Accept(reply)) RecvLoadLessonList(reply.body);
                  // This runs after a refused or failed reply too, so the indicator goes away
                  // whatever the outcome.
                  UpdateListLoading(m_lessonListView, m_lessonLoading, false, m_lessonRows.size());
                });
  UpdateListLoading(m_lessonListView, m_lessonLoading, true, 0);
}

// Clearing the tree alone would leave the model on the old records. FilterLesson hands it the new
// rows and drops the retired records only after that.
void VeskStudyWidget::ClearLessonList() {
  m_lessonTree->Clear();
  FilterLesson(LiveLessonDelegate::kNoKind);
}

// A reply whose "data" is missing or not an object loads as an empty object. The mark depends on
// the first of the latest lessons alone, and the empty check must precede first(), which needs a
// non-empty list.
void VeskStudyWidget::RecvLoadLessonList(const QJsonObject& reply) {
  m_lessonTree->Load(reply.value("data").toObject());
  const QList<LiveLesson*>& latest = m_lessonTree->LatestLessons();
  // An expired course's running live is not the student's to enter.
  const bool live = !m_lessonDelegate->course_expired && !latest.isEmpty() && latest.first()->live_status == "3";
  m_liveMark->setVisible(live);
  if (live) m_liveMark->raise();
  FilterLesson(LiveLessonDelegate::kNoKind);
}

void VeskStudyWidget::FilterLesson(int kind) {
  m_lessonRows = m_lessonTree->FilterLesson(kind);
  m_lessonListView->CreateGitWidget(m_lessonRows.size());
  m_lessonListView->HideAllGif();
  m_lessonModel->UpdateData(m_lessonRows);
  // The model shows only current records now; earlier replies' records can go.
  m_lessonTree->DropRetired();
  // With per-pixel scrolling the bar counts pixels, so a step of 5 moves five pixels and not five
  // rows.
  m_lessonListView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  m_lessonListView->verticalScrollBar()->setSingleStep(5);
}

// The height comes from the records the model holds, added up by LessonTree::ListHeight, plus what
// the filter row needs beyond its fixed height. With a fixed height of 50 and a size hint of 80,
// the extra is 30; a hint below 50 adds 0.
int VeskStudyWidget::CalculateLessonListViewHeight() const {
  QList<LiveLesson> rows;
  int filter_extra = 0;
  for (int row = 0; row < m_lessonModel->rowCount(); ++row) {
    rows.append(qvariant_cast<LiveLesson>(m_lessonModel->index(row, 0).data(study_roles::kRecordRole)));
    // The filter row grows by the lines its chips take beyond one at the
    // list's width.
    if (rows.last().shown && rows.last().type == "filter")
      filter_extra = qMax(0, m_lessonListView->sizeHintForRow(row) - LiveLessonDelegate::RowHeight("filter"));
  }
  return LessonTree::ListHeight(rows) + filter_extra;
}

// The record is copied out of the index first, because the branches below change the model. Codes
// that match no branch do nothing.
void VeskStudyWidget::OnLessonListViewButtonClicked(const QModelIndex& index, int code) {
  const LiveLesson lesson = qvariant_cast<LiveLesson>(index.data(study_roles::kRecordRole));
  if (code == LiveLessonDelegate::kCloseLatest) {
    m_lessonModel->UpdateRowsData(0, m_lessonTree->HideLatest());
  } else if (code >= LiveLessonDelegate::kFirstChip && code <= LiveLessonDelegate::kLastChip) {
    const int kind = LiveLessonDelegate::ChipKind(code);
    m_lessonDelegate->SetLessonTypeFilter(kind);
    FilterLesson(kind);
  } else if (code == LiveLessonDelegate::kChapterBand || code == LiveLessonDelegate::kUnitBand) {
    const QPair<int, int> rows = m_lessonTree->ToggleExpanded(lesson.id);
    // A negative first row means that there is no range to refresh.
    if (rows.first >= 0) m_lessonModel->UpdateRowsData(rows.first, rows.second);
  } else if (code == LiveLessonDelegate::kAction) {
    GetLessonInfo(m_lessonDelegate->judgeLessonType(lesson), m_courseId, lesson, "0");
  }
}

// The lesson is captured by value because its record may be freed by a list reload before the
// reply arrives. The loading overlay raised here is taken down in DispatchLesson, except when a
// live room is entered.
void VeskStudyWidget::GetLessonInfo(int kind, const QString& course_id, const LiveLesson& lesson,
                                    const QString& in_pack) {
  emit ShowLoadingSignal(tr("geting lesson info"));
  SendCourseGet("app_lesson_v1/lesson_get_info/?",
                {{"php_new_vs", "2"},
                 {"client_type", "ios"},
                 {"lesson_id", lesson.id},
                 {"course_id", course_id},
                 {"in_pack", in_pack}},
                [this, kind, course_id, lesson](const course_service::Reply& reply) {
                  DispatchLesson(kind, course_id, lesson, reply);
                });
}

void VeskStudyWidget::DispatchLesson(int kind, const QString& course_id, const LiveLesson& lesson,
                                     const course_service::Reply& reply) {
  // Accept is called here for its reporting; its result is not needed, since the outcome is
  // already known not to be success.
  if (reply.outcome != course_service::Outcome::kSuccess) {
    emit HideLoadingSignal();
    Accept(reply);
    return;
  }
  const QJsonObject data = reply.data.toObject();
  // A missing or non-text field reads as an empty string, which the checks below rely on.
  auto text = [&data](const char* key) { return data.value(QLatin1String(key)).toString(); };
  // The pages open for the course of the request, whatever was opened since.
  const bool answered = lesson.answer_id.toInt() >= 1;
  QString url;
  switch (kind) {
    case LiveLessonDelegate::kLiveRunning:
    case LiveLessonDelegate::kLiveSoon: {
      const QString cid = text("cid");
      const QString map = text("map");
      // Both values are required, so the signal is not sent with either one empty.
      if (cid.isEmpty() || map.isEmpty()) {
        emit HideLoadingSignal();
        ShowFailure(tr("map is empty"));
        return;
      }
      // The overlay stays: the room entry takes it over.
      emit SelectLiveSignal(cid, QMap<QString, QString>{{"map", map}}, lesson.id, text("interact") == "1");
      return;
    }
    // This kind takes its address from the reply; the page kinds below build theirs from ids
    // already known.
    case LiveLessonDelegate::kData:
      url = text("uri");
      break;
    // Video and replay pages differ in ctype alone: lesson 55 of course 8 ends in
    // "video-55/?cid=8&ctype=1" here and in "ctype=2" for the replay.
    case LiveLessonDelegate::kVideo:
      url = kProductSiteBaseUrl + "video-" + lesson.id + "/?cid=" + course_id + "&ctype=1";
      break;
    case LiveLessonDelegate::kReplay:
      url = kProductSiteBaseUrl + "video-" + lesson.id + "/?cid=" + course_id + "&ctype=2";
      break;
    case LiveLessonDelegate::kPaper:
      // Answer 37 on paper 12 opens "showreport/answerid/37/paperid/12"; without an answer the
      // paper itself opens, with its lesson and course in the path.
      url = answered ? kExamPaperBaseUrl + "showreport/answerid/" + lesson.answer_id + "/paperid/" + lesson.media_id
                     : kExamPaperBaseUrl + "ShowExamPaper/paperid/" + lesson.media_id + "/lesson/" + lesson.id +
                           "/course/" + course_id;
      break;
    case LiveLessonDelegate::kSpecialTest:
      // The report path names the paper before the answer here, the reverse of the exam paper's
      // order.
      url = answered ? kSpecialTestBaseUrl + "showreport/paperid/" + lesson.media_id + "/answerid/" + lesson.answer_id
                     : kSpecialTestBaseUrl + "ShowSpecialPape/id/" + lesson.media_id + "/lesson/" + lesson.id +
                           "/course/" + course_id;
      break;
    default:
      // No caller asks for another kind; nothing to open.
      emit HideLoadingSignal();
      return;
  }
  emit HideLoadingSignal();
  OpenPage(url);
}
