"""The registry of a wine prefix, read from the files wine keeps it in (system.reg for
HKEY_LOCAL_MACHINE, user.reg for HKEY_CURRENT_USER), for installer_under_wine_test.sh.

  wine_registry.py dump PREFIX                  every key and value an installer may change,
                                                one line each, sorted
  wine_registry.py check-installed PREFIX HIVE [svg]  Veskaro's keys in HKCU or HKLM, as installed
                                                (by a build that reads SVG: svg)
  wine_registry.py add-windows-keys PREFIX      the keys that hold other programs' keys on every
                                                Windows, where a new wine prefix lacks them
"""
import re
import sys
from pathlib import Path

HIVE_FILES = {"HKLM": "system.reg", "HKCU": "user.reg"}
PICTURE_TYPES = [".png", ".jpg", ".jpeg", ".webp", ".gif"]
PROGID = "Veskaro.Picture"


def unescape(text):
    """A quoted string of a wine .reg file, without its quotes, as text (\\x escapes are UTF-16
    code units)."""
    units = re.sub(r"\\(x[0-9a-fA-F]{1,4}|.)",
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x" and len(m.group(1)) > 1
                  else {"n": "\n", "r": "\r", "t": "\t", "0": "\0"}.get(m.group(1), m.group(1)),
                  text)
    return units.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "replace")


def read_hive(path):
    """{key in lower case: {value name ("@" for the default): value as written}}"""
    keys = {}
    values = None
    pending = ""
    for line in path.read_text(encoding="utf-8", errors="surrogateescape").splitlines():
        if pending:
            line, pending = pending + line.strip(), ""
        if line.endswith("\\") and not line.startswith("["):
            pending = line[:-1]
            continue
        if line.startswith("["):
            key = unescape(line[1:line.rindex("]")])
            values = keys.setdefault(key.lower(), {})
        elif values is not None and (line.startswith('"') or line.startswith("@")):
            if line.startswith("@"):
                name, data = "@", line[2:]
            else:
                match = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)', line)
                name, data = unescape(match.group(1)), match.group(2)
            if data.startswith('"') and data.endswith('"'):
                data = unescape(data[1:-1])
            values[name] = data
    # Wine writes no line for a key that has subkeys and no values of its own.
    for key in list(keys):
        while "\\" in key:
            key = key.rsplit("\\", 1)[0]
            keys.setdefault(key, {})
    return keys


# Where Windows keeps file types, applications and Apps & features entries; they stay when
# their last program goes.
CONTAINERS = [r"Software\Classes", r"Software\Classes\Applications",
              r"Software\Microsoft\Windows\CurrentVersion\Uninstall"]


def add_windows_keys(prefix):
    for name in HIVE_FILES.values():
        path = Path(prefix) / name
        present = read_hive(path)
        missing = [key for key in CONTAINERS if key.lower() not in present]
        with path.open("a", encoding="ascii") as hive:
            for key in missing:
                hive.write("\n[{}] 0\n".format(key.replace("\\", "\\\\")))


# What an installer may change: the software keys of the machine and the user, file types and
# the Apps & features entries among them. The rest is Windows' own (wine rewrites its hardware,
# device, font and regional keys as it likes between two starts), as is wine's own settings key.
INSTALLER_KEYS = "software"
WINE_KEYS = "software\\wine"


def under(key, root):
    return key == root or key.startswith(root + "\\")


def dump(prefix):
    lines = []
    for hive, name in HIVE_FILES.items():
        for key, values in read_hive(Path(prefix) / name).items():
            if not under(key, INSTALLER_KEYS) or under(key, WINE_KEYS):
                continue
            lines.append(f"{hive}\\{key}")
            lines.extend(f"{hive}\\{key}: {value}={data}" for value, data in values.items())
    print("\n".join(sorted(lines)))


def check_installed(prefix, hive, svg=False):
    keys = read_hive(Path(prefix) / HIVE_FILES[hive])
    problems = []

    def value(key, name):
        return keys.get(key.lower(), {}).get(name)

    def expect(key, name, test, wanted):
        found = value(key, name)
        if found is None or not test(found):
            problems.append(f"{hive}\\{key} {name}: {found!r}, wanted {wanted}")

    application = r"Software\Classes\Applications\veskaro.exe"
    opens = r'"…\veskaro.exe" "%1"'
    expect(application, "FriendlyAppName", lambda v: v == "Veskaro", "Veskaro")
    expect(application + r"\shell\open\command", "@", lambda v: v.endswith(r'\veskaro.exe" "%1"'), opens)
    expect(rf"Software\Classes\{PROGID}\shell\open\command", "@",
           lambda v: v.endswith(r'\veskaro.exe" "%1"'), opens)
    for extension in PICTURE_TYPES + ([".svg", ".svgz"] if svg else []):
        expect(application + r"\SupportedTypes", extension, lambda v: True, "present")
        expect(rf"Software\Classes\{extension}\OpenWithProgids", PROGID, lambda v: True, "present")
        default = value(rf"Software\Classes\{extension}", "@")
        if default is not None and "veskaro" in default.lower():
            problems.append(f"{hive}\\Software\\Classes\\{extension} made Veskaro its default: {default}")

    uninstall = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Veskaro"
    expect(uninstall, "DisplayName", lambda v: v == "Veskaro", "Veskaro")
    expect(uninstall, "DisplayVersion", lambda v: re.fullmatch(r"\d+\.\d+\.\d+", v), "a version")
    expect(uninstall, "Publisher", lambda v: v == "The Veskaro authors", "The Veskaro authors")
    expect(uninstall, "DisplayIcon", lambda v: v.endswith(r"\veskaro.exe,0"), r"…\veskaro.exe,0")
    expect(uninstall, "UninstallString", lambda v: r'\uninstall.exe"' in v, r'"…\uninstall.exe"')
    expect(uninstall, "QuietUninstallString", lambda v: "/S" in v, "… /S")
    for problem in problems:
        print(problem)
    return not problems


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif sys.argv[1] == "add-windows-keys":
        add_windows_keys(sys.argv[2])
    elif sys.argv[1] == "check-installed":
        sys.exit(0 if check_installed(sys.argv[2], sys.argv[3], sys.argv[4:] == ["svg"]) else 1)
    else:
        sys.exit(__doc__)
