/*
 * Empties the caller's list before freeing, so it never exposes freed courses.
 */
#include "study/live_records.h"

void DeleteCourses(QList<LiveCourse*>* courses) {
  const QList<LiveCourse*> doomed = *courses;
  courses->clear();
  for (LiveCourse* course : doomed) {
    qDeleteAll(course->latest_live);
    delete course;
  }
}
