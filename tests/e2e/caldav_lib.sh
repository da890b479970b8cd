# A real CalDAV server and the real sync tool for the sync tests. Source it after
# lib.sh:
#
#   . "$(dirname "$0")/caldav_lib.sh"
#   caldav_start                     # Radicale on a free 127.0.0.1 port, no auth
#   vds sync                         # vdirsyncer between the server and $CALDAV_VDIR
#   caldav report 19920301T000000Z 19920401T000000Z
#
# The server's storage, its config, vdirsyncer's config and status all live in a
# temporary folder; the server is stopped by its pid on every way out.

CALDAV_HOME=$E2E_DIR/caldav
CALDAV_VDIR=$E2E_DIR/vdir          # the folder perpcal-notes sync keeps
CALDAV_PID=
CALDAV_PY=$(dirname "${BASH_SOURCE[0]}")/caldav.py

caldav_stop() {
  if [ -n "$CALDAV_PID" ]; then
    kill -TERM "$CALDAV_PID" 2>/dev/null || true
    local n
    for n in $(seq 50); do kill -0 "$CALDAV_PID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$CALDAV_PID" 2>/dev/null || true
    CALDAV_PID=
  fi
}
caldav_cleanup() { caldav_stop; e2e_cleanup; }
trap caldav_cleanup EXIT

# A port nobody listens on now; the server binds it a moment later.
caldav_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

caldav_start() {
  local tool
  for tool in radicale vdirsyncer khal python3 curl; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is not installed"
  done
  mkdir -p "$CALDAV_HOME" "$CALDAV_VDIR"
  CALDAV_PORT=$(caldav_free_port)
  CALDAV_URL=http://127.0.0.1:$CALDAV_PORT/test/notes/
  cat >"$CALDAV_HOME/radicale.conf" <<CONF
[server]
hosts = 127.0.0.1:$CALDAV_PORT
[auth]
type = none
[storage]
filesystem_folder = $CALDAV_HOME/collections
[logging]
level = warning
CONF
  radicale --config "$CALDAV_HOME/radicale.conf" >"$CALDAV_HOME/radicale.log" 2>&1 &
  CALDAV_PID=$!
  local deadline=$(( $(e2e_now_ms) + E2E_TIMEOUT * 1000 ))
  until curl -s -o /dev/null "http://127.0.0.1:$CALDAV_PORT/"; do
    kill -0 "$CALDAV_PID" 2>/dev/null ||
      e2e_fail "radicale did not start: $(cat "$CALDAV_HOME/radicale.log")"
    [ "$(e2e_now_ms)" -lt "$deadline" ] || e2e_fail "radicale did not answer on $CALDAV_PORT"
    sleep 0.1
  done
  # The calendar the phone would have made.
  curl -s -f -o /dev/null -u test:test -X MKCOL "$CALDAV_URL" \
    -H 'Content-Type: application/xml' --data '<?xml version="1.0"?>
<mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav"><set><prop>
<resourcetype><collection/><C:calendar/></resourcetype></prop></set></mkcol>' ||
    e2e_fail "cannot make the calendar at $CALDAV_URL"
  cat >"$CALDAV_HOME/vdirsyncer.conf" <<CONF
[general]
status_path = "$CALDAV_HOME/status/"

[pair notes]
a = "notes_local"
b = "notes_remote"
collections = null
conflict_resolution = null

[storage notes_local]
type = "filesystem"
path = "$CALDAV_VDIR/"
fileext = ".ics"

[storage notes_remote]
type = "caldav"
url = "$CALDAV_URL"
username = "test"
password.fetch = ["command", "printf", "test"]
CONF
  cat >"$CALDAV_HOME/khal.conf" <<CONF
[calendars]
[[notes]]
path = $CALDAV_VDIR
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
CONF
  vds discover >/dev/null
}

# vdirsyncer on the test's config; its output goes to $CALDAV_HOME/vds.log.
vds() {
  vdirsyncer -c "$CALDAV_HOME/vdirsyncer.conf" "$@" >>"$CALDAV_HOME/vds.log" 2>&1 ||
    e2e_fail "vdirsyncer $* failed: $(tail -5 "$CALDAV_HOME/vds.log")"
}

# The CalDAV client on the test's calendar (see caldav.py).
caldav() { python3 "$CALDAV_PY" "$1" "$CALDAV_URL" "${@:2}"; }

# khal on the vdir, with its own database in the temporary folder.
khal_list() {
  XDG_DATA_HOME=$CALDAV_HOME/khal-data khal -c "$CALDAV_HOME/khal.conf" list \
    --format '{start} {title}' "$@"
}
