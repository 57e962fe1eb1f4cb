"""Runs the `test_*` functions of a board test script side by side, each with a temporary directory of
its own as its argument (its boards' flash images, logs and drive sockets go there). Most of a board
test's time is the board's waits, so four run at once."""
import concurrent.futures
import tempfile
import traceback


def run_one(item):
    name, fn = item
    with tempfile.TemporaryDirectory(prefix="ondrel-board-test-") as home:
        try:
            fn(home)
            return name, None
        except Exception:  # noqa: BLE001 - every failure is reported with its traceback
            return name, traceback.format_exc()


def run_tests(namespace, title, workers=4):
    """Runs every `test_*` function of `namespace` (a module's globals()); prints each result and a summary
    line; answers the exit status (1 if any failed)."""
    tests = [(name, fn) for name, fn in namespace.items() if name.startswith("test_") and callable(fn)]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for name, error in pool.map(run_one, tests):
            print("ok" if error is None else "FAIL", name)
            if error is not None:
                failed += 1
                print(error)
    print(f"{title}: {len(tests) - failed} passed, {failed} failed")
    return 1 if failed else 0
