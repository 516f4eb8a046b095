#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the project is not laid out as
# .clang-format says. To mend: clang-format -i FILE...
#   scripts/check-format.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -d '' files < <(find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if ! report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1); then
  echo "check-format: not laid out as .clang-format says (clang-format -i FILE...):" >&2
  grep -oE '^[^:]+\.(cpp|h):[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u |
    sed 's/^/  /' >&2
  exit 1
fi
echo "check-format: ${#files[@]} files laid out as .clang-format says"
