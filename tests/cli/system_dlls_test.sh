#!/usr/bin/env bash
# A Windows program built here needs only DLLs that every Windows has: the C++ runtime,
# winpthreads, zlib, libspng, the format libraries, Qt and the SVG stack are linked in, so the
# .exe runs on its own.
# Usage: system_dlls_test.sh OBJDUMP PROGRAM.exe...
set -euo pipefail
objdump=$1
shift
# Every Windows 10 and 11 has these; the window's (Qt's) need the graphics, text, input and shell
# ones, the SVG helper's GIO the network ones (dnsapi, iphlpapi), which it links but never calls.
system_dll='^(kernel32|user32|gdi32|shell32|advapi32|ole32|oleaut32|shlwapi|ws2_32|bcrypt|ntdll|msvcrt|ucrtbase|comdlg32|imm32|winmm|version|userenv|uxtheme|dwmapi|dwrite|d3d9|d3d11|dxgi|shcore|netapi32|wtsapi32|authz|dnsapi|iphlpapi|api-ms-win-[a-z0-9-]+)\.dll$'
for program in "$@"; do
  [ -n "$program" ] || continue  # a program this build does not make
  dlls=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p')
  foreign=$(echo "$dlls" | tr 'A-Z' 'a-z' | grep -Ev "$system_dll" || true)
  if [ -n "$foreign" ]; then
    echo "$program needs DLLs that Windows does not have: $(echo $foreign)" >&2
    exit 1
  fi
  echo "$(basename "$program"): $(echo $dlls)"
done
