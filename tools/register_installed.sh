#!/usr/bin/env bash
# Registers an installed tree in the registry of the user running it ($QY_REGISTRY or its default file):
# the configuration database's objects, then every device server under PREFIX/lib (a library that exports
# the device-server C API), each printed with the name it is registered under.
#   tools/register_installed.sh PREFIX
set -euo pipefail
if [ $# -ne 1 ] || [ ! -x "$1/bin/vexa-host" ] || [ ! -x "$1/bin/moxl-create" ]; then
  echo "usage: tools/register_installed.sh PREFIX   (PREFIX holding bin/vexa-host and bin/moxl-create)" >&2
  exit 2
fi
prefix=$1
"$prefix/bin/moxl-create" register
for lib in "$prefix"/lib/lib*.so; do
  if nm -D --defined-only "$lib" 2>/dev/null | grep -q ' InitializeVEXAServer$'; then
    "$prefix/bin/vexa-host" register "$lib"
  fi
done
