#include "study/study_screenshot_tour.h"

#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "quarn/style_controls.h"
#include "study/live_course_model.h"
#include "study/live_lesson_delegate.h"
#include "study/live_lesson_list_view.h"
#include "study/live_lesson_model.h"
#include "study/study_image_cache.h"
#include "study/vesk_study_widget.h"

namespace {

constexpr int kPollMs = 100;
// Each wait ends as soon as its page is shown; the bound only stops a tour
// whose page never comes (on a loaded machine a course request takes many
// seconds, and its own time-out leaves out the time this thread was held).
constexpr int kWaitMs = 60000;
constexpr int kSettleMs = 600;

// Calls `next` once `ready` holds or the wait is over, whichever comes first.
void When(QObject* context, std::function<bool()> ready, std::function<void()> next) {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, context, [=] {
    if (!ready() && clock->elapsed() < kWaitMs) return;
    timer->stop();
    timer->deleteLater();
    QTimer::singleShot(kSettleMs, context, next);
  });
  timer->start(kPollMs);
}

void HoverAt(QListView* list, QPoint point) {
  QWidget* viewport = list->viewport();
  QHoverEvent hover(QEvent::HoverMove, point, QPoint(-1, -1));
  QApplication::sendEvent(viewport, &hover);
  QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  viewport->update();
}

}  // namespace

void StudyScreenshotTour::DetailsPages(VeskStudyWidget* page, std::function<void(const QString&)> shoot,
                                       std::function<void()> done) {
  QPointer<VeskStudyWidget> guard(page);
  // A course opened from a live room: its lessons with the room-entrance button.
  auto lessons_shown = [guard](const QString& course) {
    return [guard, course] {
      return guard && guard->m_detailsPage->isVisible() && guard->m_courseId == course && !guard->m_lessonsLoading &&
             !guard->m_lessonRows.isEmpty() && guard->m_courseImages->InFlight() == 0;
    };
  };
  guard->OnShowCourseDetails("1001", "701");
  When(guard, lessons_shown("1001"), [=] {
    if (!guard) return done();
    // The pointer rests on the action button of the running live lesson.
    QListView* list = guard->m_lessonListView;
    for (int row = 0; row < guard->m_lessonModel->rowCount(); ++row) {
      const LiveLesson* lesson = guard->m_lessonRows.value(row);
      if (lesson && lesson->type == "lesson" && lesson->latest_mark.isEmpty() &&
          guard->m_lessonDelegate->judgeLessonType(*lesson) == LiveLessonDelegate::kLiveRunning) {
        const QRect rect = list->visualRect(guard->m_lessonModel->index(row, 0));
        HoverAt(list, QPoint(rect.right() - 70, rect.top() + (rect.height() - 42) / 2 + 16));
        break;
      }
    }
    QTimer::singleShot(kSettleMs, guard, [=] {
      shoot("details_lessons.png");
      guard->OnGobackCourseHome();
      guard->GetCourseInfo("1004");
      When(guard, lessons_shown("1004"), [=] {
        if (!guard) return done();
        shoot("details_lessons_expired.png");
        guard->GetCourseInfo("1001");
        When(guard, lessons_shown("1001"), [=] {
          if (!guard) return done();
          guard->m_evaluateTab->click();
          auto evaluations_shown = [guard] {
            return guard && !guard->m_evaluationList.loading && !guard->m_evaluations.isEmpty() &&
                   guard->m_portraits->InFlight() == 0;
          };
          When(guard, evaluations_shown, [=] {
            if (!guard) return done();
            // Past the form, so that the rows and their "Load more" show.
            guard->m_detailsScroll->verticalScrollBar()->setValue(guard->m_starFilterBar->y() + 80);
            QTimer::singleShot(kSettleMs, guard, [=] {
              shoot("details_evaluations.png");
              guard->OnGobackCourseHome();
              done();
            });
          });
        });
      });
    });
  });
}

void StudyScreenshotTour::Run(VeskStudyWidget* page, std::function<void(const QString&)> shoot,
                              std::function<void(int)> set_style, std::function<void()> done) {
  QPointer<VeskStudyWidget> guard(page);
  auto loaded = [guard] {
    return guard && !guard->m_courseList.loading && !guard->m_courses.isEmpty() &&
           guard->m_courseImages->InFlight() == 0;
  };
  When(page, loaded, [=] {
    if (!guard) return done();
    QListView* list = guard->m_courseListView;
    // The second card is pinned: its hover buttons show "remove topping".
    const QRect card = list->visualRect(guard->m_courseModel->index(1, 0));
    HoverAt(list, QPoint(card.right() - 180, card.top() + 20));
    QTimer::singleShot(kSettleMs, guard, [=] {
      shoot("courses_light.png");
      set_style(1);
      list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
      const QRect last = list->visualRect(guard->m_courseModel->index(guard->m_courses.size() - 2, 0));
      HoverAt(list, QPoint(last.right() - 40, last.top() + 20));
      QTimer::singleShot(kSettleMs, guard, [=] {
        shoot("courses_dark.png");
        set_style(0);
        guard->m_courseTabs.last()->click();
        When(guard, [guard] { return guard && !guard->m_courseList.loading; }, [=] {
          shoot("courses_empty.png");
          guard->OnShowCourseHome();
          DetailsPages(guard, shoot, done);
        });
      });
    });
  });
}
