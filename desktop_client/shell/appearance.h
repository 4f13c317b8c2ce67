#ifndef SHELL_APPEARANCE_H_
#define SHELL_APPEARANCE_H_

#include <functional>

#include <QColor>
#include <QString>

class QObject;

// The client's colours in its two appearances, light and dark: one table for
// every colour, whether a page sets it on a widget (which no style sheet can
// override), a delegate paints with it, a style sheet names it (the
// application's sheets and the library's windows alike), so that nothing
// shown can miss the appearance. A colour is asked for by what it is used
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
  kStarEarned,       // a rating's stars
  kStarUnearned,
  // The frame, its navigation and the account pages.
  kNav,              // the navigation column
  kNavHover,
  kNavText,
  kNavBoxText,       // the navigation's check boxes
  kUserName,
  kChatButton,       // the navigation's way into the private chat
  kCourseTabText,    // course tabs not chosen
  kLoginGround,      // around the account pages' card
  kCardShadow,       // the account pages' card
  kLoginRule,        // beside "partner login"
  kField,            // a line to write in
  kFieldEdge,
  kFieldText,
  kFieldHint,        // what an empty line asks for
  kTabText,          // the partner binding's tabs
  kWarningText,      // what a field says is wrong with it
  kAccentPressed,    // a filled accent under the mouse
  kButtonDisabled,   // a filled button that does not react
  // The private chat and a live room's chat column.
  kChatEdge,         // rules and edges between their parts
  kChatFieldEdge,    // the reply box
  kChatAccent,       // their send buttons, the focused reply box
  kChatDisabledFill, // a send button that does not react
  kChatDisabledText,
  kChatRowHover,     // a conversation under the mouse
  kChatRowSelected,  // the open conversation
  kBubbleIn,         // a message received
  kBubbleOut,        // a message sent
  kUnreadBadge,
  kFailedText,       // a message that could not be sent
  kInitial1,         // a portrait without a picture: an initial on one
  kInitial2,         // of these four, chosen by the name
  kInitial3,
  kInitial4,
  // The evaluation form and the star filters over the evaluations: boxes on
  // the page, dark on the dark one (the form's text box is a kField).
  kFormBox,          // the evaluation form's star row
  kFormFieldEdge,
  kFilterChip,
  // Boxes that keep a light ground in either appearance: popups and message
  // boxes, a plain list's marked rows.
  kWhiteBox,
  kPopupEdge,
  kOnLightTitle,     // texts on those boxes
  kOnLightText,
  kOnLightSecondary,
  kOnLightMuted,
  kPlainRowHover,
  kPlainRowSelected,
  kScrollTrack,      // scroll bars (a thin bar's handle takes the track's grey)
  kScrollHandle,
  kScrollHandleActive,
  // Veils over what is behind them.
  kPopupMask,
  kToast,
  kLoadingVeil,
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

// The colour a style sheet names "@name" (the role's name in the table, as
// "on-accent-text" for kOnAccentText), in the appearance asked for; invalid
// when the table has no such name.
QColor Named(const QString& name, bool dark);

// `sheet` with each "@name" replaced by its colour in the appearance asked
// for. A name the table lacks is left as it is, and stops a debug build.
QString Sheet(const QString& sheet, bool dark);

// Hands the table to the library's windows (libquarn's live_colors), whose
// sheets and rows then take their colours from it; the application tells
// them of each change of the appearance.
void TellLibrary();

// Calls `apply` now and after each change of the appearance, for as long
// as `context` lives.
void Follow(QObject* context, std::function<void()> apply);

}  // namespace appearance

#endif  // SHELL_APPEARANCE_H_
