#!/usr/bin/env bash
# bench/frames/table runs only the variants it reports: a benchmark with no
# argument or its retained:1 variant, never retained:0 or retained:2 (each a
# whole run of its own), nor a benchmark whose name merely starts the same.
# The benchmark programs are stand-ins that select from a fixed list of names
# with the filter they are given, as an extended regular expression, the
# way Google Benchmark does, and write down what they ran.
set -uo pipefail
table="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build/bin"
cat >"$work/names" <<'EOF'
BM_ChatList500_AfterPoll/retained:0/iterations:200/manual_time
BM_ChatList500_AfterPoll/retained:1/iterations:200/manual_time
BM_ChatList500_AfterPoll/retained:2/iterations:200/manual_time
BM_ChatList500_AfterPollTwice/retained:1/iterations:200/manual_time
BM_ChatList500_FirstFrame/retained:0/iterations:60/manual_time
BM_ChatList500_FirstFrame/retained:1/iterations:60/manual_time
BM_ChatList500_FirstFrame/retained:2/iterations:60/manual_time
BM_MusicHome_FirstFrame/iterations:40/manual_time
BM_MusicHome_FirstFrame/repeats:3/threads:1/real_time
BM_MusicHome_FirstFrameCold/iterations:40/manual_time
EOF
for b in bench_chats bench_channels bench_market bench_music bench_gifts bench_stories; do
  cat >"$work/build/bin/$b" <<EOF
#!/usr/bin/env bash
for a in "\$@"; do case "\$a" in --benchmark_filter=*) flt="\${a#--benchmark_filter=}";; esac; done
grep -E -- "\$flt" "$work/names" >>"$work/ran" || true
printf '{"benchmarks": ['
sep=""
grep -E -- "\$flt" "$work/names" | while read -r n; do printf '%s{"name": "%s", "median_ms": 1}' "\$sep" "\$n"; sep=","; done
printf ']}\n'
EOF
  chmod +x "$work/build/bin/$b"
done

"$table" --build "$work/build" --rounds 1 >"$work/out" 2>&1 || { cat "$work/out"; echo "[ FAIL ] the table did not run"; exit 1; }
expected='BM_ChatList500_AfterPoll/retained:1/iterations:200/manual_time
BM_ChatList500_FirstFrame/retained:1/iterations:60/manual_time
BM_MusicHome_FirstFrame/iterations:40/manual_time
BM_MusicHome_FirstFrame/repeats:3/threads:1/real_time'
got="$(sort -u "$work/ran")"
if [ "$got" != "$(sort <<<"$expected")" ]; then
  echo "[ FAIL ] the benchmarks run were:"
  echo "$got"
  exit 1
fi
grep -q "| chat list | one row (poll) | BM_ChatList500_AfterPoll | 1.00 " "$work/out" || {
  cat "$work/out"
  echo "[ FAIL ] the figure of the variant run is not in the table"
  exit 1
}
echo "[  OK  ] the table runs the variants it reports and no other"
