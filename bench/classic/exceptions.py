N = 180000  # board size: 3000
# Loops that raise and catch: own exception classes with arguments, handlers picked by class, re-raising,
# finally blocks on every way out, exceptions from built-in operations, and `with` blocks that suppress.


class AppError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class Retry(AppError):
    pass


class Suppress:
    def __init__(self):
        self.seen = 0

    def __enter__(self):
        return self

    def __exit__(self, kind, value, tb):
        if kind is not None and issubclass(kind, KeyError):
            self.seen += 1
            return True
        return False


def work(i):
    if i % 3 == 0:
        raise Retry(i)
    if i % 3 == 1:
        raise AppError(i)
    return i


def guarded(i, log):
    try:
        return work(i)
    except Retry as e:
        log[0] += 1
        raise ValueError(e.code) from e
    finally:
        log[1] += 1


log = [0, 0]
codes = 0
caught = {"ValueError": 0, "AppError": 0, "ok": 0, "ZeroDivisionError": 0, "IndexError": 0}
table = {}
quiet = Suppress()
small = [1, 2, 3]
for i in range(N):
    try:
        codes += guarded(i, log)
        caught["ok"] += 1
    except ValueError as e:
        caught["ValueError"] += 1
        codes += e.args[0]
    except AppError as e:
        caught["AppError"] += 1
        codes += e.code
    try:
        codes += 10 // (i % 5)
    except ZeroDivisionError:
        caught["ZeroDivisionError"] += 1
    try:
        codes += small[i % 4]
    except IndexError:
        caught["IndexError"] += 1
    with quiet:
        codes += table[i]
if log != [(N + 2) // 3, N] or caught["ValueError"] != (N + 2) // 3 or quiet.seen != N:
    raise AssertionError("exceptions: %r %r" % (log, caught))
if codes != N * (N - 1) // 2 + sum(10 // (i % 5) for i in range(N) if i % 5) + sum(small[i % 4] for i in range(N) if i % 4 < 3):
    raise AssertionError("exceptions: codes %d" % codes)
print("exceptions", N, codes, sorted(caught.items()))
