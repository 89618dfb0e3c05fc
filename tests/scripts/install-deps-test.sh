#!/usr/bin/env bash
# scripts/install-deps waits while another process holds the package manager's
# lock, says so, and goes on once it is released; when the wait runs out it
# says which command to run again. apt-get, dpkg-query and sudo are stand-ins
# on PATH; the lock is a file of the test's own, held with fcntl as dpkg does.
set -uo pipefail
script="$1"
work="$(mktemp -d)"
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$work"' EXIT
fails=0
passes=0
check() { # name, condition result
  if [ "$2" = 0 ]; then passes=$((passes + 1)); echo "[  OK  ] $1"
  else fails=$((fails + 1)); echo "[ FAIL ] $1"; fi
}
# Waits up to 30 s for a condition; a bounded look, not a fixed pause.
until_true() {
  local i
  for i in $(seq 300); do eval "$1" && return 0; sleep 0.1; done
  return 1
}

mkdir "$work/bin"
# Nothing is installed, so every package is "missing" and apt-get is called.
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
exit 1
SH
cat >"$work/bin/sudo" <<'SH'
#!/bin/sh
exec "$@"
SH
# apt-get logs its sub-command; FAKE_APT_LOCKFAILS makes the first N calls
# fail as apt-get does when it loses the race for the lock.
cat >"$work/bin/apt-get" <<'SH'
#!/bin/bash
n=$(cat "$FAKE_APT_DIR/count" 2>/dev/null || echo 0)
echo $((n + 1)) >"$FAKE_APT_DIR/count"
if [ "$n" -lt "${FAKE_APT_LOCKFAILS:-0}" ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 1 (apt-get)" >&2
  exit 100
fi
for a in "$@"; do case "$a" in update|install) echo "$a" >>"$FAKE_APT_DIR/log";; esac; done
SH
chmod +x "$work/bin/"*

hold() { # holds $work/lock with an fcntl write lock until killed
  perl -e '
    use Fcntl;
    open(my $fh, ">>", $ARGV[0]) or die "open: $!";
    my $fl = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0);
    fcntl($fh, F_SETLK, $fl) or die "lock: $!";
    open(my $ok, ">", "$ARGV[0].held"); close $ok;
    sleep 1000;' "$work/lock" &
  holder=$!
  until_true '[ -e "$work/lock.held" ]'
}
run() { # runs install-deps in the background with the test's stand-ins
  rm -f "$work/log" "$work/count" "$work/out"
  PATH="$work/bin:$PATH" FAKE_APT_DIR="$work" KELVO_APT_LOCKS="$work/lock" \
    KELVO_SETUP_COMMAND="scripts/test" "$script" >"$work/out" 2>&1 &
  runner=$!
}

# 1. Held, then released: it waits and says so, runs nothing meanwhile, goes on.
hold
KELVO_APT_LOCK_WAIT=60 run
until_true 'grep -q "waiting for it" "$work/out"'
check "says that it waits while the lock is held" $?
[ ! -e "$work/log" ]
check "runs no apt-get while the lock is held" $?
kill "$holder"; wait "$holder" 2>/dev/null; holder=""; rm -f "$work/lock.held"
wait "$runner"
check "goes on and succeeds once the lock is released" $?
grep -q "going on" "$work/out"
check "says that it goes on" $?
[ "$(tr '\n' ' ' <"$work/log")" = "update install " ]
check "updates, then installs" $?

# 2. Held for longer than the wait: it gives up and names the command to run again.
hold
KELVO_APT_LOCK_WAIT=1 run
wait "$runner"
[ $? -ne 0 ]
check "fails when the wait runs out" $?
grep -q "run again:  scripts/test" "$work/out"
check "names the command to run again" $?
[ ! -e "$work/log" ]
check "runs no apt-get when it never got the lock" $?
kill "$holder"; wait "$holder" 2>/dev/null; holder=""; rm -f "$work/lock.held"

# 3. Free when looked at, taken by someone else before apt-get: it tries again.
FAKE_APT_LOCKFAILS=1 KELVO_APT_LOCK_WAIT=60 run
wait "$runner"
check "tries again after apt-get lost the race for the lock" $?
[ "$(tr '\n' ' ' <"$work/log")" = "update install " ]
check "still updates, then installs" $?

# 4. Another failure than the lock is not waited on.
cat >"$work/bin/apt-get" <<'SH'
#!/bin/sh
echo "E: Unable to locate package nope" >&2
exit 100
SH
KELVO_APT_LOCK_WAIT=60 run
wait "$runner"
[ $? -ne 0 ] && ! grep -q "run again" "$work/out"
check "stops at once on another apt-get failure" $?

[ "$fails" = 0 ] || { echo "--- last output:"; cat "$work/out"; }
echo "$passes passed, $fails failed"
[ "$fails" = 0 ]
