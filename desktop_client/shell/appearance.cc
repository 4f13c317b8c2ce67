/*
 * Keeps a light and a dark colour for each role in one constant table and hands them out by role
 * or by style sheet name. A role is the index of its row, while a name is searched for;
 * compile-time checks keep both ways sound. Calls that take no appearance ask Dark() at that
 * moment, so a colour fetched earlier does not change by itself. Code that must keep up with a
 * style change registers through Follow, which runs its callback again.
 */
#include "shell/appearance.h"

#include <QCoreApplication>

#include "quarn/common_application.h"
#include "quarn/live_colors.h"
#include "shell/application.h"

namespace appearance {
namespace {

// `role` repeats the row's position so that the compile-time check can notice a misplaced row; the
// lookups themselves do not read it.
struct Entry {
  Role role;
  const char* name;  // as style sheets name it, after "@"
  const char* light;
  const char* dark;
};

// Hex digits, "#" left out; eight digits carry an alpha first. The dark
// grounds are the frame's and its pages' (1e1e1f), and each dark text keeps
// at least the contrast its light one has on its ground. A colour the same
// in both appearances is one that keeps its own ground (a mark, a veil, a
// light box) or is seen as well on either.
constexpr Entry kTable[] = {
    {kPage, "page", "ffffff", "1e1e1f"},
    {kPanel, "panel", "f9fbff", "2a2b30"},
    {kChip, "chip", "eff3f9", "2e2f36"},
    {kRowHover, "row-hover", "f2f7ff", "262b36"},
    {kRowSelected, "row-selected", "ecf5fe", "243049"},
    {kChipSelected, "chip-selected", "ebf3fe", "243049"},
    {kChipSelectedEdge, "chip-selected-edge", "afceff", "3a7fff"},
    {kCardEdge, "card-edge", "e2e9ff", "3f4058"},
    {kRule, "rule", "eeeeee", "2e2e30"},
    {kDottedRule, "dotted-rule", "e0e0e0", "3a3a3d"},
    {kCardRule, "card-rule", "e9e9e9", "3f4058"},
    {kFactRule, "fact-rule", "dddddd", "3a3a3d"},
    {kDisabledFill, "disabled-fill", "f6f6f6", "2e2e30"},
    {kDisabledText, "disabled-text", "cccccc", "77777a"},
    {kLoadMoreEdge, "load-more-edge", "e6e6e6", "3f4058"},
    {kLoadMoreEdgeActive, "load-more-edge-active", "cccccc", "54556e"},
    {kLoadMoreText, "load-more-text", "999999", "999999"},
    {kLoadMoreTextActive, "load-more-text-active", "666666", "cccccc"},
    {kText, "text", "333333", "f0f0f0"},
    {kTitle, "title", "222222", "ffffff"},
    {kSecondaryText, "secondary-text", "666666", "b6b8c0"},
    {kMutedText, "muted-text", "999999", "8e8e8f"},
    {kCaptionText, "caption-text", "888888", "8e8e8f"},
    {kExpiredText, "expired-text", "bbbbbb", "77777a"},
    {kNumberText, "number-text", "bbbfce", "7d8091"},
    {kLiveDot, "live-dot", "a2a2a2", "77777a"},
    {kAccent, "accent", "3a7fff", "3a7fff"},
    {kOnAccentText, "on-accent-text", "ffffff", "ffffff"},
    {kLearnFill, "learn-fill", "ecf4ff", "3a7fff"},
    {kLearnFillActive, "learn-fill-active", "3a7fff", "1a61e5"},
    {kLearnText, "learn-text", "3a7fff", "ffffff"},
    {kEnterFill, "enter-fill", "ffefef", "f65164"},
    {kEnterFillActive, "enter-fill-active", "f65164", "f63f54"},
    {kEnterText, "enter-text", "fb6e5c", "ffffff"},
    {kTagBadge, "tag-badge", "f9d190", "f9d190"},
    {kTagBadgeText, "tag-badge-text", "000000", "000000"},
    {kHotBadge, "hot-badge", "fc553d", "fc553d"},
    {kDoneBadge, "done-badge", "08c948", "08c948"},
    {kDataTag, "data-tag", "fc7773", "fc7773"},
    {kPictureVeil, "picture-veil", "87000000", "87000000"},
    {kStarEarned, "star-earned", "ffb400", "ffb400"},
    {kStarUnearned, "star-unearned", "dddddd", "56575e"},
    {kNav, "nav", "f5f7fa", "171718"},
    {kNavHover, "nav-hover", "e8eef6", "040404"},
    {kNavText, "nav-text", "333333", "b6b8c0"},
    {kNavBoxText, "nav-box-text", "888888", "b6b8c0"},
    {kUserName, "user-name", "333333", "ffffff"},
    {kChatButton, "chat-button", "2ccfbf", "2ccfbf"},
    {kCourseTabText, "course-tab-text", "666666", "aaaaaa"},
    {kLoginGround, "login-ground", "e8ecef", "171718"},
    {kCardShadow, "card-shadow", "0d0a2044", "40000000"},
    {kLoginRule, "login-rule", "f3f3f3", "2e2e30"},
    {kField, "field", "ffffff", "2a2a2c"},
    {kFieldEdge, "field-edge", "e5e5e5", "3a3a3d"},
    {kFieldText, "field-text", "000000", "f0f0f0"},
    {kFieldHint, "field-hint", "80000000", "80ffffff"},
    {kTabText, "tab-text", "555555", "b6b8c0"},
    {kWarningText, "warning-text", "fb6e5c", "fb6e5c"},
    {kAccentPressed, "accent-pressed", "1a61e5", "1a61e5"},
    {kButtonDisabled, "button-disabled", "d5d5d5", "44454b"},
    {kChatEdge, "chat-edge", "e5e6eb", "3a3a3d"},
    {kChatFieldEdge, "chat-field-edge", "c9cdd4", "4a4b52"},
    {kChatAccent, "chat-accent", "2f6fe4", "2f6fe4"},
    {kChatDisabledFill, "chat-disabled-fill", "e5e6eb", "2e2e30"},
    {kChatDisabledText, "chat-disabled-text", "666666", "8e8e8f"},
    {kChatRowHover, "chat-row-hover", "f5f7fa", "262b36"},
    {kChatRowSelected, "chat-row-selected", "e3ecff", "243049"},
    {kBubbleIn, "bubble-in", "f2f3f5", "2e2f36"},
    {kBubbleOut, "bubble-out", "d6e6ff", "243a66"},
    {kUnreadBadge, "unread-badge", "e0442c", "e0442c"},
    {kFailedText, "failed-text", "c0392b", "f0675a"},
    {kInitial1, "initial-1", "3a7fff", "3a7fff"},
    {kInitial2, "initial-2", "2a9d8f", "2a9d8f"},
    {kInitial3, "initial-3", "8e5bd8", "8e5bd8"},
    {kInitial4, "initial-4", "d9822b", "d9822b"},
    {kFormBox, "form-box", "f6f6f6", "2e2f36"},
    {kFormFieldEdge, "form-field-edge", "dcdfe6", "3a3a3d"},
    {kFilterChip, "filter-chip", "eff3f9", "2e2f36"},
    {kWhiteBox, "white-box", "ffffff", "ffffff"},
    {kPopupEdge, "popup-edge", "d5d5d5", "d5d5d5"},
    {kOnLightTitle, "on-light-title", "222222", "222222"},
    {kOnLightText, "on-light-text", "333333", "333333"},
    {kOnLightSecondary, "on-light-secondary", "666666", "666666"},
    {kOnLightMuted, "on-light-muted", "999999", "999999"},
    {kPlainRowHover, "plain-row-hover", "fafafc", "fafafc"},
    {kPlainRowSelected, "plain-row-selected", "f5f6fa", "f5f6fa"},
    {kScrollTrack, "scroll-track", "d9d9d9", "d9d9d9"},
    {kScrollHandle, "scroll-handle", "aeaeae", "aeaeae"},
    {kScrollHandleActive, "scroll-handle-active", "444444", "444444"},
    {kPopupMask, "popup-mask", "3c000000", "3c000000"},
    {kToast, "toast", "b4000000", "b4000000"},
    {kLoadingVeil, "loading-veil", "aa000000", "aa000000"},
};

// EntryOf indexes the table by role without comparing the row's own role, so a row out of place
// would silently give another role's colours. This check turns that into a build error.
constexpr bool InRolesOrder() {
  for (int i = 0; i < kRoleCount; ++i)
    if (kTable[i].role != i) return false;
  return true;
}
// The size is compared first: with a row missing, the && stops there and InRolesOrder does not
// read past the table's end. A new role therefore needs its row at the same position as in the
// enumeration.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kRoleCount && InRolesOrder(), "one entry per role, in order");

// A string comparison that can run at compile time, which strcmp is not guaranteed to do. It stops
// at the first difference or at the end of `a`: "nav" against "nav-hover" stops after three
// letters, compares the terminator with '-' and gives false.
constexpr bool SameName(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
// EntryNamed returns the first match, so a second row of the same name could not be reached by
// name. Starting `j` after `i` compares each pair once and no row with itself.
constexpr bool NamesUnique() {
  for (int i = 0; i < kRoleCount; ++i)
    for (int j = i + 1; j < kRoleCount; ++j)
      if (SameName(kTable[i].name, kTable[j].name)) return false;
  return true;
}
static_assert(NamesUnique(), "a sheet's name means one role");

// A value outside the enumeration's range falls back to the page colour instead of reading outside
// the table.
const Entry& EntryOf(Role role) { return kTable[role >= 0 && role < kRoleCount ? role : kPage]; }

// The match is exact and case-sensitive, and the name must come without its "@". The result points
// into the constant table, so it stays valid; null means that no row has the name.
const Entry* EntryNamed(const QString& name) {
  for (const Entry& entry : kTable)
    if (name == QLatin1String(entry.name)) return &entry;
  return nullptr;
}

// Qt reads six digits as RRGGBB and eight as AARRGGBB, so "87000000" becomes black with an alpha
// of 0x87, 135 of 255.
QColor FromDigits(const char* digits) { return QColor(QLatin1Char('#') + QLatin1String(digits)); }

}  // namespace

// Only style 1 is dark. Every other style, and an application object that is missing or of another
// class, counts as light.
bool Dark() {
  const auto* app = qobject_cast<CommonApplication*>(QCoreApplication::instance());
  return app && app->style == 1;
}

// Takes the appearance as an argument, so a caller can get the colours of either one whatever the
// current style is.
QColor Color(Role role, bool dark) { return FromDigits(dark ? EntryOf(role).dark : EntryOf(role).light); }

QColor Color(Role role) { return Color(role, Dark()); }

// Gives the bare digits, so the caller adds the "#". For a veil or shadow role there are eight of
// them, alpha first, which code expecting six must allow for.
QString Hex(Role role) { return QLatin1String(Dark() ? EntryOf(role).dark : EntryOf(role).light); }

// An unknown name gives an invalid QColor, which isValid() tells apart from a real black.
QColor Named(const QString& name, bool dark) {
  const Entry* entry = EntryNamed(name);
  return entry ? FromDigits(dark ? entry->dark : entry->light) : QColor();
}

// Resolves the sheet for the one appearance given. The result is plain text with the colours
// settled, so it has to be built again from the unresolved sheet after a style change.
QString Sheet(const QString& sheet, bool dark) {
  return live_colors::Resolve(sheet, [dark](const QString& name) { return Named(name, dark); });
}

// The source calls Dark() each time it is asked for a name, not once when it is installed, so it
// need not be set again when the style changes.
void TellLibrary() {
  live_colors::SetSource([](const QString& name) { return Named(name, Dark()); });
}

// `apply` runs once before this returns, so whatever it touches must be ready by then. It must
// fetch its colours anew on each run, since nothing is passed to it.
void Follow(QObject* context, std::function<void()> apply) {
  apply();
  // The connection ends when `context` is destroyed, so what `apply` captures must live at least
  // as long as `context`. Without an App the first run is the only one. Calling Follow again for
  // the same context adds a second connection rather than replacing the first.
  if (App) QObject::connect(App, &Application::StyleChangedSignal, context, [apply](int) { apply(); });
}

}  // namespace appearance
