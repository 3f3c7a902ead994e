"""`./dev run`, `./dev echo-host`, `./dev call`, `./dev listen` and
`./dev stop` together, as the README and docs/driver-port.md show them: the
app starts on a display of its own, answers calls, shows what it sends to
the Dart program, and stopping it closes its window first, so it shuts down
in order and exits 0 before its wineserver and display end."""
import json
import os
import signal
import socket
import subprocess
import time

import pytest

import dev_command
import driver
import standard_codec
import wine_app

HAND_OFF_CHANNEL = "channel/tech.corvanta.tessary"


def _terminal_signals():
    for number in (signal.SIGINT, signal.SIGQUIT):
        signal.signal(number, signal.SIG_DFL)


# The driver port settings a user may start `./dev run` with.
OWN_PORT_FILE = "a free port in a port file of the caller's own"
NO_PORT = "none: ./dev run picks a free port and notes it"


class DevRun:
    """`./dev COMMAND ARGS` (run or echo-host) in the background, on a display
    of its own (the tests' DISPLAY is not passed on). Its driver port: `port`,
    OWN_PORT_FILE, NO_PORT or a number (TESSARY_DRIVER_PORT)."""

    def __init__(self, folder, command, *args, port=OWN_PORT_FILE):
        folder.mkdir(parents=True, exist_ok=True)
        self.journal_file = folder / "engine-journal"
        self.log_file = folder / "dev.log"
        self.own_port_file = port == OWN_PORT_FILE
        if self.own_port_file:
            self.port_file = folder / "driver-port"
            ports = dict(TESSARY_DRIVER_PORT=0,
                         TESSARY_DRIVER_PORT_FILE=wine_app.windows_path(self.port_file))
        else:
            self.port_file = dev_command.STATE_DIR / "driver-port"
            ports = dict(TESSARY_DRIVER_PORT=None if port == NO_PORT else port,
                         TESSARY_DRIVER_PORT_FILE=None)
        self.env = dev_command.environment(
            DISPLAY=None, **ports,
            TESSARY_ENGINE_JOURNAL=wine_app.windows_path(self.journal_file))
        with open(self.log_file, "wb") as log:
            # A session of its own, as a terminal's foreground job is a group,
            # and, as there, Ctrl-C's signal not ignored: a suite started in
            # the background inherits SIGINT ignored, and a shell cannot trap
            # a signal ignored on entry.
            self.process = subprocess.Popen(
                [str(dev_command.DEV), command, *args], env=self.env, stdin=subprocess.DEVNULL,
                stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                preexec_fn=_terminal_signals)
        # The first run of a build folder creates its Wine prefix.
        noted = driver.read_port_file(self.port_file, timeout=300,
                                      alive=lambda: self.process.poll() is None)
        if port not in (OWN_PORT_FILE, NO_PORT):
            # A port the user chose is noted at once, before the app is up.
            self._wait_for_listener(noted)
        self.xvfb = dev_command.noted("xvfb")

    def _wait_for_listener(self, port, timeout=300):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.2)
        pytest.fail(f"no app listened on port {port}:\n" + self.log())

    def client_env(self):
        """For `./dev call` and `./dev listen` to find this app's port: the
        caller's own port file, else nothing (they find it by themselves)."""
        return dev_command.environment(
            TESSARY_DRIVER_PORT=None,
            TESSARY_DRIVER_PORT_FILE=self.port_file if self.own_port_file else None)

    def log(self):
        return self.log_file.read_text(errors="replace")

    def journal(self):
        return wine_app.read_lines(self.journal_file)

    def end(self):
        if self.process.poll() is None:
            dev_command.run("stop")
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=10)
            dev_command.run("stop")


@pytest.fixture
def dev_run(tmp_path):
    if dev_command.noted("run-owner"):
        pytest.skip("a ./dev run of this build folder is running")
    started = []

    def start(command="run", *args, port=OWN_PORT_FILE):
        started.append(DevRun(tmp_path / f"run{len(started)}", command, *args, port=port))
        return started[-1]

    yield start
    while started:
        started.pop().end()


def stop_with_sigterm(run):
    run.process.send_signal(signal.SIGTERM)


def stop_with_ctrl_c(run):
    # A terminal sends Ctrl-C to the whole foreground group.
    os.killpg(run.process.pid, signal.SIGINT)


def stop_with_dev_stop(run):
    done = dev_command.run("stop")
    assert done.returncode == 0 and "did not" not in done.stderr, done.stderr
    assert "dev: closed the window of tessary.exe, which exited with 0" in done.stderr


@pytest.mark.parametrize("stop", [stop_with_sigterm, stop_with_ctrl_c, stop_with_dev_stop])
def test_stopping_closes_the_window_first_and_the_app_exits_0(dev_run, stop):
    run = dev_run("run")
    assert run.xvfb is not None
    stop(run)
    try:
        code = run.process.wait(timeout=90)
    except subprocess.TimeoutExpired:
        pytest.fail("./dev run did not end within 90 s of the stop:\n" + run.log())
    assert code == 0, run.log()
    # The window closed: the view controller and the engine were released,
    # with the display still there (no X connection broke under the app).
    assert run.journal()[-1] == "view-destroyed"
    said = run.log().splitlines()
    assert said[-1] == "dev: tessary.exe exited with 0"
    assert [line for line in said if line.startswith("dev: started tessary.exe on display ")
            and line.endswith("Ctrl-C, SIGTERM or ./dev stop closes its window and ends it")]
    assert "XIO" not in run.log()
    assert not dev_command.runs(run.xvfb)
    # The app removed the port file it wrote; the build said nothing here
    # (its output goes to a log file, and there was nothing to build).
    assert not run.port_file.exists()
    assert not [line for line in said if line.startswith("[")], run.log()


def hold(run, ms=None):
    """Keeps the app's platform thread busy, reading no messages, as a long
    recognition does: for `ms`, or for good. Returns the driver client, on
    which the hold's answer arrives once it is over."""
    client = driver.DriverClient(driver.read_port_file(run.port_file))
    client.write({"op": "hold"} if ms is None else {"op": "hold", "ms": ms})
    return client


# During long work both ways to stop close the window first and wait: the
# work ends, its answer reaches the client, and the app exits 0.
@pytest.mark.parametrize("stop", [stop_with_sigterm, stop_with_dev_stop])
def test_stopping_during_long_work_lets_it_finish_and_answer(dev_run, stop):
    run = dev_run("run")
    client = hold(run, 12000)
    stop(run)
    assert client.next_answer()["held_ms"] >= 11000
    try:
        code = run.process.wait(timeout=90)
    except subprocess.TimeoutExpired:
        pytest.fail("./dev run did not end within 90 s of the stop:\n" + run.log())
    assert code == 0, run.log()
    assert run.log().splitlines()[-1] == "dev: tessary.exe exited with 0"
    assert "had not ended" not in run.log()


# Each returns what the stopping command itself said (./dev run's own words
# are in its log).
def stop_with_sigterm_in_vain(run):
    stop_with_sigterm(run)
    return ""


def stop_with_dev_stop_in_vain(run):
    done = dev_command.run("stop")
    assert done.returncode == 0, done.stderr
    return done.stderr


# An app whose work does not end is ended 30 s after the close, whichever way
# it was stopped, and what is said about it is what happened. ./dev run ends
# its app's Wine process (SIGKILL: 137); ./dev stop the prefix's Wine
# processes, whose loaders then exit with an error code of their own.
@pytest.mark.parametrize("stop, said, ended_with", [
    (stop_with_sigterm_in_vain, "dev: tessary.exe had not ended 30 s after the close; ending it",
     lambda code: code == 137),
    (stop_with_dev_stop_in_vain, "dev: an app had not ended 30 s after the close; ending the "
                                 "Wine processes of ", lambda code: code != 0),
])
def test_an_app_stuck_in_long_work_is_ended_30_s_after_the_close(dev_run, stop, said, ended_with):
    run = dev_run("run")
    hold(run)
    stopped_at = time.monotonic()
    told = stop(run)
    try:
        code = run.process.wait(timeout=120)
    except subprocess.TimeoutExpired:
        pytest.fail("./dev run did not end within 120 s of the stop:\n" + run.log())
    took = time.monotonic() - stopped_at
    assert said in (told + "\n" + run.log()), (told, run.log())
    # The hard end came at the 30 s, not after a further wait (the old one
    # came at about 90 s).
    assert took < 75, f"ended {took:.0f} s after the stop"
    assert ended_with(code), run.log()
    assert run.log().splitlines()[-1] == f"dev: tessary.exe exited with {code}"
    assert "view-destroyed" not in run.journal()


def test_a_second_launch_is_handed_off_and_listen_prints_it(dev_run):
    run = dev_run("run")
    later = subprocess.run([str(dev_command.DEV), "run", "a b.txt", "--flag"], env=run.env,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True,
                           timeout=120)
    assert later.returncode == 0, later.stderr
    assert "dev: started a second tessary.exe: it hands its arguments to the running one " \
           "and ends" in later.stderr
    # The message waits in the app for the first listener; a call meanwhile
    # takes none of it.
    between = dev_command.run("call", "com.tessary.update", "checkForUpdates",
                              env=run.client_env())
    assert between.returncode == 1, between.stderr
    heard = dev_command.run("listen", "--count", "1", env=run.client_env())
    assert heard.returncode == 0, heard.stderr
    assert [json.loads(line) for line in heard.stdout.splitlines()] == [
        {"channel": HAND_OFF_CHANNEL, "method": "onNewArgs", "arguments": '"a b.txt" --flag'}]

    answered = dev_command.run("call", "com.tessary.update", "checkForUpdates",
                               env=run.client_env())
    assert (answered.returncode, answered.stdout) == (1, (
        '{"error": {"code": "NOT_INITIALIZED", "message": "WinSparkle not initialized", '
        '"details": null}}\n'))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# The README's quick start in short: `./dev run &`, then `./dev call`, a second
# launch and `./dev listen` with no port given, and `./dev stop`; the port
# `./dev run` chose itself, or the one the user set, which wins.
@pytest.mark.parametrize("port", [NO_PORT, "explicit"])
def test_call_and_listen_find_the_port_dev_run_opened(dev_run, port):
    chosen = free_port() if port == "explicit" else NO_PORT
    run = dev_run("run", port=chosen)
    if port == "explicit":
        assert driver.read_port_file(run.port_file) == chosen
    answered = dev_command.run("call", "com.tessary.update", "checkForUpdates",
                               env=run.client_env())
    assert (answered.returncode, answered.stdout) == (1, (
        '{"error": {"code": "NOT_INITIALIZED", "message": "WinSparkle not initialized", '
        '"details": null}}\n')), answered.stderr
    later = dev_command.run("run", "a b.txt", env=dev_command.environment(
        DISPLAY=None, TESSARY_DRIVER_PORT=None, TESSARY_DRIVER_PORT_FILE=None))
    assert later.returncode == 0, later.stderr
    heard = dev_command.run("listen", "--count", "1", env=run.client_env())
    assert [json.loads(line) for line in heard.stdout.splitlines()] == [
        {"channel": HAND_OFF_CHANNEL, "method": "onNewArgs", "arguments": '"a b.txt"'}], \
        heard.stderr
    stop_with_dev_stop(run)
    assert run.process.wait(timeout=90) == 0, run.log()
    assert not run.port_file.exists()
    gone = dev_command.run("call", "com.tessary.update", "checkForUpdates",
                           env=run.client_env())
    assert gone.returncode == 2 and "no app is running and none is starting" in gone.stderr, \
        gone.stderr


def test_a_listener_sees_a_hand_off_whatever_calls_come_in_between(dev_run):
    run = dev_run("run")
    listener = subprocess.Popen([str(dev_command.DEV), "listen", "--count", "1"],
                                env=run.client_env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        for args in (["call", "com.tessary.update", "checkForUpdates"], ["run", "x y"],
                     ["call", "com.tessary.update", "checkForUpdates"]):
            done = dev_command.run(*args, env=run.client_env() if args[0] == "call" else run.env)
            assert done.returncode in (0, 1), done.stderr
        heard, said = listener.communicate(timeout=120)
    finally:
        listener.kill()
    assert (listener.returncode, [json.loads(line) for line in heard.splitlines()]) == (
        0, [{"channel": HAND_OFF_CHANNEL, "method": "onNewArgs", "arguments": '"x y"'}]), said


def test_a_call_right_after_dev_run_waits_for_its_app_and_says_so(tmp_path):
    if dev_command.noted("run-owner"):
        pytest.skip("a ./dev run of this build folder is running")
    env = dev_command.environment(DISPLAY=None, TESSARY_DRIVER_PORT=None,
                                  TESSARY_DRIVER_PORT_FILE=None)
    with open(tmp_path / "run.log", "wb") as log:
        run = subprocess.Popen([str(dev_command.DEV), "run"], env=env, stdin=subprocess.DEVNULL,
                               stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                               preexec_fn=_terminal_signals)
    try:
        answered = dev_command.run("call", "com.tessary.update", "checkForUpdates", env=env,
                                   timeout=600)
        assert answered.returncode == 1, answered.stderr
        assert answered.stderr == (f"dev call: waiting for the app that ./dev run (pid {run.pid}) "
                                   "is starting (at most 20 min)\n")
        stopped = dev_command.run("stop")
        assert run.wait(timeout=90) == 0, (tmp_path / "run.log").read_text()
    finally:
        if run.poll() is None:
            dev_command.run("stop")
            os.killpg(run.pid, signal.SIGKILL)
            run.wait(timeout=10)
    assert stopped.stderr.startswith("dev: closed the window of tessary.exe, which exited with 0\n")


def test_a_crash_ends_dev_run_with_3_and_says_why(dev_run):
    run = dev_run("run")
    done = dev_command.run("call", "tessary_error_sdk", "triggerCrash", '{"type": "nullptr"}',
                           env=run.client_env())
    assert done.returncode == 0, done.stderr
    assert run.process.wait(timeout=120) == 3, run.log()
    assert run.log().splitlines()[-2:] == [
        "dev: tessary.exe crashed (3 is the exit code the crash plug-in ends a faulting app with)",
        "dev: tessary.exe exited with 3"]


def _started_together(env, folder, count=2):
    """`./dev run from-I` for each I, started back to back; their logs."""
    logs = [folder / f"run{index}.log" for index in range(count)]
    processes = []
    for index, log_path in enumerate(logs):
        with open(log_path, "wb") as log:
            processes.append(subprocess.Popen(
                [str(dev_command.DEV), "run", f"from-{index}"], env=env,
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                start_new_session=True, preexec_fn=_terminal_signals))
    return processes, logs


# However the two race, the later one is a second launch of the first one's
# app: one display, one app, which takes the other's arguments and stays
# reachable; both exit 0.
@pytest.mark.parametrize("trial", range(3))
def test_two_runs_started_together_make_one_app(tmp_path, trial):
    if dev_command.noted("run-owner"):
        pytest.skip("a ./dev run of this build folder is running")
    env = dev_command.environment(DISPLAY=None, TESSARY_DRIVER_PORT=None,
                                  TESSARY_DRIVER_PORT_FILE=None)
    processes, logs = _started_together(env, tmp_path)
    try:
        def said(index):
            return logs[index].read_text(errors="replace")
        client = driver.DriverClient(driver.read_port_file(
            dev_command.STATE_DIR / "driver-port", timeout=300,
            alive=lambda: all(p.poll() is None for p in processes)), listen=True)
        def roles():
            first = [i for i in range(2) if "dev: started tessary.exe on display " in said(i)]
            later = [i for i in range(2) if "dev: started a second tessary.exe" in said(i)]
            return (first, later) if first and later else None
        first, later = wine_app.wait_until(roles, timeout=120)
        assert (len(first), len(later)) == (1, 1), (said(0), said(1))
        assert client.state()["arguments"] == [f"from-{first[0]}"]
        assert processes[later[0]].wait(timeout=120) == 0, said(later[0])
        handed = client.wait_for_message(HAND_OFF_CHANNEL)
        assert standard_codec.decode_method_call(handed["payload"]) == (
            "onNewArgs", f"from-{later[0]}")
        # Still reachable, on the one display the first noted.
        assert client.state()["window"]["visible"]
        assert dev_command.noted("xvfb") is not None
        client.close_connection()
        stopped = dev_command.run("stop")
        assert "dev: closed the window of tessary.exe, which exited with 0" in stopped.stderr
        assert processes[first[0]].wait(timeout=90) == 0, said(first[0])
    finally:
        for process in processes:
            if process.poll() is None:
                dev_command.run("stop")
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=10)


@pytest.fixture(scope="module")
def echo_host(tmp_path_factory):
    if dev_command.noted("run-owner"):
        pytest.skip("a ./dev run of this build folder is running")
    run = DevRun(tmp_path_factory.mktemp("echo-host"), "echo-host", "alpha")
    # The first client: it gets the announcement the host made at start.
    run.first_heard = dev_command.run("listen", "--count", "1", env=run.client_env())
    yield run
    run.end()


def test_listen_prints_what_was_sent_before_it_connected(echo_host):
    assert (echo_host.first_heard.returncode, echo_host.first_heard.stdout) == (
        0, '{"channel": "test/events", "method": "hostStarted", "arguments": 1}\n')


# (method, ARGS-JSON, exit code, line printed): answers print in the order the
# host's codec wrote them (its maps order keys by kind, then value).
@pytest.mark.parametrize("method, arguments, code, printed", [
    ("echo", '{"n": {"$int64": 1}}', 0, '{"success": {"n": {"$int64": 1}}}'),
    ("echo", '{"$map": [[1, "a"], [true, "b"], [1.0, "c"], [{"$int64": 1}, "d"]]}', 0,
     '{"success": {"$map": [[true, "b"], [1, "a"], [{"$int64": 1}, "d"], [1.0, "c"]]}}'),
    ("echo", '{"b": 1, "a": 2}', 0, '{"success": {"a": 2, "b": 1}}'),
    ("echo", '[2.0, {"$float": "NaN"}, {"$bytes": "AP8="}, {"$int32list": [1, -1]}]', 0,
     '{"success": [2.0, {"$float": "NaN"}, {"$bytes": "AP8="}, {"$int32list": [1, -1]}]}'),
    ("echo", '{"$map": [["$bytes", "x"]]}', 0, '{"success": {"$map": [["$bytes", "x"]]}}'),
    ("fail", "[1]", 1,
     '{"error": {"code": "TEST_FAILURE", "message": "failed on request", "details": [1]}}'),
    ("frobnicate", None, 1, '{"notImplemented": true}'),
])
def test_calls_to_the_echo_host_print_the_documented_json(echo_host, method, arguments, code,
                                                          printed):
    args = ["call", "test/echo", method] + ([arguments] if arguments is not None else [])
    done = dev_command.run(*args, env=echo_host.client_env())
    assert (done.returncode, done.stdout, done.stderr) == (code, printed + "\n", "")


def test_a_listener_sees_a_notify_whatever_calls_come_in_between(echo_host):
    listener = subprocess.Popen([str(dev_command.DEV), "listen", "--count", "1"],
                                env=echo_host.client_env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        for method, arguments in (("echo", "1"), ("notify", '{"n": 2}'), ("echo", "3")):
            done = dev_command.run("call", "test/echo", method, arguments,
                                   env=echo_host.client_env())
            assert done.returncode == 0, done.stderr
        heard, said = listener.communicate(timeout=120)
    finally:
        listener.kill()
    assert (listener.returncode, [json.loads(line) for line in heard.splitlines()]) == (
        0, [{"channel": "test/events", "method": "onNotify", "arguments": {"n": 2}}]), said
