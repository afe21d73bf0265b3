#!/usr/bin/env bash
# A Windows program built here needs only DLLs that every Windows has: the C++ runtime,
# winpthreads, zlib and libspng are linked in, so the .exe runs on its own.
# Usage: system_dlls_test.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
system_dll='^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|shlwapi|ws2_32|bcrypt|ntdll|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
for program in "$@"; do
  dlls=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
  foreign=$(echo "$dlls" | tr 'A-Z' 'a-z' | grep -Ev "$system_dll" || true)
  if [ -n "$foreign" ]; then
    echo "$program needs DLLs that Windows does not have: $(echo $foreign)" >&2
    exit 1
  fi
  echo "$(basename "$program"): $(echo $dlls)"
done
