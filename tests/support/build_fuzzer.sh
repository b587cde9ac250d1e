# Sourced by the fuzzers' run scripts: build_fuzzer CLANG++ OUT NAME SOURCE... compiles each source on its
# own with clang (libFuzzer, address and undefined-behaviour sanitizers), all at once and through the
# compiler cache where one is installed (shared by every checkout, as scripts/build sets it up), then links
# OUT/NAME. Needs $root, the checkout. Returns non-zero when a compile or the link fails.
build_fuzzer() {
  local cxx=$1 out=$2 name=$3
  shift 3
  # libstdc++ 12 gates std::expected on the C++20 concepts level, which clang 16 supports but does not
  # announce; the defines tell the header so.
  local flags=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
               -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L -DFMT_HEADER_ONLY -I"$root")
  local launcher=()
  if command -v ccache >/dev/null; then
    launcher=(env CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CORVANE_CCACHE_SIZE:-25G}" ccache)
  fi
  mkdir -p "$out/objects"
  local objects=() pids=() source object pid failed=0
  for source in "$@"; do
    object=${source#"$root"/}
    object="$out/objects/${object//\//_}.o"
    objects+=("$object")
    (cd "$out" && exec "${launcher[@]}" "$cxx" "${flags[@]}" -c "$source" -o "$object") &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [ "$failed" = 0 ] || return 1
  (cd "$out" && "$cxx" "${flags[@]}" "${objects[@]}" -o "$out/$name")
}
