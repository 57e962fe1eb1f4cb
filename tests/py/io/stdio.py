# The standard streams: console text streams, readable only as stdin, writable only as stdout and stderr.
import sys
print(sys.stdin, sys.stdout, sys.stderr, type(sys.stdout).__name__)
print(sys.stdout.write("via write\n"), sys.stderr.write("via stderr\n"))
print(sys.stdout.write(b"bytes too\n"), sys.stdout.write("0123456789\n", 8, 3))
sys.stdout.write("line one\nline two\n")
print(sys.stdout.close() is sys.stdout, sys.stdout.flush())
with sys.stdout as out:
    print("inside with", out is sys.stdout)
print("still open after with")
print("flush keyword", flush=True)
for label, op in [("read stdout", lambda: sys.stdout.read(1)), ("readline stderr", lambda: sys.stderr.readline()),
                  ("readinto stdout", lambda: sys.stdout.readinto(bytearray(2))), ("write stdin", lambda: sys.stdin.write("x"))]:
    try:
        op()
    except OSError as e:
        print(label, "OSError", e.args[0])
try:
    sys.stdout.seek(0)
except AttributeError:
    print("no seek on the console")
import usys
print(usys.stdout is sys.stdout)
