#!/usr/bin/env bash
# A plain Debian 12 has only its own nodejs (18), too old for the front end's tools. With that Node first on
# PATH, ahead of whatever newer one this machine has, a copy of the project goes through scripts/install-deps,
# and the pages are built and their unit tests run as make does it.
#   debian_node_test.sh <project folder>
set -euo pipefail
project="$(cd "$1" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Debian's nodejs 18, unpacked (not installed) from the archive with what it loads: libnode and the modules it
# keeps outside (acorn, cjs-module-lexer, undici). libnode finds those in /usr/share/nodejs, a folder this test
# must not write to, so its copy is given another folder of the same length: /tmp/kn18-XXXXXXX/.
version=$(apt-cache madison nodejs | awk -F'|' '$2 ~ /^ *18\./ { gsub(/ /, "", $2); print $2; exit }')
[ -n "$version" ] || { echo "no nodejs 18 in the apt lists (apt-cache madison nodejs)" >&2; exit 1; }
(cd "$work" && apt-get download -q "nodejs=$version" "libnode108=$version" node-acorn node-cjs-module-lexer \
  node-undici 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/debian"; done
modules=$(mktemp -d /tmp/kn18-XXXXXXX)
trap 'rm -rf "$work" "$modules"' EXIT
rmdir "$modules" && ln -s "$work/debian/usr/share/nodejs" "$modules"
libdir="$work/debian/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
python3 - "$libdir/libnode.so.108" "$modules/" <<'PY'
import sys
path, folder = sys.argv[1], sys.argv[2].encode()
old = b"/usr/share/nodejs/"
assert len(folder) == len(old), folder
data = open(path, "rb").read()
assert old in data, "libnode names no /usr/share/nodejs/"
open(path, "wb").write(data.replace(old, folder))
PY
mkdir "$work/bin"
printf '#!/bin/sh\nLD_LIBRARY_PATH="%s" exec "%s" "$@"\n' "$libdir" "$work/debian/usr/bin/node" >"$work/bin/node"
chmod +x "$work/bin/node"
export PATH="$work/bin:$PATH"
node -e 'require("node:util")' || { echo "Debian's node 18 does not run here" >&2; exit 1; }
[ "$(node --version)" = "v${version%%+*}" ]
echo "node on PATH: $(command -v node) $(node --version)"

# The project's own files, without what a build or an install left in it.
mkdir "$work/project"
tar -C "$project" --exclude=./.git --exclude='./build*' --exclude=./ui/node_modules --exclude=./ui/dist \
  --exclude=./ui/.node --exclude=./ui/test-results -cf - . | tar -C "$work/project" -xf -
cd "$work/project"

scripts/install-deps
[ -x ui/.node/bin/node ] || { echo "install-deps left no Node of the project's own beside Debian's 18" >&2; exit 1; }
echo "the front end's Node: $(ui/.node/bin/node --version), npm $(scripts/ui-npm --version)"
# Debian's 18 is still first on PATH here; the front end's steps run on the Node scripts/ui-npm picks.
[ "$(node --version)" = "v${version%%+*}" ]
[ "$(scripts/ui-npm exec -- node --version)" = "$(ui/.node/bin/node --version)" ]
scripts/ui-npm run build
[ -f ui/dist/index.html ] && [ -f ui/dist/settings.html ] && [ -f ui/dist/onboarding.html ]
scripts/ui-npm run --silent test:unit
