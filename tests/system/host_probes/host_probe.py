"""The Python side of host_probe.exe: acts on the running host window from
another Windows process under Wine, and Wine-prefix chores of the host
tests (the DPI setting, a wineserver restart)."""
import json
import re
import subprocess

import pe_image
import wine

HOST_CLASS = "FLUTTER_RUNNER_WIN32_WINDOW"
# How a later copy sends its tail: blocking, for as long as its bound allows.
SMTO_BLOCK = 0x1
HAND_OFF_WAIT_MS = 10 * 60 * 1000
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
    inherit that program's streams, so it runs away from any pipe too. Each
    step is bounded, so a stuck server fails the caller instead of hanging
    the suite."""
    env = wine.wine_environment()
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], env=env, timeout=60, **quiet)
    subprocess.run(["wineserver", "-w"], env=env, timeout=60, **quiet)
    subprocess.run(["wineserver", "-p"], env=env, timeout=60, **quiet)
    subprocess.run(["wine", "cmd.exe", "/c", "exit"], env=env, timeout=120, **quiet)


DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"


def _reg(*args):
    return subprocess.run(["wine", "reg", *args], env=wine.wine_environment(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)


def log_pixels():
    """The DPI setting Wine reads when its server starts
    (HKCU\\Control Panel\\Desktop LogPixels), or None when it is not set."""
    done = _reg("query", DESKTOP_KEY, "/v", "LogPixels")
    found = re.search(r"LogPixels\s+REG_DWORD\s+0x([0-9a-f]+)",
                      done.stdout.decode(errors="replace"), re.IGNORECASE)
    return int(found[1], 16) if done.returncode == 0 and found else None


def set_log_pixels(dpi):
    """Sets the DPI Wine reports (None: removes the setting, so Wine's own
    default holds) and restarts the wineserver, which reads it only when it
    starts."""
    if dpi is None:
        _reg("delete", DESKTOP_KEY, "/v", "LogPixels", "/f")
    else:
        done = _reg("add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
        assert done.returncode == 0, done.stderr
    restart_wineserver()


# ---- the order of the entry point's own system calls, seen by Wine's relay
# tracing (WINEDEBUG=+relay, limited to the functions named) ----

# The single-instance mutex, COM and the window's end: enough to see the
# first copy's shutdown order.
SHUTDOWN_CALLS = ("KERNEL32.CreateMutexW", "KERNEL32.CloseHandle", "combase.CoInitializeEx",
                  "combase.CoUninitialize", "user32.DestroyWindow", "user32.PostQuitMessage",
                  "user32.UnregisterClassW")

# What a later copy calls to find, hand off to and activate the running copy,
# and what it must never call (COM, window creation).
LATER_COPY_CALLS = ("KERNEL32.CreateMutexW", "KERNEL32.CloseHandle", "combase.CoInitializeEx",
                    "user32.CreateWindowExW", "user32.FindWindowW", "user32.EnumWindows",
                    "user32.SendMessageTimeoutW", "user32.GetForegroundWindow",
                    "user32.GetWindowThreadProcessId", "user32.AttachThreadInput",
                    "user32.IsIconic", "user32.ShowWindow", "user32.SetForegroundWindow",
                    "user32.BringWindowToTop", "user32.SetFocus", "user32.FlashWindowEx")


class RelayTrace:
    """While active, a program run with WINEDEBUG=+relay traces only the
    calls of `functions` (by default those of the shutdown order)."""

    def __init__(self, functions=SHUTDOWN_CALLS):
        self._functions = functions

    def __enter__(self):
        self._reg("add", "/t", "REG_SZ", "/d", ";".join(self._functions))
        return self

    def __exit__(self, *exc):
        self._reg("delete")

    @staticmethod
    def _reg(action, *args):
        done = _reg(action, "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", *args, "/f")
        done.check_returncode()


def _image_range(path):
    """The address range an image asks to be loaded at (no relocation: the
    executable keeps its preferred base under Wine)."""
    image = pe_image.PeImage(path)
    return image.image_base, image.image_base + image.image_size


_CALL = re.compile(r"^(\w+):Call ([\w.]+)\((.*)\) ret=([0-9a-f]+)$")
_RET = re.compile(r"^(\w+):Ret\s+([\w.]+)\(\) retval=(\w+) ret=([0-9a-f]+)$")
_ATTACH = re.compile(r'^(\w+):Call PE DLL \(proc=\w+,module=(\w+) L"([^"]+)",reason=PROCESS_ATTACH')


class Call:
    """One traced call: function, arguments as written by the trace, the
    caller's address and the value returned (None if it never returned)."""

    def __init__(self, function, arguments, caller):
        self.function = function
        self.arguments = arguments
        self.caller = caller
        self.retval = None

    def argument(self, index):
        return int(self.arguments[index].split()[0], 16)

    def argument32(self, index):
        """A 32-bit parameter (UINT, DWORD, int, BOOL): the trace shows the
        whole register, whose upper half the caller need not clear."""
        return self.argument(index) & 0xFFFFFFFF

    def __repr__(self):
        return f"{self.function}({', '.join(self.arguments)}) = {self.retval}"


def host_thread_calls(trace, all_threads=False):
    """The traced calls of the thread that created the single-instance mutex,
    from that call on, in order of calling, and the load addresses of the
    modules that thread attached (lower-case file name -> base). With
    `all_threads`, also the calls of the process's other threads from then
    on (a later copy activates the window from a thread of its own)."""
    thread, calls, pending, modules = None, [], {}, {}
    for line in trace.splitlines():
        if (found := _ATTACH.match(line)):
            modules.setdefault(found[1], {})[found[3].lower()] = int(found[2], 16)
            continue
        if thread is None:
            found = _CALL.match(line)
            if found and found[2] == "KERNEL32.CreateMutexW" and "TessaryAppSingleInstance" in line:
                thread = found[1]
            else:
                continue
        if not all_threads and not line.startswith(thread + ":"):
            continue
        if (found := _CALL.match(line)):
            call = Call(found[2], [a.strip() for a in _split_arguments(found[3])],
                        int(found[4], 16))
            calls.append(call)
            pending.setdefault(found[1], []).append(call)
        elif (found := _RET.match(line)):
            # Nested calls return first: the innermost open call of that name.
            open_calls = pending.get(found[1], [])
            for i in range(len(open_calls) - 1, -1, -1):
                if open_calls[i].function == found[2]:
                    open_calls.pop(i).retval = int(found[3], 16)
                    break
    return calls, modules.get(thread, {})


def _split_arguments(text):
    """Splits at commas outside quoted strings."""
    parts, current, quoted = [], "", False
    for char in text:
        if char == '"':
            quoted = not quoted
        if char == "," and not quoted:
            parts.append(current)
            current = ""
        else:
            current += char
    if current:
        parts.append(current)
    return parts


def own_calls(trace, executable=None, all_threads=False):
    """The host thread's traced calls made by the executable's own code."""
    low, high = _image_range(executable or wine.BUILD / "tessary.exe")
    calls, _ = host_thread_calls(trace, all_threads)
    return [c for c in calls if low <= c.caller < high]


def shutdown_order(trace, executable=None):
    """The events of the first copy's life on its main thread, in order:
    "mutex", "com-init", "engine-window-destroyed" (the first window the
    engine destroys, as it does when the view controller goes), "quit-posted",
    "com-uninit", "mutex-closed", "window-destroyed" (the host destroying its
    own window), "class-released" (the window class actually unregistered).
    Calls from plug-ins and the system's own libraries are left out."""
    executable = executable or wine.BUILD / "tessary.exe"
    low, high = _image_range(executable)
    calls, modules = host_thread_calls(trace)
    engine = modules.get("flutter_windows.dll")
    engine_range = None
    if engine is not None:
        engine_size = pe_image.PeImage(executable.parent / "flutter_windows.dll").image_size
        engine_range = (engine, engine + engine_size)
    mutex, events = None, []
    for call in calls:
        own = low <= call.caller < high
        if call.function == "KERNEL32.CreateMutexW" and mutex is None:
            mutex = call.retval
            events.append("mutex")
        elif own and call.function == "combase.CoInitializeEx":
            events.append("com-init")
        elif own and call.function == "combase.CoUninitialize":
            events.append("com-uninit")
        elif (own and call.function == "KERNEL32.CloseHandle" and mutex
              and call.argument(0) == mutex):
            events.append("mutex-closed")
        elif own and call.function == "user32.PostQuitMessage":
            events.append("quit-posted")
        elif own and call.function == "user32.DestroyWindow":
            events.append("window-destroyed")
        elif own and call.function == "user32.UnregisterClassW" and call.retval:
            events.append("class-released")
        elif (call.function == "user32.DestroyWindow" and engine_range
              and engine_range[0] <= call.caller < engine_range[1]
              and "engine-window-destroyed" not in events):
            events.append("engine-window-destroyed")
    return events


def _quoted(argument):
    """The text of a traced string argument (`1400cb100 L"tessary"`)."""
    start = argument.find('L"')
    return argument[start + 2:-1] if start >= 0 else None


def later_copy_steps(trace):
    """What a later copy did, in order, from its own calls: "mutex",
    'find "TITLE"' for a FindWindowW by the host's class ("find any" without
    a title), "enumerate",
    "hand-off" (WM_COPYDATA, wParam 0, SMTO_BLOCK, the wait bound: up to
    ten minutes, less what the copy spent before),
    "foreground", "foreground-thread", "attach"/"detach" (of the same two
    threads), "iconic?", "restore", "set-foreground", "to-top", "focus",
    "flash", "show", "mutex-closed" (other handles closed are no step),
    "com-init", "window-created"; any other
    call, or one with other arguments, as its repr. Also the windows the
    hand-off and activation calls were aimed at, and whether a foreground
    window was found. Calls of every thread count, in the order traced."""
    calls = own_calls(trace, all_threads=True)
    steps, targets, attached, mutex, foreground = [], set(), set(), None, False
    for call in calls:
        name, args = call.function, call.arguments
        step = repr(call)
        if name == "KERNEL32.CreateMutexW":
            mutex, step = call.retval, "mutex"
        elif name == "KERNEL32.CloseHandle" and call.argument(0) == mutex:
            step = "mutex-closed"
        elif name == "KERNEL32.CloseHandle":
            continue  # another handle (the activation thread's): no step
        elif name == "user32.FindWindowW" and _quoted(args[0]) == HOST_CLASS:
            title = _quoted(args[1])
            step = "find any" if title is None else f'find "{title}"'
        elif name == "user32.EnumWindows":
            step = "enumerate"
        elif name == "user32.SendMessageTimeoutW":
            if ([call.argument32(1), call.argument(2), call.argument32(4)] == [0x4A, 0, SMTO_BLOCK]
                    and HAND_OFF_WAIT_MS - 60000 < call.argument32(5) <= HAND_OFF_WAIT_MS):
                step = "hand-off"
                targets.add(call.argument(0))
        elif name == "user32.GetForegroundWindow":
            step, foreground = "foreground", bool(call.retval)
        elif name == "user32.GetWindowThreadProcessId":
            step = "foreground-thread"
        elif name == "user32.AttachThreadInput":
            attached.add((call.argument32(0), call.argument32(1)))
            step = {1: "attach", 0: "detach"}.get(call.argument32(2), step)
        elif name == "combase.CoInitializeEx":
            step = "com-init"
        elif name == "user32.CreateWindowExW":
            step = "window-created"
        else:
            simple = {"user32.IsIconic": "iconic?", "user32.SetForegroundWindow": "set-foreground",
                      "user32.BringWindowToTop": "to-top", "user32.SetFocus": "focus"}
            if name in simple:
                step = simple[name]
                targets.add(call.argument(0))
            elif name == "user32.ShowWindow":
                step = {9: "restore", 5: "show"}.get(call.argument32(1), step)
                targets.add(call.argument(0))
            elif name == "user32.FlashWindowEx":
                step = "flash"
        steps.append(step)
    assert len(attached) <= 1, f"attach and detach of other threads: {attached}"
    return steps, targets, foreground
