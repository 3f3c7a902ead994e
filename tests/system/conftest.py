import os
import sys

# The helpers beside this file are imported by name from every test module.
sys.path.insert(0, os.path.dirname(__file__))

import pytest  # noqa: E402

import wine  # noqa: E402
import wine_app  # noqa: E402


@pytest.fixture
def launch_app(tmp_path):
    """Starts a GUI program of the build under Wine with its driver port:
    `launch_app("tessary.exe", *args, env={...}, connect=True)` returns a
    wine_app.RunningApp whose `.driver` is connected. Every app started is
    closed through its port at teardown (killed by pid as a last resort).
    Only one single-instance host may run per Wine prefix at a time."""
    launch, stop_all = wine_app.launcher(tmp_path)
    yield launch
    stop_all()


@pytest.fixture
def test_host(launch_app):
    """The engine test host with the arguments "alpha" and "beta gamma"."""
    return launch_app("engine_test_host.exe", "alpha", "beta gamma")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A test that waited in vain for an answer reports where the app's
    threads stood, while the app still runs (before teardown)."""
    outcome = yield
    report = outcome.get_result()
    if report.when == "call" and report.failed and call.excinfo is not None \
            and call.excinfo.errisinstance(TimeoutError):
        report.sections.append(("thread stacks of the build's programs", wine.thread_stacks()))
