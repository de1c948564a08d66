#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check_completion.sh COMPLETION KIPLO_CLI_FOLDER
# Loads the completion as bash-completion would and completes a few command
# lines against the built kiplo-cli, split into words the way bash splits
# them (":" is a word of its own). Exits 77 (CTest's skip) where
# bash-completion is missing.
set -u
framework=/usr/share/bash-completion/bash_completion
if [ ! -f "$framework" ]; then
  echo "SKIPPED: $framework is missing (Debian package bash-completion)."
  exit 77
fi
source "$framework"
source "$1"
PATH="$2:$PATH"
failed=0

# expect "EXPECTED COMPLETIONS" WORD... (the last word is the one completed)
expect() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_LINE=${COMP_LINE// : /:}
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _kiplo_cli kiplo-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs)
  if [ "$got" = "$expected" ]; then
    echo "ok: '$COMP_LINE' -> $got"
  else
    echo "FAIL: '$COMP_LINE' -> '$got', expected '$expected'"
    failed=1
  fi
}

expect "devices erase fuses info lock ports read reset run verify write" kiplo-cli ""
expect "devices" kiplo-cli --port SIM --quiet dev
expect "eeprom flash" kiplo-cli --port SIM read ""
expect "read write" kiplo-cli --method spi fuses ""
expect "" kiplo-cli fuses read ""
expect "--verbose --verify --version" kiplo-cli --ver
expect "async spi stk500 stk500v2 updi" kiplo-cli --method ""
expect "bootloader isp" kiplo-cli --stk500 ""
# Every method's variant names, whatever --method says.
expect "bootloader isp programmer" kiplo-cli --method stk500 --variant ""
expect "en ja" kiplo-cli --lang ""
# bash-completion takes the port's "SIM:" as typed and offers the rest.
expect "ATtiny1604 ATtiny1606 ATtiny1607 ATtiny1614 ATtiny1616 ATtiny1617 ATtiny1624 ATtiny1626 ATtiny1627 ATtiny1634 ATtiny167" kiplo-cli --port SIM : ATtiny16
expect "COM1 COM10 COM11 COM12 COM13 COM14 COM15 COM16 COM17 COM18 COM19" kiplo-cli info --port COM1
expect "ATmega328 ATmega328P ATmega328PB" kiplo-cli --device ATmega328
exit $failed
