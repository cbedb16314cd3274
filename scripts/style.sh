#!/usr/bin/env bash
# The style checks: the naming rule of each layer (clang-tidy's readability-identifier-naming,
# configured by .clang-tidy at the root and in the folders whose layer names otherwise), and,
# with TOLVANE_STYLE_FORMAT=1, clang-format's layout of every tracked C++ file.
#   scripts/style.sh [BUILD_DIR]   (default build/; it needs its compile_commands.json)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cd "$root"
jobs="${TOLVANE_STYLE_JOBS:-8}"
status=0

if [[ "${TOLVANE_STYLE_FORMAT:-0}" == 1 ]]; then
  echo "style: clang-format --dry-run -Werror on the tracked C++ files"
  git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$jobs" -n 32 clang-format --dry-run -Werror ||
    status=1
fi

# The sources the build compiles, and the headers beside them. Each file is checked on its own
# path, so that the .clang-tidy of its folder applies: a header seen through a source would be
# found under the build's include folders, where no folder's rule is. A header takes the
# compile command of a source near it; Windows-only code has none on Linux.
sources="$(python3 - "$build/compile_commands.json" "$root" <<'EOF'
import json, os, sys
root = sys.argv[2] + "/"
files = {e["file"] for e in json.load(open(sys.argv[1]))}
print("\n".join(sorted(f[len(root):] for f in files
                       if f.startswith(root + "src/") or f.startswith(root + "tools/"))))
EOF
)"
folders="$(dirname $sources | sort -u)"
headers="$(git ls-files 'src/*.h' 'tools/*.h' | while read -r header; do
  if grep -qxF "$(dirname "$header")" <<<"$folders" && ! grep -q '<windows.h>' "$header"; then
    echo "$header"
  fi
done)"
echo "style: clang-tidy naming on $(wc -w <<<"$sources") sources and $(wc -w <<<"$headers") headers"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! printf '%s\n' $sources $headers |
    xargs -P "$jobs" -n 8 clang-tidy -p "$build" --quiet --header-filter='^$' --extra-arg=-Wno-everything >"$log" 2>&1; then
  status=1
fi
# clang-tidy prints "N warnings generated." for what it suppressed; only findings matter.
grep -v -e ' warnings\? generated\.$' -e ' warnings\? treated as errors$' "$log" || true
exit "$status"
