#!/usr/bin/env bash
# The demo: the simulation device server end to end, every line printed by the server through the host.
#   tools/demo.sh BUILD_DIR [WORK_DIR]
# BUILD_DIR holds a finished build. WORK_DIR (default BUILD_DIR/demo, made afresh) receives the registry
# file and the configuration database, so the user's own registry is never touched.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: tools/demo.sh BUILD_DIR [WORK_DIR]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=${2:-$build/demo}
host="$build/bin/vexa-host"
server="WZ Test"

for needed in "$host" "$build/bin/moxl-create" "$build/bin/yarrock-demo-config" "$build/lib/libyarrock.so"; do
  if [ ! -e "$needed" ]; then
    echo "demo: $needed is missing; build first" >&2
    exit 2
  fi
done

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
export QY_REGISTRY="$work/registry.reg"
export QY_WINDIR="$work"

step() { printf '\n== %s\n' "$*"; }

step "Registering the simulation server and creating the configuration database in $work"
"$host" register "$build/lib/libyarrock.so"
"$build/bin/moxl-create" "$work/demo.moxl"
"$build/bin/yarrock-demo-config"

step "The registered device servers"
"$host" servers

step "Devices and items of \"$server\""
"$host" "$server" list

step "Advising every item at 500 ms, four updates each"
"$host" "$server" advise Simulator Wave Ramp Noise Setpoint Counter --rate 500 --updates 4

step "Writing the memory cells and reading them back in one session"
"$host" "$server" write Simulator Setpoint 21.5 \; write Simulator Counter 42 \; \
  read Simulator Setpoint \; read Simulator Counter \; read Simulator "INT32:263"

step "A write to a generator is refused by the server"
if "$host" "$server" write Simulator Wave 1; then
  echo "demo: the generator accepted a write" >&2
  exit 1
fi

echo
echo "demo: done"
