#include "shell/appearance.h"

#include <QCoreApplication>

#include "quarn/common_application.h"
#include "shell/application.h"

namespace appearance {
namespace {

struct Entry {
  Role role;
  const char* light;
  const char* dark;
};

// Hex digits, "#" left out; eight digits carry an alpha first. The dark
// grounds are those of the dark sheet (its frame and pages are 1e1e1f), and
// each dark text keeps at least the contrast its light one has on its ground.
constexpr Entry kTable[] = {
    {kPage, "ffffff", "1e1e1f"},
    {kPanel, "f9fbff", "2a2b30"},
    {kChip, "eff3f9", "2e2f36"},
    {kRowHover, "f2f7ff", "262b36"},
    {kRowSelected, "ecf5fe", "243049"},
    {kChipSelected, "ebf3fe", "243049"},
    {kChipSelectedEdge, "afceff", "3a7fff"},
    {kCardEdge, "e2e9ff", "3f4058"},
    {kRule, "eeeeee", "2e2e30"},
    {kDottedRule, "e0e0e0", "3a3a3d"},
    {kCardRule, "e9e9e9", "3f4058"},
    {kFactRule, "dddddd", "3a3a3d"},
    {kDisabledFill, "f6f6f6", "2e2e30"},
    {kDisabledText, "cccccc", "77777a"},
    {kLoadMoreEdge, "e6e6e6", "3f4058"},
    {kLoadMoreEdgeActive, "cccccc", "54556e"},
    {kLoadMoreText, "999999", "999999"},
    {kLoadMoreTextActive, "666666", "cccccc"},
    {kText, "333333", "f0f0f0"},
    {kTitle, "222222", "ffffff"},
    {kSecondaryText, "666666", "b6b8c0"},
    {kMutedText, "999999", "8e8e8f"},
    {kCaptionText, "888888", "8e8e8f"},
    {kExpiredText, "bbbbbb", "77777a"},
    {kNumberText, "bbbfce", "7d8091"},
    {kLiveDot, "a2a2a2", "77777a"},
    {kAccent, "3a7fff", "3a7fff"},
    {kOnAccentText, "ffffff", "ffffff"},
    {kLearnFill, "ecf4ff", "3a7fff"},
    {kLearnFillActive, "3a7fff", "1a61e5"},
    {kLearnText, "3a7fff", "ffffff"},
    {kEnterFill, "ffefef", "f65164"},
    {kEnterFillActive, "f65164", "f63f54"},
    {kEnterText, "fb6e5c", "ffffff"},
    {kTagBadge, "f9d190", "f9d190"},
    {kTagBadgeText, "000000", "000000"},
    {kHotBadge, "fc553d", "fc553d"},
    {kDoneBadge, "08c948", "08c948"},
    {kDataTag, "fc7773", "fc7773"},
    {kPictureVeil, "87000000", "87000000"},
};

constexpr bool InRolesOrder() {
  for (int i = 0; i < kRoleCount; ++i)
    if (kTable[i].role != i) return false;
  return true;
}
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kRoleCount && InRolesOrder(), "one entry per role, in order");

const Entry& EntryOf(Role role) { return kTable[role >= 0 && role < kRoleCount ? role : kPage]; }

}  // namespace

bool Dark() {
  const auto* app = qobject_cast<CommonApplication*>(QCoreApplication::instance());
  return app && app->style == 1;
}

QColor Color(Role role, bool dark) {
  return QColor(QLatin1Char('#') + QLatin1String(dark ? EntryOf(role).dark : EntryOf(role).light));
}

QColor Color(Role role) { return Color(role, Dark()); }

QString Hex(Role role) { return QLatin1String(Dark() ? EntryOf(role).dark : EntryOf(role).light); }

void Follow(QObject* context, std::function<void()> apply) {
  apply();
  if (App) QObject::connect(App, &Application::StyleChangedSignal, context, [apply](int) { apply(); });
}

}  // namespace appearance
