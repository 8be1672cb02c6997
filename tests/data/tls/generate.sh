#!/usr/bin/env bash
# Generates the TLS files of the Slack tests once; they are committed and valid
# for 50 years, so this only runs again if they must change.
#   ca.pem                    test certificate authority (its key is
#                             discarded: rerun to reissue everything)
#   server.pem / server.key   localhost and 127.0.0.1, issued by the test CA
#   untrusted.pem / .key      localhost and 127.0.0.1, self-signed (not under
#                             the test CA): a server the client must refuse
set -euo pipefail
cd "$(dirname "$0")"
days=18262
san="subjectAltName=DNS:localhost,IP:127.0.0.1"
server_ext="basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
$san"

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days "$days" \
  -subj "/CN=Nudora Test CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

openssl req -newkey rsa:2048 -nodes -sha256 -subj "/CN=localhost" \
  -keyout server.key -out server.csr
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
  -days "$days" -sha256 -extfile <(printf '%s\n' "$server_ext") -out server.pem
rm -f server.csr ca.srl ca.key

openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days "$days" \
  -subj "/CN=localhost" -keyout untrusted.key -out untrusted.pem \
  -addext "$san" -addext "extendedKeyUsage=serverAuth"
