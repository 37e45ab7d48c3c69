#!/usr/bin/env bash
# Fresh machine: install what is missing, build, start Vantrel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/bin/vantrel
