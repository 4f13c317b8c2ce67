#ifndef STUDY_STUDY_ROLES_H_
#define STUDY_STUDY_ROLES_H_

// The scheme shared by the three painted lists (course cards, lesson rows,
// evaluation rows): model roles from 356, painted buttons numbered from 456.
namespace study_roles {

constexpr int kIdRole = 356;
constexpr int kTitleWrappedRole = 357;  // course cards
constexpr int kRecordRole = 358;        // a copy of the row's record
constexpr int kHoverRole = 359;         // read: hovered row; write: hover part of the index's row
constexpr int kHoverPartRole = 360;
constexpr int kPressedPartRole = 361;
constexpr int kSpareStateRole = 362;

// The evaluation rows keep their states one role higher.
constexpr int kEvalHoverRole = 360;  // read: hovered row; write: hover state of the index's row
constexpr int kEvalHoverStateRole = 361;
constexpr int kEvalPressRole = 362;

constexpr int kNoButton = 456;

}  // namespace study_roles

#endif  // STUDY_STUDY_ROLES_H_
