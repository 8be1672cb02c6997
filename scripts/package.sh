#!/usr/bin/env bash
# Builds the Debian package with Debian's own tooling (debhelper, then
# dpkg-buildpackage -b -us -uc) and prints the path of the .deb as its last
# line. The packager may set NUDORA_SLACK_CLIENT_ID to the Slack app's client
# id; the package carries no client secret.
#
# The build runs in a copy of the source tree under build-package/, so that
# nothing is written into the sources; the packages land in build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

version=$(sed -n 's/^project(Nudora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
packaged=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "${packaged%-*}" != "$version" ]; then
  echo "debian/changelog is at $packaged but the project at $version:" \
       "add a changelog entry for $version-1" >&2
  exit 1
fi

out=$PWD/build-package
tree=$out/nudora-$version
rm -rf "$tree"
mkdir -p "$tree"
rm -f "$out"/nudora_"$packaged"_*.deb "$out"/nudora-dbgsym_"$packaged"_*.deb
# The tracked files, or with no git at hand everything but the build folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard | tar -cf - --null --ignore-failed-read -T - 2>/dev/null | tar -xf - -C "$tree"
else
  tar -cf - --exclude='./build*' --exclude=./.git . | tar -xf - -C "$tree"
fi

export NUDORA_SLACK_CLIENT_ID=${NUDORA_SLACK_CLIENT_ID:-}
# One configuration (debian/rules: no tests, no benchmarks), built on every
# core; the suite is scripts/test.sh's, so the package build runs no check.
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-nocheck parallel=$(nproc)}"
(cd "$tree" && dpkg-buildpackage -b -us -uc)
rm -rf "$tree"

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$out/nudora_${packaged}_${arch}.deb
test -f "$deb"
echo "$deb"
