"""The update bridge on "com.tessary.update", driven through the stand-in
Dart program: each reply checked byte for byte, and what it asked of
WinSparkle read from the stand-in library's journal (WINSPARKLE_JOURNAL)."""
import pytest

import pe_image
import standard_codec as codec
import wine
import wine_app

CHANNEL = "com.tessary.update"
TRUE = codec.encode_success(True)
NOT_IMPLEMENTED = b""
NOT_A_MAP = codec.encode_error("INVALID_ARGUMENTS", "Arguments must be a map")
MISSING_URL = codec.encode_error("INVALID_ARGUMENTS", "Missing appcastUrl")
URL_NOT_A_STRING = codec.encode_error("INVALID_ARGUMENTS", "appcastUrl must be a string")
NOT_INITIALIZED = codec.encode_error("NOT_INITIALIZED", "WinSparkle not initialized")

URL = "https://updates.example/tessary/appcast.xml?channel=stable"
CALLBACKS = [
    "win_sparkle_set_can_shutdown_callback callback",
    "win_sparkle_set_shutdown_request_callback callback",
    "win_sparkle_set_did_find_update_callback callback",
    "win_sparkle_set_did_not_find_update_callback callback",
]


# What the host calls, and all it calls: the key, the application's name and
# its version reach WinSparkle only as the executable's resources.
WINSPARKLE_FUNCTIONS = sorted([
    "win_sparkle_set_appcast_url",
    "win_sparkle_set_automatic_check_for_updates",
    "win_sparkle_set_can_shutdown_callback",
    "win_sparkle_set_shutdown_request_callback",
    "win_sparkle_set_did_find_update_callback",
    "win_sparkle_set_did_not_find_update_callback",
    "win_sparkle_init",
    "win_sparkle_check_update_with_ui",
    "win_sparkle_check_update_without_ui",
    "win_sparkle_cleanup",
])


class Bridge:
    """tessary.exe with its WinSparkle journal, and the calls made into the
    library since the last look."""

    def __init__(self, launch_app, tmp_path, **env):
        self.journal_file = tmp_path / "winsparkle-journal"
        self.app = launch_app("tessary.exe", env={
            "WINSPARKLE_JOURNAL": wine_app.windows_path(self.journal_file), **env})
        self.seen = 0

    def send(self, method, arguments=None):
        return self.app.driver.send(CHANNEL, codec.encode_method_call(method, arguments))

    def journal(self):
        return wine_app.read_lines(self.journal_file)

    def calls(self):
        """Calls into WinSparkle (not the callbacks it made) since the last look."""
        calls = [line for line in self.journal() if line.startswith("win_sparkle_")]
        new, self.seen = calls[self.seen:], len(calls)
        return new

    def close(self):
        assert self.app.driver.close() == {"op": "ok"}
        assert self.app.wait() == 0


def test_the_host_binds_the_ten_winsparkle_functions_by_name_and_no_other():
    imports = pe_image.PeImage(wine.BUILD / "tessary.exe").imports()
    lowered = {library.lower(): functions for library, functions in imports.items()}
    assert sorted(lowered.get("winsparkle.dll", [])) == WINSPARKLE_FUNCTIONS
    assert sorted(pe_image.PeImage(wine.BUILD / "WinSparkle.dll").exports()) \
        == WINSPARKLE_FUNCTIONS


@pytest.fixture
def bridge(launch_app, tmp_path):
    return Bridge(launch_app, tmp_path)


def test_before_initialize_errors_and_acknowledgements_call_no_winsparkle_function(bridge):
    cases = [
        ("checkForUpdates", None, NOT_INITIALIZED),
        ("checkForUpdates", {"silent": True}, NOT_INITIALIZED),
        ("restartApp", None, NOT_INITIALIZED),
        ("downloadUpdate", None, TRUE),
        ("installUpdate", None, TRUE),
        ("cancelUpdate", None, TRUE),
        ("initialize", None, NOT_A_MAP),
        ("initialize", URL, NOT_A_MAP),
        ("initialize", [URL], NOT_A_MAP),
        ("initialize", {}, MISSING_URL),
        ("initialize", {"appcastURL": URL}, MISSING_URL),
        ("initialize", {"appcastUrl": 7}, URL_NOT_A_STRING),
        ("initialize", {"appcastUrl": URL.encode()}, URL_NOT_A_STRING),
        # WinSparkle would get the address cut at the NUL.
        ("initialize", {"appcastUrl": URL + "\0.xml"}, URL_NOT_A_STRING),
        ("initialize", {"appcastUrl": None, "automaticallyChecksForUpdates": True},
         URL_NOT_A_STRING),
        # A failed initialize leaves the bridge uninitialised.
        ("checkForUpdates", None, NOT_INITIALIZED),
        # Names compare exactly, letter case included.
        ("Initialize", {"appcastUrl": URL}, NOT_IMPLEMENTED),
        ("checkforupdates", None, NOT_IMPLEMENTED),
        ("initialize ", {"appcastUrl": URL}, NOT_IMPLEMENTED),
        ("getVersion", None, NOT_IMPLEMENTED),
    ]
    for method, arguments, expected in cases:
        assert (method, arguments, bridge.send(method, arguments)) == (method, arguments, expected)
    assert bridge.calls() == []

    # Never initialised: not even a cleanup when the window closes.
    bridge.close()
    assert bridge.journal() == []


def test_initialize_hands_over_the_settings_then_the_callbacks_then_starts(bridge):
    url_line = 'win_sparkle_set_appcast_url "%s"'
    automatic = "win_sparkle_set_automatic_check_for_updates 1"
    cases = [
        ({"appcastUrl": URL, "automaticallyChecksForUpdates": True}, [automatic]),
        ({"appcastUrl": URL, "automaticallyChecksForUpdates": False}, []),
        ({"appcastUrl": URL}, []),
        ({"appcastUrl": URL, "automaticallyChecksForUpdates": 1}, []),
        ({"appcastUrl": URL, "automaticallyChecksForUpdates": "true"}, []),
        ({"appcastUrl": "https://updates.example/é", "extra": [1, 2]}, []),
    ]
    for arguments, automatic_calls in cases:
        assert bridge.send("initialize", arguments) == TRUE, arguments
        expected = [url_line % arguments["appcastUrl"], *automatic_calls, *CALLBACKS,
                    "win_sparkle_init"]
        assert bridge.calls() == expected, arguments

    # Initialised once or six times, the library is cleaned up once.
    bridge.close()
    assert bridge.calls() == ["win_sparkle_cleanup"]


def test_a_failed_initialize_after_a_good_one_calls_nothing_and_keeps_the_bridge_initialised(
        bridge):
    assert bridge.send("initialize", {"appcastUrl": URL}) == TRUE
    bridge.calls()
    cases = [
        (None, NOT_A_MAP),
        ([URL], NOT_A_MAP),
        ({"automaticallyChecksForUpdates": True}, MISSING_URL),
        ({"appcastUrl": 7, "automaticallyChecksForUpdates": True}, URL_NOT_A_STRING),
    ]
    for arguments, expected in cases:
        assert bridge.send("initialize", arguments) == expected, arguments
        assert bridge.calls() == [], arguments
        assert bridge.send("checkForUpdates", {"silent": True}) == TRUE, arguments
        assert bridge.calls() == ["win_sparkle_check_update_without_ui"], arguments

    # Still initialised once: one cleanup.
    bridge.close()
    assert bridge.calls() == ["win_sparkle_cleanup"]


def test_checks_run_with_the_library_dialogs_unless_silent_is_the_bool_true(bridge):
    assert bridge.send("initialize", {"appcastUrl": URL}) == TRUE
    bridge.calls()
    with_ui, without_ui = "win_sparkle_check_update_with_ui", "win_sparkle_check_update_without_ui"
    cases = [
        ("checkForUpdates", {"silent": True}, without_ui),
        ("checkForUpdates", {"silent": "true"}, with_ui),
        ("checkForUpdates", {"silent": False}, with_ui),
        ("checkForUpdates", {"silent": 1}, with_ui),
        ("checkForUpdates", {}, with_ui),
        ("checkForUpdates", None, with_ui),
        ("checkForUpdates", [True], with_ui),
        ("restartApp", {"silent": True}, with_ui),
        ("downloadUpdate", None, None),
        ("installUpdate", None, None),
        ("cancelUpdate", None, None),
    ]
    for method, arguments, call in cases:
        assert bridge.send(method, arguments) == TRUE, (method, arguments)
        assert bridge.calls() == ([call] if call else []), (method, arguments)


def test_winsparkle_callbacks_from_its_own_thread_allow_shutdown_and_close_nothing(
        launch_app, tmp_path):
    # The stand-in's check finds an update and, as the real library does
    # before it starts an installer, asks whether the app may quit.
    bridge = Bridge(launch_app, tmp_path, WINSPARKLE_CHECK_RESULT="update")
    assert bridge.send("initialize", {"appcastUrl": URL}) == TRUE
    assert bridge.send("checkForUpdates", {"silent": True}) == TRUE
    callbacks = wine_app.wait_until(
        lambda: (lines := [l for l in bridge.journal() if l.startswith("callback ")])
        and lines[-1] == "callback shutdown_request" and lines)
    assert callbacks == ["callback did_find_update", "callback can_shutdown 1",
                         "callback shutdown_request"]

    # The shutdown request was not acted on: the window is still there.
    assert bridge.send("cancelUpdate") == TRUE
    assert bridge.app.process.poll() is None
    bridge.close()
    assert bridge.calls()[-1] == "win_sparkle_cleanup"
