#include "study/study_resources.h"

#include <QtGlobal>

// Outside any namespace: the macro declares the resource's init function.
static void RegisterStudyResources() { Q_INIT_RESOURCE(study); }

void InitStudyResources() {
  static const bool registered = (RegisterStudyResources(), true);
  Q_UNUSED(registered);
}
