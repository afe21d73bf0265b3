#!/usr/bin/env bash
# veskaro-cli.exe writing to a console under wine: its Chinese texts must arrive as UTF-16, which
# wine's console turns into the terminal's UTF-8. UTF-8 bytes written as they are would be read
# in the console's code page and garbled. A pseudo-terminal from script(1) plays the console.
# No emoji here: wine 8's console turns each half of a surrogate pair into U+FFFD by itself.
# Usage: console_under_wine_test.sh WINE_RUN CLI_EXE
set -euo pipefail
wine_run=$1
cli=$2
. "$(dirname "$0")/preamble.sh"

on_console() {  # what the terminal shows for `veskaro-cli.exe ARGUMENTS...`, on lines too wide to wrap
  # script(1) hands its command to $SHELL, which may be a shell that does not read bash's
  # quoting (printf %q writes $'…' for bytes the locale does not call printable): the command
  # goes to bash in a file of its own.
  printf 'stty cols 9999; exec %s\n' "$(printf '%q ' "$wine_run" "$cli" "$@")" >console.sh
  SHELL=/bin/sh script -qec "bash console.sh" /dev/null | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g'
}

expect_text() {  # expect_text TEXT OUTPUT
  if [[ "$2" != *"$1"* ]]; then
    echo "expected on the console: $1" >&2
    echo "got: $2" | od -c | head -20 >&2
    exit 1
  fi
}

expect_text '无法读取图片文件“无此 文件.png”：文件不存在' "$(on_console '无此 文件.png')"
expect_text '用法：veskaro-cli 源图片' "$(on_console --help)"
# Longer than the program's 4096-byte output buffer, which then ends inside a character.
long=$(printf '汉%.0s' $(seq 2000))
expect_text "未知选项“--$long”" "$(on_console "--$long")"
echo "console texts arrive whole"
