#!/usr/bin/env bash
# tools/check-format.sh [--changed [BASE]] [FILES...]: fails on C++ lines that clang-format
# (with .clang-format) would change. Without arguments every tracked source is checked;
# --changed checks the sources changed since BASE (default: the merge base with main).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
FORMAT=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}
if [ -z "$FORMAT" ]; then
    echo "check-format: clang-format is not installed (./run deps installs it)"
    exit 1
fi
files=()
if [ "${1:-}" = "--changed" ]; then
    base=${2:-$(git merge-base HEAD main 2>/dev/null || echo HEAD)}
    mapfile -t files < <(git diff --name-only --diff-filter=d "$base" -- '*.cpp' '*.h')
elif [ $# -gt 0 ]; then
    files=("$@")
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')
fi
[ ${#files[@]} -eq 0 ] && exit 0
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 50 -P 4 "$FORMAT" --style=file --dry-run --Werror 2>"$report"; then
    { grep -E '^[^ ].*: (error|warning):' "$report" | sed 's/: error: code should be clang-formatted.*/: not formatted/' |
        sort -u -t: -k1,1 -k2,2n | head -100; } || true
    echo "check-format: $(grep -c ': error:' "$report" || true) unformatted lines; run $FORMAT -i on the files above"
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
