#!/usr/bin/env bash
# `./dev server`'s stack as a person starts it (server/dev_server.sh on a book folder of its own and free
# ports, two page services): the door answers over TLS with the local authority and refuses plain HTTP, a
# procedure call goes through it, the desk's command lets a claimed number go, the page services listen
# on no TCP port and on sockets no other account reaches, the database listens on no network address,
# lets neither the program's old account nor the schema's owner log on and nobody without a password;
# started as root, each part runs under an account of its own; both page services killed, the door
# answers again within 2 s of their return; and everything ends with the script.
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

QENTARA_HOME="$home" QENTARA_DB_PORT=$db_port QENTARA_DOOR_PORT=$door_port QENTARA_PAGE_SERVICES=2 \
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

# Nothing of the database listens on the network, and nobody logs on without a password.
(exec 3<>"/dev/tcp/127.0.0.1/$db_port") 2>/dev/null && fail "the database listens on 127.0.0.1:$db_port"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
socket="$home/server/dbsocket"
for user in qntzpsvr01 qntzp_owner; do
  if PGPASSWORD=h27wd913 PGCONNECT_TIMEOUT=5 "$pgbin/psql" -h "$socket" -p "$db_port" -U "$user" -d qntzpsvr01 \
    -c 'SELECT 1' >/dev/null 2>&1; then
    fail "$user logged on to the database"
  fi
done
for user in qntadmin qntzp_pages; do
  said=$(env -u PGPASSWORD PGPASSFILE=/nonexistent "$pgbin/psql" -h "$socket" -p "$db_port" -U "$user" \
    -d qntzpsvr01 -w -c 'SELECT 1' 2>&1) || [[ "$said" != *"no password supplied"* ]] && fail "$user: $said"
done

# Started as root: the page services neither root nor the cluster's owner, nginx's workers in the
# sockets' group alone, which reaches no database.
service_pid() { pgrep -f -- "--socket $home/server/sockets/pages-$1.sock" | head -1; }
if [ "$(id -u)" -eq 0 ]; then
  door_master=$(pgrep -f -- "-p $home/server/door " | head -1)
  accounts="$(stat -c %U "$home/server/pgdata") $(ps -o user:20= -p "$(service_pid 1)") $(ps -o user:20=,group:20= \
    --ppid "$door_master" | sort -u | xargs)"
  [ "$accounts" = "qentara qentara-pages qentara-door qentara-door" ] || fail "cluster, pages, door: $accounts"
  for pid in $(pgrep -P "$door_master"); do
    grep -q "^Groups:[[:space:]]*$(id -g qentara-door)[[:space:]]*$" "/proc/$pid/status" ||
      fail "a door worker is in other groups: $(grep ^Groups: "/proc/$pid/status")"
  done
  setpriv --reuid=qentara-door --regid=qentara-door --init-groups -- test -x "$socket" &&
    fail "the door's account reaches the database's socket"
fi

# Both page services killed: the supervisor starts them again after a second. The door, asked all the
# while as the program's retries ask it, answers every request from 2 s after the first one is back:
# none of its workers keeps them out of its turn for 10 s. 16 requests at once reach every worker,
# each from an address of its own (the door's limits are per address).
now_ms() { date +%s%3N; }
door_burst() {  # "16 200" when all 16 are answered
  seq 11 26 | xargs -P 16 -I{} curl -s -o /dev/null -w '%{http_code}\n' --max-time 5 --cacert "$ca" \
    --interface 127.0.0.{} "https://127.0.0.1:$door_port/data/newver.txt" | sort | uniq -c | xargs
}
kill -KILL "$(service_pid 1)" "$(service_pid 2)"
killed=$(now_ms)
until curl -s -o /dev/null --unix-socket "$home/server/sockets/pages-1.sock" -H 'X-Real-IP: 192.0.2.7' \
  http://x/littlep/ipseek.asp || [ $(($(now_ms) - killed)) -gt 30000 ]; do door_burst >/dev/null; done
back=$(now_ms) whole=""
while [ $(($(now_ms) - back)) -lt 2000 ]; do
  [ -n "$whole" ] || [ "$(door_burst)" != "16 200" ] || whole=$(($(now_ms) - back))
done
for _ in 1 2 3 4; do
  [ "$(door_burst)" = "16 200" ] || fail "$(($(now_ms) - back)) ms after a page service was back: $(door_burst)"
done
echo "A page service was back $((back - killed)) ms after the kill; 16 at once answered ${whole:-2000+} ms after."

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
