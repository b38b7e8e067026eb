#!/bin/bash
# The Z80 instruction exerciser zexdoc under cpm-run: every one of its 67 groups must report OK. The program is
# not part of the project; without it (no path given, or no file there) the test reports itself skipped.
# Usage: zexdoc.sh BUILD_DIR [ZEXDOC_COM]
set -u
build=$(cd "$1" && pwd)
zex=${2:-}
if [ -z "$zex" ] || [ ! -f "$zex" ]; then
    echo "zexdoc: no zexdoc.com given (configure with -DQUORIL_ZEXDOC=PATH); skipped"
    exit 77
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/cpm-run" "$zex" | tee "$out"
ok=$(grep -c 'OK' "$out")
if grep -q 'ERROR' "$out" || [ "$ok" -lt 67 ]; then
    echo "zexdoc: $ok OK lines, failures present"
    exit 1
fi
echo "zexdoc: all $ok tests OK"
