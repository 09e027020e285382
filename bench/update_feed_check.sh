#!/usr/bin/env bash
# Runs the update feed benchmark against an https server on 127.0.0.1: makes a throw-away
# certificate for 127.0.0.1 and, in a private mount namespace (needs root), puts it in place of
# the system's CA bundle for the benchmark alone, so the real HTTP client verifies it as usual.
# Usage: bench/update_feed_check.sh [build folder, default build]
set -euo pipefail
build=${1:-build}
program=$(realpath "$build/bench/bench_update_feed_check")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$folder/key.pem" -out "$folder/cert.pem" 2>/dev/null
unshare --mount sh -c "mount --bind '$folder/cert.pem' /etc/ssl/certs/ca-certificates.crt &&
  exec '$program' '$folder/cert.pem' '$folder/key.pem'"
