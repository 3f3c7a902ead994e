"""The Python side of host_probe.exe: acts on the running host window from
another Windows process under Wine, and Wine-prefix chores of the host
tests (the DPI setting, a wineserver restart)."""
import json
import re
import struct
import subprocess

import wine

HOST_CLASS = "FLUTTER_RUNNER_WIN32_WINDOW"
RELAY_CHANNEL = "channel/tech.corvanta.tessary"


def hex_units(text):
    """UTF-16 code units as hex; lone surrogates pass as they are."""
    return text.encode("utf-16-le", "surrogatepass").hex()


def probe(*args, timeout=60):
    done = wine.run("host_probe.exe", *args, timeout=timeout)
    assert done.returncode == 0, (done.stdout, done.stderr)
    lines = done.stdout.decode().strip().splitlines()
    return json.loads(lines[-1]) if lines else {}


def window():
    return probe("window")


def retitle(title):
    probe("retitle", hex_units(title))


def minimise():
    return probe("minimise")


def copydata(data_id, mode, text=""):
    return probe("copydata", str(data_id), mode, hex_units(text))


def send_registered(name):
    return probe("send", name)


def font_change():
    return probe("fontchange")


def exe_path(name="tessary.exe"):
    """The Windows path of a program of the build."""
    return "Z:" + str(wine.BUILD / name).replace("/", "\\")


def spawn(command_line):
    """Runs `command_line` with CreateProcessW, exactly as given, and returns
    the exit code."""
    return probe("spawn", hex_units(command_line))["exit_code"]


def second_launch(tail=""):
    """A later launch of tessary.exe whose command-line tail is `tail`."""
    return spawn(f'"{exe_path()}"' + (f" {tail}" if tail else ""))


def restart_wineserver():
    """Stops and restarts the prefix's wineserver, so settings it reads at
    start-up take effect. Its streams must not be ours, or it keeps a
    caller's pipe open; the first program starts Wine's services, which
    inherit that program's streams, so it runs away from any pipe too."""
    env = wine.wine_environment()
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], env=env, **quiet)
    subprocess.run(["wineserver", "-w"], env=env, **quiet)
    subprocess.run(["wineserver", "-p"], env=env, **quiet)
    subprocess.run(["wine", "cmd.exe", "/c", "exit"], env=env, timeout=120, **quiet)


def set_log_pixels(dpi):
    """Sets the DPI Wine reports (HKCU\\Control Panel\\Desktop LogPixels) and
    restarts the wineserver, which reads it only when it starts."""
    subprocess.run(
        ["wine", "reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
         "REG_DWORD", "/d", str(dpi), "/f"],
        env=wine.wine_environment(), stdin=subprocess.DEVNULL, capture_output=True, timeout=120,
        check=True)
    restart_wineserver()


# ---- the order of the entry point's own system calls, seen by Wine's relay
# tracing (WINEDEBUG=+relay, limited to these functions) ----

_TRACED = ("KERNEL32.CreateMutexW", "KERNEL32.CloseHandle", "combase.CoInitializeEx",
           "combase.CoUninitialize")


class RelayTrace:
    """While active, a program run with WINEDEBUG=+relay traces only the
    calls of the single-instance mutex and COM."""

    def __enter__(self):
        self._reg("add", "/t", "REG_SZ", "/d", ";".join(_TRACED))
        return self

    def __exit__(self, *exc):
        self._reg("delete")

    @staticmethod
    def _reg(action, *args):
        subprocess.run(
            ["wine", "reg", action, "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", *args,
             "/f"],
            env=wine.wine_environment(), stdin=subprocess.DEVNULL, capture_output=True,
            timeout=120, check=True)


def _image_range(path):
    """The address range an image asks to be loaded at (no relocation: the
    executable keeps its preferred base under Wine)."""
    with open(path, "rb") as f:
        data = f.read(4096)
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    optional = pe + 24
    (base,) = struct.unpack_from("<Q", data, optional + 24)
    (size,) = struct.unpack_from("<I", data, optional + 56)
    return base, base + size


def mutex_and_com_order(trace, executable=None):
    """The events of the executable's own calls on the thread that created
    the single-instance mutex, in order: "mutex", "com-init", "mutex-closed",
    "com-uninit". Calls from the engine and plug-ins are left out."""
    low, high = _image_range(executable or wine.BUILD / "tessary.exe")
    call = re.compile(r"^(\w+):Call (\S+)\((.*)\) ret=([0-9a-f]+)")
    ret = re.compile(r"^(\w+):Ret\s+(\S+)\(\) retval=(\w+)")
    thread, mutex, events = None, None, []
    for line in trace.splitlines():
        if thread is None:
            found = call.match(line)
            if found and found[2] == "KERNEL32.CreateMutexW" and "TessaryAppSingleInstance" in line:
                thread = found[1]
                events.append("mutex")
            continue
        if not line.startswith(thread + ":"):
            continue
        if mutex is None and (found := ret.match(line)) and found[2] == "KERNEL32.CreateMutexW":
            mutex = int(found[3], 16)
        elif (found := call.match(line)) and low <= int(found[4], 16) < high:
            if found[2] == "combase.CoInitializeEx":
                events.append("com-init")
            elif found[2] == "combase.CoUninitialize":
                events.append("com-uninit")
            elif found[2] == "KERNEL32.CloseHandle" and mutex and int(found[3], 16) == mutex:
                events.append("mutex-closed")
    return events
