#!/bin/bash
# Runs one test command of the sanitizer build. LeakSanitizer's own tracer
# now and then crashes while it stops the threads of a process that drew
# through Mesa, after the test has passed ("Tracer caught signal 11"): that
# is a fault of the tool at exit, not a report about this code, so such a
# run is made once more. Every other outcome, leak reports included, is the
# test's own. The output is held in memory, so a run stopped for its time
# leaves no file behind.
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ] && [[ $output == *"LeakSanitizer has encountered a fatal error"* ]] &&
   [[ $output == *"Tracer caught signal"* ]] &&
   [[ $output != *"ERROR: LeakSanitizer: detected memory leaks"* ]]; then
  echo "sanitizer-test: LeakSanitizer's tracer crashed; running the test once more"
  "$@"
  status=$?
fi
exit $status
