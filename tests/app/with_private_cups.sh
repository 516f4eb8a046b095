#!/usr/bin/env bash
# Runs a test program against a private CUPS server with one cups-pdf queue,
# so printing is tested end to end without touching the machine's own
# printers: cupsd gets its own configuration, socket, spool and logs in a
# temporary folder and is stopped afterwards.
#   with_private_cups.sh PROGRAM [ARGUMENTS...]
# The program sees CUPS_SERVER (the private socket), VELMORA_TEST_PRINTER (the
# queue) and VELMORA_TEST_PRINT_OUT (where the PDFs appear). When the server
# or the queue cannot be set up, it sees VELMORA_TEST_PRINT_SKIP with the
# reason instead and skips its printing cases.
set -uo pipefail

program=("$@")
run_skipped() { export VELMORA_TEST_PRINT_SKIP="$1"; "${program[@]}"; exit $?; }

for tool in cupsd lpadmin lpstat; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null ||
    run_skipped "$tool is not installed (packages cups, printer-driver-cups-pdf)"
done
export PATH=$PATH:/usr/sbin
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
[ -r "$ppd" ] || run_skipped "the cups-pdf driver is not installed (package printer-driver-cups-pdf)"
# The cups-pdf backend runs only as root and reads its configuration from
# /etc/cups; a private server of another user cannot use it.
[ "$(id -u)" -eq 0 ] || run_skipped "the cups-pdf backend needs root (running as $(id -un))"

dir=$(mktemp -d "${TMPDIR:-/tmp}/velmora-cups.XXXXXX")
# The queue's name is also the backend's configuration name; unique per run
# so parallel runs never share /etc/cups/cups-pdf-NAME.conf.
name=velmora$$
backend_conf=/etc/cups/cups-pdf-$name.conf
cupsd_pid=

cleanup() {
  if [ -n "$cupsd_pid" ]; then
    kill -TERM "$cupsd_pid" 2>/dev/null
    wait "$cupsd_pid" 2>/dev/null
  fi
  rm -f "$backend_conf"
  rm -rf "$dir"
}
trap cleanup EXIT

mkdir -p "$dir"/{spool,tmp,cache,state,log,out,ppd,cups-pdf-spool}
chmod 0755 "$dir"
chmod 1777 "$dir/tmp"
cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
FileDevice No
CONF
cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
Browsing No
WebInterface No
DefaultAuthType None
LogLevel warn
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER=$dir/cups.sock
ready=0
for _ in $(seq 1 100); do
  if lpstat -r 2>/dev/null | grep -q "is running"; then ready=1; break; fi
  kill -0 "$cupsd_pid" 2>/dev/null || break
  sleep 0.1
done
if [ "$ready" -ne 1 ]; then
  reason="the private cupsd did not start: $(tail -n 3 "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null | tr '\n' ' ')"
  cleanup; trap - EXIT; cupsd_pid=
  unset CUPS_SERVER
  run_skipped "$reason"
fi

cat >"$backend_conf" <<CONF
Out $dir/out
AnonDirName $dir/out
Spool $dir/cups-pdf-spool
Log $dir/log
Grp root
Label 2
CONF
if ! lpadmin -p TestPDF -E -v "cups-pdf:/$name" -P "$ppd" -o PageSize=A4 \
    >"$dir/log/lpadmin.out" 2>&1; then
  reason="lpadmin could not add the cups-pdf queue: $(tr '\n' ' ' <"$dir/log/lpadmin.out")"
  cleanup; trap - EXIT
  unset CUPS_SERVER
  run_skipped "$reason"
fi

export VELMORA_TEST_PRINTER=TestPDF
export VELMORA_TEST_PRINT_OUT=$dir/out
"${program[@]}"
status=$?
if [ "$status" -ne 0 ]; then
  echo "--- private cupsd error log" >&2
  tail -n 40 "$dir/log/error_log" >&2 2>/dev/null
fi
exit $status
