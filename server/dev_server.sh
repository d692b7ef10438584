#!/usr/bin/env bash
# A local community server for a person trying the program: a PostgreSQL cluster under the book folder
# (created the first time), its schema and accounts (brought up to date on every start), the page
# service and the door in front of it (nginx with TLS, its certificates signed by a local authority made
# the first time), all in the foreground. Ctrl-C stops them all. Run through `./dev server`, which builds
# the page service first.
#
#   server/dev_server.sh PAGE-SERVICE-PROGRAM
#
# QENTARA_HOME chooses the book folder as for the program. QENTARA_DOOR_PORT (18443) is the door on
# 127.0.0.1, the only port anybody reaches; the page services listen on Unix sockets in a folder that
# only their account and the door's workers may enter, and on nothing else; QENTARA_PAGE_SERVICES (1)
# how many page services the door shares its requests between; QENTARA_DB_PORT (15432) names the
# database's socket: the database listens on no network address. A page service that dies is started
# again meanwhile. Started as root, each part runs under an unprivileged account of its own (made the
# first time; server/README.md, "Who runs what").
set -euo pipefail

# As an absolute path: the page services start from / (no folder of the caller's stays in use).
service_bin=$(realpath -e "$1")
here=$(cd "$(dirname "$0")" && pwd)
book=${QENTARA_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/QentaraZp}
db_port=${QENTARA_DB_PORT:-15432}
door_port=${QENTARA_DOOR_PORT:-18443}
services=${QENTARA_PAGE_SERVICES:-1}
srv="$book/server"
data="$srv/pgdata"
logdir="$srv/log"
www="$srv/www"
tls="$srv/tls"
door="$srv/door"
sockets="$srv/sockets"
dbsocket="$srv/dbsocket"
pgbin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)

# Each part runs under an account of its own when started as root: the cluster as `qentara` (PostgreSQL
# refuses root), the page services as `qentara-pages`, nginx's workers as `qentara-door`; each account is
# made the first time, without a home or a shell. Started by a person, everything runs as that person.
ensure_account() {
  local _
  for _ in 1 2 3 4 5; do
    id -u "$1" >/dev/null 2>&1 && return 0
    # Another start may be making it at the same moment (or holding /etc/passwd): look again.
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$1" \
      2>/dev/null && return 0
    sleep 1
  done
  id -u "$1" >/dev/null 2>&1 || { echo "Could not make the system account $1." >&2; exit 1; }
}
if [ "$(id -u)" -eq 0 ]; then
  owner=qentara
  pages_account=qentara-pages
  door_account=qentara-door
  for account in "$owner" "$pages_account" "$door_account"; do ensure_account "$account"; done
  run_as() { setpriv --reuid="$1" --regid="$(id -g "$1")" --init-groups -- "${@:2}"; }
  as_owner() { (cd / && run_as "$owner" "$@"); }
else
  owner=$(id -un)
  as_owner() { (cd / && "$@"); }
fi

mkdir -p "$srv" "$www" "$door/temp" "$sockets" "$dbsocket"
if [ "$(id -u)" -eq 0 ]; then
  # The accounts must pass through the folders above the server's (root's home is closed to others):
  # each gets the right to pass through those folders, nothing more.
  for account in "$owner" "$pages_account" "$door_account"; do
    path=""
    IFS=/ read -ra parts <<<"${srv#/}"
    for part in "${parts[@]}"; do
      path="$path/$part"
      run_as "$account" test -x "$path" || setfacl -m "u:$account:x" "$path"
    done
  done
  mkdir -p "$data" "$logdir"
  chown "$owner" "$data" "$logdir"
  # The page sockets' folder is the page services' own; the door's workers enter it as its group, which
  # the sockets take. The database's socket lies in a folder of the cluster's account, which the page
  # services enter as its group: the door's workers reach no database at all.
  chown "$pages_account:$(id -gn "$door_account")" "$sockets"
  chmod 2710 "$sockets"
  chown "$owner:$(id -gn "$pages_account")" "$dbsocket"
  chmod 2710 "$dbsocket"
  # The page service's program, where its account may run it (the build folder may lie in a home that
  # is closed to it).
  mkdir -p "$srv/bin"
  install -m 0755 "$service_bin" "$srv/bin/qentara_server"
  service_bin="$srv/bin/qentara_server"
  as_pages=(setpriv --reuid="$pages_account" --regid="$(id -g "$pages_account")" --init-groups --)
else
  mkdir -p "$data" "$logdir"
  chmod 700 "$sockets" "$dbsocket"
  as_pages=()
fi
chmod 700 "$data"
chmod 755 "$door"

# Passwords made here once: the administrator's (the cluster's superuser) and the page service's.
for pass in admin.pass pages.pass; do
  if [ ! -s "$srv/$pass" ]; then
    (umask 077 && head -c 24 /dev/urandom | base64 | tr -d '/+=\n' >"$srv/$pass")
  fi
done
admin_pass=$(cat "$srv/admin.pass")
pages_pass=$(cat "$srv/pages.pass")

if [ ! -f "$data/PG_VERSION" ]; then
  echo "Creating the community server's database cluster in $data"
  pwfile="$logdir/initdb.pw"
  (umask 077 && printf '%s\n' "$admin_pass" >"$pwfile")
  [ "$(id -u)" -ne 0 ] || chown "$owner" "$pwfile"
  as_owner "$pgbin/initdb" -D "$data" -U qntadmin --pwfile="$pwfile" --auth-local=scram-sha-256 \
    --auth-host=scram-sha-256 --encoding=UTF8 --locale=C.UTF-8 >"$logdir/initdb.log"
  rm -f "$pwfile"
fi

# The database listens on no network address: its socket lies in a folder of its own, which only its
# account and the page services' can enter. Added once (the last line wins over an earlier layout's).
conf_marker="# qentara: reached through its socket's own folder only"
restart_cluster=0
if ! grep -qF "$conf_marker" "$data/postgresql.conf"; then
  as_owner tee -a "$data/postgresql.conf" >/dev/null <<EOF
$conf_marker
listen_addresses = ''
unix_socket_directories = '$dbsocket'
EOF
  restart_cluster=1
fi

# Who may log on, and how: the administrator, and the page service's account to its database, each with
# its password whatever the local account (the socket's folder keeps others from even asking). Nobody
# else, from anywhere (the program's old account cannot log on at all).
hba_new=$(
  cat <<'EOF'
# Written by dev_server.sh on every start.
local all qntadmin scram-sha-256
local qntzpsvr01 qntzp_pages scram-sha-256
local all all reject
host all all all reject
EOF
)
hba_changed=0
if [ "$(cat "$data/pg_hba.conf")" != "$hba_new" ]; then
  printf '%s\n' "$hba_new" | as_owner tee "$data/pg_hba.conf" >/dev/null
  hba_changed=1
fi

stop_cluster() { as_owner "$pgbin/pg_ctl" -D "$data" -m fast stop >/dev/null 2>&1 || true; }
start_cluster() {
  if ! as_owner "$pgbin/pg_ctl" -D "$data" -l "$logdir/postgresql.log" -o "-p $db_port" -w -t 60 start >/dev/null; then
    echo "The database did not start; the end of $logdir/postgresql.log says why:" >&2
    tail -n 5 "$logdir/postgresql.log" >&2
    exit 1
  fi
}
if ! as_owner "$pgbin/pg_ctl" -D "$data" status >/dev/null 2>&1; then
  start_cluster
elif [ "$restart_cluster" -eq 1 ]; then
  stop_cluster
  start_cluster
elif [ "$hba_changed" -eq 1 ]; then
  as_owner "$pgbin/pg_ctl" -D "$data" reload >/dev/null
fi

# The administrator's password goes in the environment of these commands alone (never a command line).
psql_admin() {
  PGPASSWORD=$admin_pass "$pgbin/psql" -h "$dbsocket" -p "$db_port" -U qntadmin -v ON_ERROR_STOP=1 -tAq -X "$@"
}
if [ "$(psql_admin -d postgres -c "SELECT 1 FROM pg_database WHERE datname = 'qntzpsvr01'")" != 1 ]; then
  PGPASSWORD=$admin_pass "$pgbin/createdb" -h "$dbsocket" -p "$db_port" -U qntadmin qntzpsvr01
fi

# The schema and the accounts, as the administrator; then the page service's password (through psql's
# input, never its command line).
if ! PGPASSWORD=$admin_pass "$service_bin" --load-schema --db-host "$dbsocket" --db-port "$db_port" \
  --db-name qntzpsvr01 --db-user qntadmin; then
  stop_cluster
  exit 1
fi
printf "\\\\set pw '%s'\nALTER ROLE qntzp_pages PASSWORD :'pw';\n" "$pages_pass" | psql_admin -d qntzpsvr01

# Files the pages hand out: a message page and the version file to start with; update files go to zip/
# and chm/, e-books wherever their addresses say. Files already there are kept.
mkdir -p "$www/zip" "$www/chm" "$www/ebook"
cp -rn "$here/www/." "$www/"

# The door's certificates (made once) and its configuration (made on every start).
"$here/door/make_certificates.sh" "$tls"
upstreams=""
for ((i = 1; i <= services; i++)); do upstreams="${upstreams}server unix:$sockets/pages-$i.sock max_fails=0; "; done
user_line=""
[ "$(id -u)" -ne 0 ] || user_line="user $door_account $(id -gn "$door_account");"
sed -e "s|@WORKERS@|auto|" -e "s|@USER@|$user_line|" -e "s|@PREFIX@|$door|g" -e "s|@UPSTREAMS@|$upstreams|" \
  -e "s|@LISTEN@|127.0.0.1:$door_port|" -e "s|@CERT@|$tls/door.crt|" -e "s|@KEY@|$tls/door.key|" \
  "$here/door/nginx.conf.in" >"$door/nginx.conf"

# Ctrl-C ends everything below; the cluster stops on the way out. A page service that died otherwise is
# started again (loading nothing, it has nothing to redo); one that cannot even start gives up after a
# few tries, and so does everything.
set +e
supervise() {
  local n=$1 child="" quick=0 started status
  trap '[ -z "$child" ] || kill -TERM "$child" 2>/dev/null; wait "$child" 2>/dev/null; exit 0' TERM
  while :; do
    started=$(date +%s)
    # The service itself is the child (exec), which the trap above stops.
    (cd / && PGPASSWORD=$pages_pass exec "${as_pages[@]}" "$service_bin" --socket "$sockets/pages-$n.sock" \
      --root "$www" --db-host "$dbsocket" --db-port "$db_port" --db-name qntzpsvr01 --db-user qntzp_pages) &
    child=$!
    wait "$child"
    status=$?
    child=""
    if [ $(($(date +%s) - started)) -lt 5 ]; then quick=$((quick + 1)); else quick=0; fi
    if [ "$quick" -ge 5 ]; then
      echo "Page service $n ended (status $status) five times just after starting: giving up." >&2
      exit 1
    fi
    echo "Page service $n ended (status $status); starting it again." >&2
    sleep 1
  done
}
pids=()
for ((i = 1; i <= services; i++)); do
  supervise "$i" &
  pids+=($!)
done
nginx -p "$door" -c "$door/nginx.conf" -e "$door/error.log" &
door_pid=$!
pids+=("$door_pid")
stopping=0
stop_all() {
  stopping=1
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
}
trap stop_all INT TERM
echo "Community server: the door on https://127.0.0.1:$door_port (authority $tls/ca.crt), $services page" \
  "service(s) on sockets in $sockets, database qntzpsvr01 on its socket in $dbsocket; files from $www. Ctrl-C stops it."
# Whichever ends first (a signal, the door, a page service that gave up) ends the others.
wait -n "${pids[@]}"
[ "$stopping" -eq 1 ] || echo "A part of the community server ended; stopping the rest." >&2
stop_all
wait "${pids[@]}" 2>/dev/null
stop_cluster
