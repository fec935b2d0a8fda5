#!/usr/bin/env bash
# Runs the demo's servers for an end-to-end test until it is sent SIGTERM:
#   demo_servers.sh RUN DATA OUT
# RUN is an empty folder for the servers' state, DATA the program's data folder (it gets the
# demo's accounts.txt); OUT receives one line: the IMAP port, the password, the CA file, the spare
# address, the port of the SMTP server that takes STARTTLS and that of the one with TLS from the
# first byte. The SMTP servers print each message they get on standard output.
set -u
source "$(dirname "$0")/../../scripts/demo/servers.sh"
trap 'demo_stop; exit 0' TERM INT
demo_start "$1" "$2" || { demo_stop; exit 1; }
echo "$DEMO_IMAP_PORT $DEMO_PASSWORD $DEMO_CA $DEMO_SPARE $DEMO_SUBMIT_PORT $DEMO_SMTP_PORT" >"$3.tmp" && mv "$3.tmp" "$3"
while :; do sleep 1; done
