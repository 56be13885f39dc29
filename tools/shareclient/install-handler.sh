#!/usr/bin/env bash
# install-handler.sh [--remove] SHARECLIENT
#
# Makes the development client application the current user's handler of the sharing platforms' share
# schemes: writes its .desktop file into the user's applications directory and registers it with
# xdg-mime. XDG_DATA_HOME and XDG_CONFIG_HOME choose the user's directories, so a test can install it
# for a temporary user. --remove takes the .desktop file away again.
set -euo pipefail

desktop_name="hybridapp-shareclient.desktop"
schemes=(hybridshare-wechat hybridshare-qq hybridshare-weibo)

remove=0
if [ "${1:-}" = "--remove" ]; then
  remove=1
  shift
fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--remove] PATH-TO-SHARECLIENT" >&2
  exit 2
fi

applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
desktop_file="$applications/$desktop_name"

if [ "$remove" -eq 1 ]; then
  rm -f "$desktop_file"
  echo "removed $desktop_file"
  exit 0
fi

client="$(realpath "$1")"
if [ ! -x "$client" ]; then
  echo "install-handler.sh: $client is not an executable; build the shareclient target first" >&2
  exit 1
fi
# The path goes into the Exec line quoted; characters that the desktop entry format would make us
# escape are refused instead.
case "$client" in
  *[\"\`\$\\%]* | *$'\n'*)
    echo "install-handler.sh: the path $client holds a character an Exec line cannot carry plainly; move the build" >&2
    exit 1
    ;;
esac
if ! command -v xdg-mime > /dev/null; then
  echo "install-handler.sh: xdg-mime is missing; install the xdg-utils package (scripts/install-deps.sh)" >&2
  exit 1
fi

mime_types=""
for scheme in "${schemes[@]}"; do mime_types+="x-scheme-handler/$scheme;"; done

mkdir -p "$applications"
cat > "$desktop_file.tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Name=HybridApp share client (development)
Comment=Receives shares to WeChat, QQ and Sina Weibo and answers them
Exec="$client" %u
Terminal=false
NoDisplay=true
MimeType=$mime_types
DESKTOP
mv "$desktop_file.tmp" "$desktop_file"

for scheme in "${schemes[@]}"; do
  xdg-mime default "$desktop_name" "x-scheme-handler/$scheme"
done
echo "installed $desktop_file as the handler of ${schemes[*]}"
