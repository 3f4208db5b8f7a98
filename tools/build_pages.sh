#!/usr/bin/env bash
# The page build as the native build runs it:
#   build_pages.sh <frontend-dir> <out-dir> <account-service-base>
set -euo pipefail
cd "$1"
if [[ ! -d node_modules ]]; then
  echo "build_pages: $1/node_modules is missing; run scripts/setup first" >&2
  exit 1
fi
VITE_ACCOUNT_SERVICE_BASE="$3" npm run --silent build -- --outDir "$2" --emptyOutDir --logLevel warn
