# traceback module: printing and formatting with limits and chains, and traceback lines inside expressions
import traceback

def fail(x):
    return [1, 2][x]

def calls():
    total = (1 +
             fail(5))
    return total

try:
    calls()
except IndexError as e:
    traceback.print_exception(e)
    text = traceback.format_exception(e, limit=1)
    print(len(text), text[0].count("File"))
    traceback.print_exception(e, tb=None)

try:
    try:
        raise ValueError("first")
    except ValueError:
        raise TypeError("second")
except TypeError as e:
    traceback.print_exception(e)
    traceback.print_exception(e, chain=False)
    try:
        traceback.format_exception(e, file=None)
        traceback.format_exception(e, file=1)
    except TypeError as err:
        print("TypeError:", err)
try:
    traceback.print_exception(5)
except TypeError as err:
    print("TypeError:", err)
e = OSError(2, "f")
print(e, e.errno, e.strerror, e.filename)
print(OSError(2))
import errno
print(errno.ENOENT, errno.errorcode[errno.EIO])
