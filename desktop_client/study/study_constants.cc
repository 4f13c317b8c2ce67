/*
 * Sets both base URLs during static initialisation, so other files' static initialisers can't rely
 * on them. DefaultBase builds the loopback fallback.
 */
#include "study/study_constants.h"

#include "quarn/client_config.h"
#include "shell/client_constants.h"

namespace {

QString DefaultBase(const char* path) {
  return QString("http://127.0.0.1:%1/%2").arg(kDefaultStandinPort).arg(QLatin1String(path));
}

}  // namespace

const QString kExamPaperBaseUrl = quarn::ConfiguredBaseUrl("exam_paper_url", DefaultBase("exam/examPaper/"));
const QString kSpecialTestBaseUrl = quarn::ConfiguredBaseUrl("special_test_url", DefaultBase("exam/specialTest/"));
