# time: calendar conversions of localtime and mktime (seconds are UTC: the board has no time zone), the
# struct_time type, and the errors with their messages. The expected output of the conversions was checked
# against the host's gmtime/timegm.
import time


def attempt(label, f):
    try:
        print(label, f())
    except Exception as e:
        print(label, type(e).__name__, e)


for secs in [946684800, 946684800 + 86399, 951782400, 951868800, 978307199, 1078012800, 1709251200,
             1735689599, 2147483647, 4102444799, float(2**30), float(2**31)]:
    t = time.localtime(secs)
    print(int(secs), tuple(t), t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst)

for fields in [(2000, 1, 1, 0, 0, 0, 0, 0, 0), (2024, 2, 30, 0, 0, 0, 0, 0, 0), (2023, 13, 1, 0, 0, 0, 0, 0, 0),
               (2024, 3, 0, 0, 0, 0, 0, 0, 0), (2024, 1, 1, 0, 0, -1, 0, 0, 0), (2024, 1, 1, 25, 61, 61, 0, 0, 0),
               (2024, 0, 1, 0, 0, 0, 0, 0, 0), (2024, -11, 1, 0, 0, 0, 0, 0, 0), (2021, 2, 29, 0, 0, 0, 0, 0, 0),
               (2024, 12, 31, 23, 59, 59, 6, 366, 1), (2099, 12, 31, 23, 59, 59, 0, 0, 0), (2001, 1, -30, 0, 0, 0, 0, 0, 0)]:
    secs = time.mktime(fields)
    print(fields[:6], secs, tuple(time.localtime(secs))[:6])

t = time.struct_time((2024, 5, 6, 7, 8, 9, 0, 127, -1))
print(t)
print(t.tm_mon, t.tm_sec, t[0], t[-1], len(t), tuple(t) == (2024, 5, 6, 7, 8, 9, 0, 127, -1))
print(time.mktime(t), time.struct_time([1, 2, 3, 4, 5, 6, 7, 8, 9]).tm_isdst)

cases = [
    ("localtime()", lambda: time.localtime()),
    ("localtime(None)", lambda: time.localtime(None)),
    ("localtime 946684799", lambda: time.localtime(946684799)),
    ("localtime -1", lambda: time.localtime(-1)),
    ("localtime 2**32", lambda: time.localtime(2**32)),
    ("time()", lambda: time.time()),
    ("mktime list", lambda: time.mktime([2000, 1, 1, 0, 0, 0, 0, 0, 0])),
    ("mktime 8", lambda: time.mktime((2000, 1, 1, 0, 0, 0, 0, 0))),
    ("mktime 1999", lambda: time.mktime((1999, 12, 31, 0, 0, 0, 0, 0, 0))),
    ("struct_time 8", lambda: time.struct_time((1, 2, 3, 4, 5, 6, 7, 8))),
    ("struct_time none", lambda: time.struct_time()),
]
for label, f in cases:
    attempt(label, f)
# A struct_time is a tuple: it compares with tuples, slices, concatenates and has the tuple methods.
t = time.localtime(946684800)
print(t == (2000, 1, 1, 0, 0, 0, 5, 1, -1), (2000, 1, 1, 0, 0, 0, 5, 1, -1) == t, t != t, t[1:3], t + (1,))
print(t.count(0), t.index(5), isinstance(t, tuple), type(t).__name__)
