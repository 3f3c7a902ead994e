"""A Windows GUI program of the build running under Wine with the stand-in
Dart program's driver port open, for system tests.

The port is chosen by the system (TESSARY_DRIVER_PORT=0) and read from a
port file in the test's temporary folder; the engine journal goes to a file
there too, so events after the window closed can still be read.
"""
import os
import pathlib
import signal
import subprocess
import time

import driver
import wine


def windows_path(path):
    """The path as programs under Wine see it (Wine maps / to drive Z:)."""
    return "Z:" + str(pathlib.Path(path).resolve()).replace("/", "\\")


def read_lines(path):
    """A journal file's complete lines; none while the program has not
    written it yet. A line still being written (no line feed yet) is left
    for the next look, so a reader never takes half an entry for a whole."""
    try:
        text = pathlib.Path(path).read_bytes().decode("utf-8", errors="replace")
    except FileNotFoundError:
        return []
    # Split at line feeds only: an entry may hold other line separators.
    return [line.removesuffix("\r") for line in text.split("\n")[:-1]]


class RunningApp:
    def __init__(self, executable, args, folder, env=None):
        self.executable = executable
        self.folder = pathlib.Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.port_file = self.folder / "driver-port"
        self.journal_file = self.folder / "engine-journal"
        self.stdout_file = self.folder / "stdout.txt"
        self.stderr_file = self.folder / "stderr.txt"
        self.driver = None
        environment = wine.wine_environment(
            TESSARY_DRIVER_PORT=0,
            TESSARY_DRIVER_PORT_FILE=windows_path(self.port_file),
            TESSARY_ENGINE_JOURNAL=windows_path(self.journal_file),
        )
        environment.update({k: str(v) for k, v in (env or {}).items()})
        self._command = ["wine", str(wine.BUILD / executable), *map(str, args)]
        self._environment = environment
        self._start()

    def _start(self):
        with open(self.stdout_file, "wb") as out, open(self.stderr_file, "wb") as err:
            # Output goes to files: a pipe nobody reads could stall the program.
            self.process = subprocess.Popen(
                self._command, cwd=wine.BUILD, env=self._environment,
                stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def _never_started(self):
        # An app that ran wrote its port file or said something.
        if self.process.poll() is None or self.port_file.exists():
            return False
        return wine.never_started(self.process.returncode, self.stdout_file.read_bytes(),
                                  self.stderr_file.read_bytes())

    def connect(self, timeout=60.0):
        """Connects (again), in place of this app's earlier client. An app
        Wine could not start at all is started again (three tries at most)."""
        for tries in range(1, 4):
            try:
                port = driver.read_port_file(self.port_file, timeout,
                                             alive=lambda: self.process.poll() is None)
                break
            except driver.DriverError:
                if tries == 3 or not self._never_started():
                    raise
                self._start()
        if self.driver is not None:
            self.driver.close_connection()
        self.driver = driver.DriverClient(port)
        return self.driver

    def journal(self):
        """The journal file's entries, also after the program ended."""
        return read_lines(self.journal_file)

    def stderr(self):
        return self.stderr_file.read_text(encoding="utf-8", errors="replace")

    def wait(self, timeout=30.0):
        """The exit code, once the program ended."""
        return self.process.wait(timeout=timeout)

    def stop(self, timeout=30.0):
        """Closes the app through its driver port, waits for it to end, and
        kills it by pid as a last resort."""
        if self.process.poll() is None and self.driver is not None:
            try:
                self.driver.close()
            except (OSError, driver.DriverError, TimeoutError):
                # The app may have closed this client (past its limit of
                # clients): connect again and ask once more.
                try:
                    self.connect(timeout=10).close()
                except (OSError, driver.DriverError, TimeoutError):
                    pass
        try:
            self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            os.kill(self.process.pid, signal.SIGKILL)
            self.process.wait(timeout=10)
        if self.driver is not None:
            self.driver.close_connection()


def launcher(folder):
    """A function that starts apps in sub-folders of `folder`, and a function
    that stops all it started (last first)."""
    started = []

    def launch(executable, *args, env=None, connect=True):
        app = RunningApp(executable, args, pathlib.Path(folder) / f"app{len(started)}", env)
        started.append(app)
        if connect:
            app.connect()
        return app

    def stop_all():
        while started:
            started.pop().stop()

    return launch, stop_all


def wait_until(condition, timeout=30.0, interval=0.1):
    """Polls until `condition()` is truthy and returns its value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError("condition not met")
        time.sleep(interval)
