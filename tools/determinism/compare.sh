#!/usr/bin/env bash
# Runs the deterministic physics and match runs of two builds and fails when any frame checksum
# differs.   compare.sh <build-dir-a> <build-dir-b>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
a="$1/tools/determinism/zr_determinism"
b="$2/tools/determinism/zr_determinism"
status=0
for run in "physics 600" "match $root/content/simulation 400" "bots $root/content 1800"; do
  # shellcheck disable=SC2086
  out_a=$("$a" $run)
  # shellcheck disable=SC2086
  out_b=$("$b" $run)
  name=${run%% *}
  if [ "$out_a" != "$out_b" ]; then
    echo "determinism: $name checksums differ between $1 and $2:"
    diff <(echo "$out_a") <(echo "$out_b") | head -5
    status=1
  else
    echo "determinism: $name: $(echo "$out_a" | wc -l) frames agree, last $(echo "$out_a" | tail -1 | cut -d' ' -f3)"
  fi
done
exit $status
