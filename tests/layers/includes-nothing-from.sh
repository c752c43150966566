#!/usr/bin/env bash
# Fails when a source file under the given folders includes a header whose path starts with
# one of the alternatives in PATTERN (an extended regular expression).
#   tests/layers/includes-nothing-from.sh PATTERN FOLDER...
set -euo pipefail

pattern="$1"
shift
found="$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$@" || true)"
if [ -n "$found" ]; then
    echo "Includes across the layers:"
    echo "$found"
    exit 1
fi
echo "$*: no include of $pattern"
