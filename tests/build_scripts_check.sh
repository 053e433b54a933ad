#!/usr/bin/env bash
# ./scripts/run configures build/ without tests; a later ./scripts/test in the
# same checkout must build and run the tests as they are now, so a test edited
# to fail fails the run. Works on a copy of the checkout (tracked and new
# files, not build folders), so the real build/ is not touched.
#   build_scripts_check.sh SOURCE_DIR
set -euo pipefail
src="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/regsim"
git -C "$src" ls-files -co --exclude-standard -z | tar -C "$src" --null -T - -cf - | tar -C "$work/regsim" -xf -
cd "$work/regsim"

# Without a display the run script builds and then stops before starting the window.
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY ./scripts/run >"$work/run.log" 2>&1 || rc=$?
if [ ! -x build/src/app/regsim ] || ! grep -q "BUILD_TESTING:BOOL=OFF" build/CMakeCache.txt; then
  echo "scripts/run did not build the program with tests off (exit $rc)" >&2
  tail -n 30 "$work/run.log" >&2
  exit 1
fi

cat >>tests/tick_period_test.cpp <<'CPP'

TEST(EditedToFail, InjectedFailure) { FAIL() << "injected by build_scripts_check.sh"; }
CPP
rc=0
./scripts/test -E "^BuildScriptsRebuildTests$" >"$work/test.log" 2>&1 || rc=$?
if [ "$rc" -eq 0 ]; then
  echo "scripts/test passed although a test was edited to fail" >&2
  tail -n 30 "$work/test.log" >&2
  exit 1
fi
if ! grep -q "InjectedFailure" "$work/test.log"; then
  echo "scripts/test failed (exit $rc), but not on the edited test" >&2
  tail -n 60 "$work/test.log" >&2
  exit 1
fi
echo "scripts/test failed on the edited test, as it must (exit $rc)"
