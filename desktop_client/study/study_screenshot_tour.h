#ifndef STUDY_STUDY_SCREENSHOT_TOUR_H_
#define STUDY_STUDY_SCREENSHOT_TOUR_H_

#include <functional>

#include <QString>

class VeskStudyWidget;

// The study centre's part of the screenshot tour: the course list in the
// light and the dark appearance (a card under the mouse, the end of the
// first page with "Load more"), the empty "Hidden" tab, and the details of a
// course: its lessons (also of an expired course) and its evaluations. `shoot` saves the
// window under a name, `set_style` switches the appearance; `done` runs once
// the page is back on its first tab in the light appearance. GUI thread only.
class StudyScreenshotTour {
 public:
  static void Run(VeskStudyWidget* page, std::function<void(const QString&)> shoot,
                  std::function<void(int)> set_style, std::function<void()> done);

 private:
  static void DetailsPages(VeskStudyWidget* page, std::function<void(const QString&)> shoot,
                           std::function<void()> done);
};

#endif  // STUDY_STUDY_SCREENSHOT_TOUR_H_
