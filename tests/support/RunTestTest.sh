#!/usr/bin/env bash
# The sanitized build's test runner (run-test) runs a program a second time only when its first run
# proves that every test passed before LeakSanitizer's tracer crashed at exit. Each case is a
# stand-in program that prints the given first output, exits 1, and on any later run prints a
# passing run and exits 3: a case that runs again ends with 3, one that does not with 1.
# Usage: RunTestTest.sh <path of run-test>
set -uo pipefail
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/standin" <<'STANDIN'
#!/usr/bin/env bash
runs=$1/runs
echo run >>"$runs"
if [ "$(wc -l <"$runs")" -eq 1 ]; then
  printf '%b' "$(cat "$1/first")"
  exit 1
fi
printf '[==========] Running 1 test from 1 test suite.\n[  PASSED  ] 1 test.\n'
exit 3
STANDIN
chmod +x "$work/standin"

esc='\033'
start='[==========] Running 3 tests from 2 test suites.\n'
ran='[==========] 3 tests from 2 test suites ran. (12 ms total)\n'
tracer='Tracer caught signal 11: addr=0x0 pc=0x7f5a1b2c3d4e sp=0x7f5a10fffd30\n==4242==LeakSanitizer has encountered a fatal error.\n==4242==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1\n==4242==HINT: LeakSanitizer does not work under ptrace (strace, gdb, etc)\n'
fail='[  FAILED  ] Suite.Second (3 ms)\n'

# name | expected status | first output
cases=(
  "all passed|3|${start}[ RUN      ] Suite.First\n[       OK ] Suite.First (1 ms)\n${ran}[  PASSED  ] 3 tests.\n${tracer}"
  "all passed, in colour|3|${esc}[0;32m[==========] ${esc}[mRunning 3 tests from 2 test suites.\n${ran}${esc}[0;32m[  PASSED  ] ${esc}[m3 tests.\n${tracer}"
  "passed and skipped|3|${start}${ran}[  PASSED  ] 2 tests.\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] Suite.Third\n${tracer}"
  "failed in colour|1|${start}${esc}[0;31m[  FAILED  ] ${esc}[mSuite.Second (3 ms)\n${ran}[  PASSED  ] 3 tests.\n${tracer}"
  "failed behind another thread's output|1|${start}worker: picture decoded[  FAILED  ] Suite.Second (3 ms)\n${ran}[  PASSED  ] 3 tests.\n${tracer}"
  "not a test program|1|${tracer}"
  "fewer passed than started|1|${start}${ran}[  PASSED  ] 2 tests.\n${tracer}"
  "failed with a summary|1|${start}${fail}${ran}[  PASSED  ] 2 tests.\n[  FAILED  ] 1 test, listed below:\n${fail}\n 1 FAILED TEST\n${tracer}"
  "sanitizer report|1|${start}${ran}[  PASSED  ] 3 tests.\n==4242==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010\n${tracer}"
  "leak report|1|${start}${ran}[  PASSED  ] 3 tests.\n==4242==ERROR: LeakSanitizer: detected memory leaks\n${tracer}"
  "undefined behaviour|1|${start}${ran}[  PASSED  ] 3 tests.\nsrc/a.cpp:12:5: runtime error: signed integer overflow\n${tracer}"
  "tracer crash before the summary|1|${start}${tracer}${ran}[  PASSED  ] 3 tests.\n"
  "two runs in one output|1|${start}${ran}[  PASSED  ] 3 tests.\n${start}${ran}[  PASSED  ] 3 tests.\n${tracer}"
  "failed without the tracer|1|${start}${ran}[  PASSED  ] 3 tests.\n"
)

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r name expected first <<<"$c"
  rm -f "$work/runs"
  printf '%s' "$first" >"$work/first"
  bash "$runner" "$work/standin" "$work" >"$work/out" 2>&1
  status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAILED: $name: run-test returned $status, expected $expected; it printed:"
    sed 's/^/    /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok: $name ($status)"
  fi
done
[ "$failures" -eq 0 ]
