#ifndef STUDY_STUDY_CONSTANTS_H_
#define STUDY_STUDY_CONSTANTS_H_

#include <QString>

// Addresses of the question-bank site's exam-paper and special-test pages
// (paths ending in "examPaper/" and "specialTest/"). Configured like the
// client's other base URLs (VORLIN_EXAM_PAPER_URL, VORLIN_SPECIAL_TEST_URL or
// the ini file named by VORLIN_CONFIG); by default on the local stand-in.
extern const QString kExamPaperBaseUrl;
extern const QString kSpecialTestBaseUrl;

#endif  // STUDY_STUDY_CONSTANTS_H_
