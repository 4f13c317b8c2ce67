#ifndef SHELL_APPEARANCE_H_
#define SHELL_APPEARANCE_H_

#include <functional>

#include <QColor>
#include <QString>

class QObject;

// The client's colours in its two appearances, light and dark: one table for
// every colour set in code, whether a page sets it on a widget (which no
// style sheet can override) or a delegate paints with it, so that nothing
// painted can miss the appearance. A colour is asked for by what it is used
// for; the table answers for the appearance shown now. GUI thread only.
namespace appearance {

enum Role {
  // Grounds.
  kPage,             // the page's own ground
  kPanel,            // a band on the page: latest lives, a running course's lives
  kChip,             // filled boxes on the page: filter chips, the teacher's reply
  kRowHover,         // a lesson row under the mouse
  kRowSelected,      // the selected lesson row
  kChipSelected,     // the chosen filter chip
  kChipSelectedEdge,
  kCardEdge,         // a chapter's outline
  kRule,             // rules between parts of a page
  kDottedRule,
  kCardRule,         // the rule under a course card's title
  kFactRule,         // the rules between the course facts
  kDisabledFill,     // a button that does not react
  kDisabledText,
  kLoadMoreEdge,
  kLoadMoreEdgeActive,
  kLoadMoreText,
  kLoadMoreTextActive,
  // Texts on the page's grounds.
  kText,             // titles and body text
  kTitle,            // course card titles
  kSecondaryText,    // captions
  kMutedText,        // dates, times, sizes
  kCaptionText,      // a card's validity line, lives that cannot be entered
  kExpiredText,      // the rows of an expired course
  kNumberText,       // lesson numbers
  kLiveDot,
  kAccent,           // links, chosen items, live states, outlined buttons
  // Buttons and marks that keep their own grounds.
  kOnAccentText,     // text on a filled accent, badge or picture
  kLearnFill,
  kLearnFillActive,
  kLearnText,
  kEnterFill,
  kEnterFillActive,
  kEnterText,
  kTagBadge,         // "topping", "offline school"
  kTagBadgeText,
  kHotBadge,
  kDoneBadge,        // a lesson studied to its end
  kDataTag,          // a data lesson's kind
  kPictureVeil,      // over an expired course's picture
  kRoleCount,
};

// True while the dark appearance (style 1, as the application's sheets) is shown.
bool Dark();

// `role`'s colour in the appearance shown now, or in the one asked for.
QColor Color(Role role);
QColor Color(Role role, bool dark);

// The same as hex digits without "#" (what the client's text and rule
// widgets take).
QString Hex(Role role);

// Calls `apply` now and after each change of the appearance, for as long
// as `context` lives.
void Follow(QObject* context, std::function<void()> apply);

}  // namespace appearance

#endif  // SHELL_APPEARANCE_H_
