"""The crash plug-in's store as the tests see it: the prefix's own
"tessary_crash_logs" folder under the local application data folder (which
the known-folder lookup answers under Wine whatever the environment says),
emptied before each test that uses it."""
import functools
import json
import pathlib
import shutil
import subprocess

import wine

CHANNEL = "tessary_error_sdk"

# The report's members, in the writer's order.
MEMBERS = ["id", "time", "message", "stack", "isCrash", "processId", "threadId",
           "minidumpPath", "device"]
DEVICE_MEMBERS = ["platform", "osVersion", "computerName", "userName", "memoryInfo"]


def unix_path(windows_path):
    """A path of the prefix as this machine sees it."""
    result = subprocess.run(["winepath", "-u", windows_path], env=wine.wine_environment(),
                            capture_output=True, text=True, timeout=60, check=True)
    return pathlib.Path(result.stdout.strip())


@functools.lru_cache(maxsize=None)
def folder():
    """The crash report folder (its minidump folder is `folder() / "minidumps"`)."""
    result = subprocess.run(["wine", "cmd.exe", "/c", "echo", "%LOCALAPPDATA%"],
                            env=wine.wine_environment(), capture_output=True, text=True,
                            timeout=60, check=True)
    return unix_path(result.stdout.strip()) / "tessary_crash_logs"


def remove():
    shutil.rmtree(folder(), ignore_errors=True)


def parse_report(raw):
    """The report as an ordered object, checked for the writer's layout."""
    text = raw if isinstance(raw, str) else raw.decode("utf-8")
    report = json.loads(text)
    expected = [m for m in MEMBERS if m != "minidumpPath" or "minidumpPath" in report]
    assert list(report) == expected, list(report)
    assert list(report["device"]) == DEVICE_MEMBERS
    assert len(text.split("\n")) - 1 == (17 if "minidumpPath" in report else 16)
    return report
