#!/usr/bin/env bash
# Fails when a C++ file of the tree does not follow .clang-format, and names the files.
# Run `tools/format/check.sh . clang-format --fix` to format them.
set -euo pipefail
root=${1:-.}
tool=${2:-clang-format}
cd "$root"
list() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -- '*.h' '*.cpp'
  else
    find libs platform runtime simulation tools bench -name '*.h' -o -name '*.cpp'
  fi
}
if [ "${3:-}" = "--fix" ]; then
  list | xargs -r -n 50 -P "$(nproc)" "$tool" -i
  exit 0
fi
bad=$(list | xargs -r -n 1 -P "$(nproc)" sh -c '"$0" --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' "$tool")
if [ -n "$bad" ]; then
  echo "These files do not follow .clang-format (format them with: $0 . $tool --fix):"
  printf '  %s\n' $bad
  exit 1
fi
echo "format: $(list | wc -l) files follow .clang-format"
