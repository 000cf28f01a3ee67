#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test through CTest, then runs each fuzz target for a short while.
# Tests need no display or sound card: GUI tests run offscreen, and a private D-Bus session with
# an unlocked keyring gives them a real credential store.
#   KESTREL_BUILD_DIR, KESTREL_FUZZ_BUILD_DIR  build folders (build, build-fuzz)
#   KESTREL_FUZZ_SECONDS                       run time of each fuzz target (25; 0 skips fuzzing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KESTREL_BUILD_DIR:-$root/build}"
fuzz_build="${KESTREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
fuzz_seconds="${KESTREL_FUZZ_SECONDS:-25}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKESTREL_SANITIZE=ON -DKESTREL_BENCH=OFF -DKESTREL_UNITY_BUILD=ON
cmake --build "$build" -j"$(nproc)"
if [ "$fuzz_seconds" -gt 0 ]; then
    cmake -S "$root" -B "$fuzz_build" -DKESTREL_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$fuzz_build" -j"$(nproc)"
fi

# Any sanitizer report ends the test program with an error; leaks of libraries outside the
# project are listed in the one suppression file.
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer.supp:print_suppressions=0"

export HOME="$(mktemp -d)"
export QTWEBENGINE_DISABLE_SANDBOX=1
status=0
dbus-run-session -- sh -c '
    printf %s kestrel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    exec ctest --test-dir "$1" --output-on-failure -j"$(nproc)"' sh "$build" || status=1

# A short run of each fuzz target from its committed seeds, so a regression shows here; new
# inputs go to a scratch folder. README.md says how to run them longer.
if [ "$fuzz_seconds" -gt 0 ]; then
    # One target per core at a time; each reports in the order of the list.
    fuzz_one() {
        local target=$1 name scratch
        name=$(basename "$target")
        scratch=$(mktemp -d)
        if "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 "$scratch" \
            "$root/fuzz/corpus/${name#fuzz_}" >"$scratch.log" 2>&1; then
            echo "$name: $(grep -o 'number_of_executed_units: [0-9]*' "$scratch.log" | cut -d' ' -f2) inputs, no finding"
        else
            echo "$name: FAILED"
            tail -n 40 "$scratch.log"
            return 1
        fi
    }
    targets=("$fuzz_build"/fuzz/fuzz_*)
    reports=$(mktemp -d)
    for ((i = 0; i < ${#targets[@]}; i += $(nproc))); do
        pids=()
        for target in "${targets[@]:i:$(nproc)}"; do
            fuzz_one "$target" >"$reports/$(basename "$target")" 2>&1 &
            pids+=($!)
        done
        for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    done
    for target in "${targets[@]}"; do cat "$reports/$(basename "$target")"; done
fi
exit $status
