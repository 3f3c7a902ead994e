"""Benchmark: "readCrashes" of 200 stored reports through the driver port,
median call time, against reading the same files directly in Python in the
same run. Prints figures; the goal (within 2x of the direct read) is not a
pass or fail."""
import os
import pathlib
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))

import crash_store  # noqa: E402
import standard_codec as codec  # noqa: E402
import wine_app  # noqa: E402

REPORTS = 200
ROUNDS = 15


def sample_report(i):
    stack = "".join(f"#{n} 0x7ff6a1b2{n:04x} tessary.exe Frame{n}+0x1d (main.cpp:{n})\\n"
                    for n in range(20))
    return ('{\n  "id": "%d",\n  "time": "2026-02-05T15:40:01.007",\n'
            '  "message": "SIGNAL: SIGSEGV (11)",\n  "stack": "%s",\n  "isCrash": true,\n'
            '  "processId": 1234,\n  "threadId": 5678,\n  "device": {\n'
            '    "platform": "windows",\n    "osVersion": "Windows 10.0 Build 22631",\n'
            '    "computerName": "VM",\n    "userName": "user",\n'
            '    "memoryInfo": "MemoryLoad=47%%, TotalPhys=16213MB, AvailPhys=8562MB"\n'
            '  }\n}\n' % (1738712345678 + i, stack)).encode()


def main():
    crash_store.remove()
    folder = crash_store.folder()
    folder.mkdir(parents=True)
    for i in range(REPORTS):
        (folder / f"{1738712345678 + i}_{1738712345678 + i}.json").write_bytes(sample_report(i))
    total_bytes = sum(p.stat().st_size for p in folder.glob("*.json"))

    launch, stop_all = wine_app.launcher(pathlib.Path(tempfile.mkdtemp(prefix="bench_crashes_")))
    try:
        client = launch("tessary.exe").driver
        message = codec.encode_method_call("readCrashes")
        through_driver, direct, empty_call = [], [], []
        for _ in range(ROUNDS):
            start = time.perf_counter()
            client.send(crash_store.CHANNEL, codec.encode_method_call("initialize"))
            empty_call.append(time.perf_counter() - start)
            start = time.perf_counter()
            reply = client.send(crash_store.CHANNEL, message)
            through_driver.append(time.perf_counter() - start)
            start = time.perf_counter()
            files = [p.read_bytes() for p in folder.iterdir()
                     if p.is_file() and p.suffix == ".json"]
            direct.append(time.perf_counter() - start)
        assert len(codec.decode_envelope(reply).value) == REPORTS and len(files) == REPORTS
    finally:
        stop_all()
        crash_store.remove()

    driver_ms = statistics.median(through_driver) * 1000
    direct_ms = statistics.median(direct) * 1000
    print(f"readCrashes, {REPORTS} reports ({total_bytes} bytes), median of {ROUNDS}:")
    print(f"  through the driver port: {driver_ms:.2f} ms")
    print(f"  read directly in Python: {direct_ms:.2f} ms")
    print(f"  ratio: {driver_ms / direct_ms:.1f}x (goal: within 2x)")
    print(f"  a call that reads nothing (\"initialize\"): "
          f"{statistics.median(empty_call) * 1000:.2f} ms")


if __name__ == "__main__":
    main()
