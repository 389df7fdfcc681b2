#!/usr/bin/env bash
# scripts/setup as users without root meet it, on a PATH of stand-ins: id says who runs it,
# dpkg-query reports the package MISSING names as missing and valgrind on hold, apt-get and sudo
# record what they are asked. The machine's packages are neither asked about nor changed.
#   setup_run.sh SOURCE_DIR WORK_FOLDER
set -uo pipefail
src=$1 work=$2

rm -rf "$work" && mkdir -p "$work/bin" || exit 1
for tool in bash env dirname grep; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool" || exit 1
done
cat >"$work/bin/id" <<'EOF'
#!/bin/sh
echo "$SETUP_UID"
EOF
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
for package; do :; done
case $package in
  "$MISSING") echo "dpkg-query: no packages found matching $package" >&2; exit 1 ;;
  valgrind) printf 'hold ok installed' ;;
  *) printf 'install ok installed' ;;
esac
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-} $*" >>"$CALLS"
EOF
cat >"$work/sudo" <<'EOF'
#!/bin/sh
echo "sudo $*" >>"$CALLS"
EOF
chmod +x "$work/bin/id" "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/sudo"

fail() {
  echo "FAILED: $*"
  echo "--- scripts/setup printed:"
  cat "$work/out"
  echo "--- the calls:"
  cat "$work/calls" 2>/dev/null
  exit 1
}
# setup UID MISSING: runs scripts/setup as that user, with the interop step off (as CMake reads
# "off").
setup() {
  rm -f "$work/calls"
  env -i PATH="$work/bin" SETUP_UID="$1" MISSING="$2" CALLS="$work/calls" SNV_INTEROP_TESTS=off \
    bash "$src/scripts/setup" >"$work/out" 2>&1
}

# A user without sudo, every package there: nothing to do.
setup 1000 "" || fail "no sudo, nothing missing: it failed"
[ ! -e "$work/calls" ] || fail "no sudo, nothing missing: something was run"

# A user without sudo, git missing: told what is missing and what to run as root; nothing is run.
setup 1000 git
[ $? -eq 1 ] || fail "no sudo: the exit code is not 1"
grep -qx '  apt-get update && apt-get install --no-install-recommends git' "$work/out" ||
  fail "no sudo: the root command naming git alone is not printed"
grep -q 'no sudo' "$work/out" || fail "no sudo: the message does not say there is no sudo"
[ ! -e "$work/calls" ] || fail "no sudo: something was run"
grep -qE 'rust|cargo' "$work/out" && fail "no sudo: Rust is asked for although SNV_INTEROP_TESTS=off"

# With sudo: the noninteractive frontend goes on sudo's command line, which keeps it.
ln -s "$work/sudo" "$work/bin/sudo" || exit 1
setup 1000 git || fail "with sudo: it failed"
grep -qx 'sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git' \
  "$work/calls" || fail "with sudo: apt-get install of git alone was not asked of sudo"

# As root: apt-get directly, with the frontend in its environment.
setup 0 git || fail "as root: it failed"
grep -qx 'apt-get DEBIAN_FRONTEND=noninteractive install -y -qq --no-install-recommends git' \
  "$work/calls" || fail "as root: apt-get install of git alone was not run"
grep -q '^sudo' "$work/calls" && fail "as root: sudo was called"

rm -rf "$work"
echo "ok"
