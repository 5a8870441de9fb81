#!/usr/bin/env bash
# Installs what the 64-bit Linux build and its tests need, on Debian, as root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/install-deps.sh"
