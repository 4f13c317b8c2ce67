#!/usr/bin/env bash
# DemoUrlScheme: scripts/register_url_scheme.sh, which the demo run calls,
# registers the client as the handler of zeltovorlin:// URLs in the profile it
# is given, and says so; where it cannot (no xdg-mime, or xdg-mime fails) it
# says that instead, and the demo goes on.
#   url_scheme_test.sh SOURCE_DIR CASE (registers | no_xdg_mime | xdg_mime_fails)
set -uo pipefail
source_dir="$1" case="$2"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
printf '[Desktop Entry]\nType=Application\nName=VorlinDesk\nExec=VorlinDesk %%u\nMimeType=x-scheme-handler/zeltovorlin;\n' \
  >"$out/VorlinDesk.desktop"
export HOME="$out/home" XDG_DATA_HOME="$out/profile/data" XDG_CONFIG_HOME="$out/profile/config"
mkdir -p "$HOME"
# The tools the script needs besides xdg-mime, for a PATH that lacks it.
mkdir -p "$out/bin"
for tool in mkdir cp basename; do ln -s "$(command -v "$tool")" "$out/bin/$tool"; done
register() { "$BASH" "$source_dir/scripts/register_url_scheme.sh" "$out/VorlinDesk.desktop" >"$out/said" 2>&1; }
expect() {
  local status="$1" pattern="$2"
  [ "$status" -eq 0 ] || { echo "the script exited with $status (the demo would stop):"; cat "$out/said"; exit 1; }
  grep -Eq "$pattern" "$out/said" || { echo "expected a line matching \"$pattern\", got:"; cat "$out/said"; exit 1; }
}
case "$case" in
  registers)
    register
    expect $? "^URL-scheme handler registered in the run's own profile: zeltovorlin:// opens VorlinDesk.desktop$"
    [ -f "$XDG_DATA_HOME/applications/VorlinDesk.desktop" ] || { echo "no desktop entry in the profile"; exit 1; }
    [ "$(xdg-mime query default x-scheme-handler/zeltovorlin)" = VorlinDesk.desktop ] ||
      { echo "the profile names no handler"; exit 1; }
    [ ! -e "$HOME/.config/mimeapps.list" ] || { echo "the user's own handlers were written"; exit 1; }
    ;;
  no_xdg_mime)
    PATH="$out/bin" register
    expect $? "^URL-scheme handler NOT registered: xdg-mime is not installed \(Debian package xdg-utils"
    ;;
  xdg_mime_fails)
    printf '#!/bin/sh\necho "cannot write the profile" >&2\nexit 4\n' >"$out/bin/xdg-mime"
    chmod +x "$out/bin/xdg-mime"
    PATH="$out/bin:$PATH" register
    expect $? "^URL-scheme handler NOT registered: xdg-mime default failed: cannot write the profile"
    ;;
  *) echo "unknown case $case"; exit 2 ;;
esac
echo "DemoUrlScheme.$case passed"
