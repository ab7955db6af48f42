#!/bin/sh
# Installs the Debian packages that building and testing Vantrel need, when they are missing.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git python3
clang libclang-rt-14-dev
libgtest-dev libgmock-dev libbenchmark-dev
zlib1g-dev libbz2-dev
ffmpeg mkvtoolnix mediainfo atomicparsley libimage-exiftool-perl python3-mutagen tesseract-ocr
qt6-base-dev qt6-base-dev-tools libgl-dev
qt6-l10n-tools qt6-tools-dev qt6-translations-l10n dbus
libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
libtesseract-dev libleptonica-dev tesseract-ocr-eng
libuchardet-dev libicu-dev libxml2-dev
iso-codes fonts-dejavu-core
strace libxml2-utils faketime
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

echo "Installing:$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
