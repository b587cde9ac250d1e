#!/usr/bin/env bash
# expect_error.sh <compiler> <file> <flags...>: passes when the file fails to compile because of a format
# string check, fails when it compiles or fails for another reason.
compiler=$1 file=$2
shift 2
if out=$("$compiler" -fsyntax-only "$@" "$file" 2>&1); then
  echo "compiled, but must not: $file"
  exit 1
fi
if grep -q "format" <<<"$out" && grep -q "logf_bad_format.cpp" <<<"$out"; then
  echo "refused as expected"
  exit 0
fi
echo "failed for another reason:"
echo "$out" | head -20
exit 1
