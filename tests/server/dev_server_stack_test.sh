#!/usr/bin/env bash
# `./dev server`'s stack as a person starts it (server/dev_server.sh on a book folder of its own and free
# ports): the door answers over TLS with the local authority and refuses plain HTTP, a procedure call
# goes through it, the desk's command lets a claimed number go, the page service listens on no TCP port
# and on a socket no other account reaches, the database listens on no network address and lets neither
# the program's old account nor the schema's owner log on, and everything ends with the script.
#
#   tests/server/dev_server_stack_test.sh PAGE-SERVICE-PROGRAM
set -uo pipefail

service_bin=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d "${TMPDIR:-/tmp}/qentara-stack-XXXXXX")
chmod 755 "$home"
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# Ports of the script's own, held while it runs.
. "$here/tests/support/reserve_port.sh"
reserve_port
db_port=$reserved
reserve_port
door_port=$reserved

QENTARA_HOME="$home" QENTARA_DB_PORT=$db_port QENTARA_DOOR_PORT=$door_port \
  "$here/server/dev_server.sh" "$service_bin" >"$home/stack.log" 2>&1 &
stack=$!
cleanup() {
  kill -TERM "$stack" 2>/dev/null
  wait "$stack" 2>/dev/null
  pgrep -f "$home" >/dev/null && pkill -KILL -f "$home"
  rm -rf "$home"
}
trap cleanup EXIT

ca="$home/server/tls/ca.crt"
door() {  # sends the request over TLS to the door, trusting the local authority; prints the reply
  printf '%b' "$1" | timeout 10 openssl s_client -quiet -connect "127.0.0.1:$door_port" -CAfile "$ca" \
    -verify_return_error -servername localhost 2>/dev/null
}
for _ in $(seq 1 120); do
  [ -f "$ca" ] && door 'GET /data/newver.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' | grep -q '^6\.' && break
  kill -0 "$stack" 2>/dev/null || break
  sleep 0.5
done

reply=$(door 'GET /data/newver.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n')
[[ "$reply" == "HTTP/1.1 200"* ]] || fail "the door did not serve the version file: $reply"

body='{"procedure":"sp_trylogon","values":{"@z_user_no":"u1","@z_pswd":"p","@z_pswd2":"p","@z_nick":"n","@z_right":"0","@z_logon_type":"1"}}'
reply=$(door "POST /door/logon HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: ${#body}\r\n\r\n$body")
[[ "$reply" == *'"@z_state":3'* && "$reply" == *'"credential":"'* ]] || fail "a log-on through the door: $reply"

# A number somebody claimed first is given back to its owner by the desk, and the other claims nothing.
claim() {
  door "GET /flsh/claim.asp?ano=318273645501&soft_no= HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Installation-Secret: $(printf '%064d' "$1")\r\n\r\n"
}
[[ "$(claim 1)" == "HTTP/1.1 200"*$'\r\n\r\n1' ]] || fail "the first claim: $(claim 1)"
[[ "$(claim 2)" == "HTTP/1.1 403"* ]] || fail "a second installation's claim was not refused"
released=$(printf '%064d\n' 2 | QENTARA_HOME="$home" QENTARA_DB_PORT=$db_port "$here/server/dev_desk.sh" \
  "$service_bin" release 318273645501 2>&1)
[[ "$released" == "Gave 318273645501 back to its owner (1 of its 2 numbers were another secret's): its installation uses them at once." ]] ||
  fail "the desk's release: $released"
[[ "$(claim 1)" == "HTTP/1.1 403"* ]] || fail "the first claimer kept the number after the release: $(claim 1)"
[[ "$(claim 2)" == "HTTP/1.1 200"* ]] || fail "the owner's claim after the release: $(claim 2)"

plain=$( (exec 3<>"/dev/tcp/127.0.0.1/$door_port" && printf 'GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' >&3 &&
  timeout 5 cat <&3) 2>/dev/null | head -1)
[[ "$plain" == "HTTP/1.1 400"* ]] || fail "plain HTTP to the door was not refused: $plain"

# The page service listens on its socket alone, on no TCP port.
pages_socket="$home/server/sockets/pages-1.sock"
pages_pid=$(pgrep -f -- "--socket $pages_socket" | head -1)
[ -n "$pages_pid" ] || fail "no page service on $pages_socket"
inodes=$(ls -l "/proc/$pages_pid/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p')
listening=$(awk '$4 == "0A" { print $10 }' /proc/net/tcp /proc/net/tcp6 | grep -Fxf <(printf '%s\n' $inodes))
[ -z "$listening" ] || fail "the page service listens on a TCP port"
# On its socket the door's word names the caller; no other account gets there at all.
seen=$(curl -s --max-time 5 --unix-socket "$pages_socket" -H 'X-Real-IP: 198.51.100.7' http://x/littlep/ipseek.asp)
[ "$seen" = 198.51.100.7 ] || fail "the door's socket did not name the caller: $seen"
if [ "$(id -u)" -eq 0 ]; then
  runuser -u nobody -- curl -s --max-time 5 --unix-socket "$pages_socket" http://x/littlep/ipseek.asp &&
    fail "another account reached the page service's socket"
fi

# Nothing of the database listens on the network.
(exec 3<>"/dev/tcp/127.0.0.1/$db_port") 2>/dev/null && fail "the database listens on 127.0.0.1:$db_port"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
socket="$home/server/pgdata"
for user in qntzpsvr01 qntzp_owner; do
  if PGPASSWORD=h27wd913 PGCONNECT_TIMEOUT=5 "$pgbin/psql" -h "$socket" -p "$db_port" -U "$user" -d qntzpsvr01 \
    -c 'SELECT 1' >/dev/null 2>&1; then
    fail "$user logged on to the database"
  fi
done

kill -TERM "$stack"
wait "$stack"
sleep 1
pgrep -af "$home" >&2 && fail "something of the stack outlived it"
if [ "$failures" -gt 0 ]; then
  echo "--- dev_server.sh said:" >&2
  grep -v ' GET \| POST ' "$home/stack.log" >&2
  exit 1
fi
echo "The stack of ./dev server: door, page service and database as they should be."
