#!/usr/bin/env bash
# unstarted-cases.sh BUILD_DIR: of the cases the last ctest run in BUILD_DIR failed
# (Testing/Temporary/LastTestsFailed.log), prints those that never started: GoogleTest
# cases whose output (Testing/Temporary/LastTest.log) holds no "[==========] Running" line,
# as a Wine process that dies while it starts leaves them; one name a line. A case that ran
# and failed in its own code is never among them, nor a case that is not a GoogleTest one.
set -euo pipefail
temporary=$1/Testing/Temporary
failed=$temporary/LastTestsFailed.log
[ -s "$failed" ] || exit 0
awk '
  FNR == NR {
    # LastTest.log: a block per case, from "N/M Test: name" to its result.
    if (match($0, /^[0-9]+\/[0-9]+ Test: /)) {
      name = substr($0, RLENGTH + 1)
      gtest[name] = 0
      started[name] = 0
      next
    }
    if (name == "")
      next
    if (index($0, "Command: ") == 1 && index($0, "--gtest_filter=") > 0)
      gtest[name] = 1
    else if (index($0, "[==========] Running ") > 0)
      started[name] = 1
    else if (index($0, "\"" name "\" end time:") == 1)
      name = ""
    next
  }
  {
    # LastTestsFailed.log: "number:name".
    colon = index($0, ":")
    failedName = substr($0, colon + 1)
    if ((failedName in gtest) && gtest[failedName] && !started[failedName])
      print failedName
  }
' "$temporary/LastTest.log" "$failed"
