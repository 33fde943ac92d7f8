#!/usr/bin/env bash
# The install rules and the registration of an installed tree, as ./dev install runs them, on this build:
# installed under a fresh prefix, the programs run from there on the installed libraries, the device
# servers are registered under their names with the installed paths, and the configuration database's
# objects are the installed library's.
#   tools/tests/install_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
export QY_REGISTRY="$work/registry.reg" QY_WINDIR="$work"

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in vexa-host moxl-create; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
[ -e "$prefix/lib/librudlow.so" ] || fail "lib/librudlow.so is not installed"
# The Modbus Plus server finds its network library (the stand-in) beside itself by its plain name.
[ -e "$prefix/lib/netlib.dll" ] || fail "lib/netlib.dll is not installed"
if ls "$prefix"/bin/*_test >/dev/null 2>&1; then fail "test programs were installed"; fi

registered=$("$(dirname "$0")/../register_installed.sh" "$prefix")
echo "$registered"
grep -qx "registered \"Rudlow\" $prefix/lib/librudlow.so" <<<"$registered" || fail "Rudlow was not registered"

servers=$("$prefix/bin/vexa-host" servers)
grep -qx "Rudlow  launch $prefix/lib/librudlow.so" <<<"$servers" || fail "vexa-host servers: $servers"
grep -q "InprocServer32" "$QY_REGISTRY" || fail "the configuration objects were not registered"
if grep -A1 InprocServer32 "$QY_REGISTRY" | grep '^@=' | grep -v "$prefix/lib/libqymoxl.so"; then
  fail "a configuration object is registered outside the prefix"
fi

# The installed tools work on their own: a database, a server row, a resource.
"$prefix/bin/moxl-create" "$work/config.moxl" >/dev/null
"$prefix/bin/moxl-create" server add Rudlow | grep -q "launch $prefix/lib/librudlow.so" || fail "server add"
echo "install test: done"
