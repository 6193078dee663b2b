#!/usr/bin/env bash
# Fresh-root step: the Debian package built, checked, installed and tried (scripts/check-package.sh)
# in the root where the set-up, the build and the tests have just passed. $1 is the build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec scripts/check-package.sh "${1:-build}"
