"""The plug-in registrant: which libraries tessary.exe binds at load time,
the order in which the engine sees the registrars looked up, and every
stand-in plug-in's channel answering."""
import pathlib
import re

import pytest

import pe_image
import standard_codec as codec
import wine
import wine_app

PLUGIN_LIST = pathlib.Path(__file__).resolve().parents[2] / "runner" / "plugin_list.inc"
ROW = re.compile(r"^TESSARY_(PUBLISHED|OWN|LINKED)_PLUGIN\((\w+)(?:, (\w+))?\)$")


def read_plugin_list():
    """The host's plug-ins in registration order, from the list the build
    makes the registrant and the stand-ins from: (registrar name, library
    file name, None for the one linked into the host, kind)."""
    rows = []
    for line in PLUGIN_LIST.read_text().splitlines():
        if not line.startswith("TESSARY_"):
            continue
        kind, name, library = ROW.match(line).groups()
        rows.append((name, f"{library}.dll" if library else None, kind))
    return rows


# The unit test of the registrant holds its own copy of the list, the one
# kept apart from the build's.
PLUGINS = [(name, library) for name, library, _ in read_plugin_list()]
PUBLISHED = [name for name, _, kind in read_plugin_list() if kind == "PUBLISHED"]
OWN_CHANNELS = {"BitsdojoWindowPlugin": "bitsdojo/window", "GlimrascanPluginCApi": "glimrascan",
                "TessaryErrorSdkPlugin": "tessary_error_sdk"}


def channels_of(name):
    """The channel the plug-in registers: a published stand-in its own."""
    return [OWN_CHANNELS.get(name, f"standin/{name}")]


def test_the_list_has_every_plug_in_once_and_the_system_s_own_in_their_places():
    names = [name for name, _ in PLUGINS]
    assert len(names) == 33 and len(set(names)) == 33
    assert len(PUBLISHED) == 30
    assert names.index("BitsdojoWindowPlugin") == 3
    assert names.index("GlimrascanPluginCApi") == 15
    assert names.index("TessaryErrorSdkPlugin") == 22


def test_every_imported_registration_function_is_bound_by_name_from_its_library():
    imports = pe_image.PeImage(wine.BUILD / "tessary.exe").imports()
    lowered = {library.lower(): functions for library, functions in imports.items()}
    for name, library in PLUGINS:
        if library is None:
            continue
        assert lowered.get(library) == [f"{name}RegisterWithRegistrar"], library
    linked_in = "BitsdojoWindowPluginRegisterWithRegistrar"
    assert not any(linked_in in functions for functions in imports.values())


@pytest.mark.parametrize("name, library", [p for p in PLUGINS if p[0] in PUBLISHED])
def test_each_published_stand_in_exports_only_its_registration_function(name, library):
    assert pe_image.PeImage(wine.BUILD / library).exports() == [f"{name}RegisterWithRegistrar"]


def test_the_engine_sees_the_table_in_order_each_plug_in_registering_before_the_next(launch_app):
    app = launch_app("tessary.exe")
    journal = wine_app.wait_until(
        lambda: "handler com.tessary.update" in (j := app.driver.state()["journal"]) and j)
    # From the first lookup to the bridge's channel, the engine sees nothing
    # but lookups and the handlers the plug-ins set.
    registration = journal[journal.index(f"registrar {PLUGINS[0][0]}"):
                           journal.index("handler com.tessary.update") + 1]
    assert [e for e in registration if not e.startswith(("registrar ", "handler "))] == []
    assert registration[-2:] == ["registrar UpdateChannel", "handler com.tessary.update"]
    lookups, handlers, current = [], {}, None
    for entry in journal:
        kind, _, value = entry.partition(" ")
        if kind == "registrar":
            lookups.append(value)
            current = handlers.setdefault(value, [])
        elif kind == "handler" and current is not None:
            current.append(value)

    assert lookups == [name for name, _ in PLUGINS] + ["UpdateChannel"]
    assert lookups.index("FlutterMcpPluginCApi") + 1 == lookups.index("GlimrascanPluginCApi")
    assert lookups.index("GlimrascanPluginCApi") + 1 \
        == lookups.index("FlutterSecureStorageWindowsPlugin")
    assert lookups.index("MediaKitVideoPluginCApi") + 1 == lookups.index("TessaryErrorSdkPlugin")
    assert lookups.index("TessaryErrorSdkPlugin") + 1 == lookups.index("ObjectboxFlutterLibsPlugin")
    # What each plug-in set up between its lookup and the next one.
    for name, _ in PLUGINS:
        assert handlers[name] == channels_of(name), name
    assert handlers["UpdateChannel"] == ["com.tessary.update"]


def test_every_stand_in_channel_answers(launch_app):
    client = launch_app("tessary.exe").driver
    for name in PUBLISHED:
        channel = f"standin/{name}"
        assert client.send(channel, codec.encode_method_call("ping")) \
            == codec.encode_success(name), channel
        assert client.send(channel, codec.encode_method_call("Ping")) == b"", channel

    # The crash plug-in's channel answers.
    assert client.send("tessary_error_sdk", codec.encode_method_call("initialize")) \
        == codec.encode_success(True)

    # The frame kit: with no mouse button held no drag can start, and
    # nothing else is served.
    assert client.send("bitsdojo/window", codec.encode_method_call("dragAppWindow")) \
        == codec.encode_error("ERROR_DRAG_APP_WINDOW_FAILED", "Could not drag app window")
    assert client.send("bitsdojo/window", codec.encode_method_call("minimizeAppWindow")) == b""


def test_a_plug_in_window_proc_delegate_answers_the_message_it_claims(launch_app):
    # The window-manager stand-in claims one registered message of its own
    # and answers it with 0x574D50; the host's own handling would answer 0.
    # The delegate is in place once the plug-ins are registered, before the
    # first frame; the driver port opens earlier, when the engine starts.
    app = launch_app("tessary.exe")
    wine_app.wait_until(lambda: "first-frame" in app.journal())
    probe = wine.run("window_manager_probe.exe")
    assert (probe.returncode, probe.stdout.decode().strip()) == (0, str(0x574D50))
