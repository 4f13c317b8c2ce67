#ifndef STUDY_STUDY_RESOURCES_H_
#define STUDY_STUDY_RESOURCES_H_

// Registers the study centre's compiled-in pictures (they live in a static
// library, so nothing registers them by itself). Safe to call more than once.
void InitStudyResources();

#endif  // STUDY_STUDY_RESOURCES_H_
