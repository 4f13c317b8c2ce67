#!/usr/bin/env bash
# Registers the desktop client as the handler of "zeltovorlin://" URLs in the
# profile that XDG_DATA_HOME and XDG_CONFIG_HOME name (scripts/run.sh points
# them at its run's folder, so the user's own handlers stay as they were).
#   scripts/register_url_scheme.sh DESKTOP_FILE
# Copies DESKTOP_FILE into $XDG_DATA_HOME/applications and makes it the
# scheme's default. Says on one line whether the handler is registered; a
# registration that fails is said so, and the demo goes on without it
# (exit 0 either way, 2 for wrong arguments).
set -uo pipefail
usage="usage: scripts/register_url_scheme.sh DESKTOP_FILE | --help   (with XDG_DATA_HOME and XDG_CONFIG_HOME set)"
case "$*" in
  -h | --help) echo "$usage"; exit 0 ;;
esac
desktop="${1:-}"
if [ $# -ne 1 ] || [[ "$desktop" == -* ]] || [ ! -f "$desktop" ] || [ -z "${XDG_DATA_HOME:-}" ] || [ -z "${XDG_CONFIG_HOME:-}" ]; then
  echo "register_url_scheme: wrong arguments or profile: $*" >&2
  echo "$usage" >&2
  exit 2
fi
scheme="x-scheme-handler/zeltovorlin"
name="$(basename "$desktop")"
not_registered() {
  echo "URL-scheme handler NOT registered: $1; zeltovorlin:// links will not open the client"
  exit 0
}
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cp "$desktop" "$XDG_DATA_HOME/applications/" || not_registered "the desktop entry could not be copied"
echo "desktop entry in the run's own profile: $XDG_DATA_HOME/applications/$name"
command -v xdg-mime >/dev/null ||
  not_registered "xdg-mime is not installed (Debian package xdg-utils, which scripts/install-deps.sh installs)"
said="$(xdg-mime default "$name" "$scheme" 2>&1)" || not_registered "xdg-mime default failed: ${said:-no reason given}"
# A registration only counts once the profile answers with it.
found="$(xdg-mime query default "$scheme" 2>/dev/null)"
[ "$found" = "$name" ] || not_registered "xdg-mime names \"${found}\" as the handler, not $name"
echo "URL-scheme handler registered in the run's own profile: zeltovorlin:// opens $name"
