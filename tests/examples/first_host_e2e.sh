#!/usr/bin/env bash
# FirstHostE2E: a host's first steps as the README gives them. The development
# server is started with an accounts file and its init JSON is read from what
# it prints; examples/first_host then runs once per account, each in its own
# process, and each sends the other one text. Both must have heard the
# other's text and exit 0 after their logout and clean-up.
#   first_host_e2e.sh YUB_DEVSERVER FIRST_HOST ACCOUNTS_FILE CASE
# CASE "together" starts both at once; "held" starts bob only once alice's
# text to him was acknowledged, so the server held it and bob hears it at his
# login, through the same receive callback.
set -uo pipefail
devserver="$1" host="$2" accounts="$3" case="$4"
out="$(mktemp -d)"
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$out"
}
trap finish EXIT
fail() {
  echo "FirstHostE2E: $1"
  for f in server.out alice.out bob.out; do echo "--- $f"; cat "$out/$f" 2>/dev/null; done
  exit 1
}

"$devserver" --port 0 --accounts "$accounts" >"$out/server.out" 2>"$out/server.log" &
pids+=($!)
for _ in $(seq 1 300); do
  grep -q '^init json: ' "$out/server.out" && break
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
init="$(sed -n 's/^init json: //p' "$out/server.out")"
[ -n "$init" ] || fail "the server printed no init JSON"
app_key="$(printf '%s' "$init" | sed -n 's/.*"app_key":"\([^"]*\)".*/\1/p')"

# run ACCOUNT PEER: one process per account, with a data folder and a device
# folder of its own; bounded, so that a host that hangs fails the test.
run() {
  mkdir -p "$out/$1/data" "$out/$1/xdg"
  XDG_DATA_HOME="$out/$1/xdg" timeout 240 "$host" "$init" "$out/$1/data" "$app_key" "$1" "$1-token" "$2" \
    >"$out/$1.out" 2>&1
}
run alice bob &
alice=$!
if [ "$case" = held ]; then
  for _ in $(seq 1 600); do
    grep -q '^ack ' "$out/alice.out" 2>/dev/null && break
    kill -0 "$alice" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '"rescode":200' <(grep '^ack ' "$out/alice.out") || fail "alice's text was not acknowledged before bob came"
  grep -q "message [0-9]* from alice to bob held" "$out/server.log" || fail "the server did not hold alice's text"
fi
run bob alice &
bob=$!
wait "$alice"
alice_status=$?
wait "$bob"
bob_status=$?

[ "$alice_status" -eq 0 ] || fail "alice's host exited with $alice_status"
[ "$bob_status" -eq 0 ] || fail "bob's host exited with $bob_status"
# received(ACCOUNT, FROM): ACCOUNT's host printed FROM's text as it arrived.
received() {
  grep '^received ' "$out/$1.out" | grep -F "\"from_id\":\"$2\"" | grep -qF "\"msg_body\":\"hello $1, from $2\""
}
received alice bob || fail "alice did not receive bob's text"
received bob alice || fail "bob did not receive alice's text"
for account in alice bob; do
  grep -q '"rescode":200' <(grep '^ack ' "$out/$account.out") || fail "$account's text was not acknowledged with 200"
  [ "$(tail -n 1 "$out/$account.out")" = done ] || fail "$account's host did not finish"
done
echo "FirstHostE2E.$case: two accounts, one text each way, both logged out and cleaned up"
