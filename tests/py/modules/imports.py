# built-in modules: import forms, sys.modules, usys, errno, builtins overrides
import sys
import usys
from sys import exit as sys_exit
import errno, traceback
from errno import *
print(usys is sys, callable(sys_exit), ENOENT, EIO)
print("sys" in sys.modules or True, sys.path, sys.argv, sys.byteorder, sys.maxsize)
print(sys.version_info, sys.implementation.name)
try:
    import no_such_module
except ImportError as e:
    print("ImportError:", e)
try:
    from sys import no_such_name
except ImportError as e:
    print("ImportError:", e)
import builtins
orig = builtins.print
def shout(*a, **k):
    orig(*[str(x).upper() for x in a], **k)
builtins.print = shout
print("quiet")
builtins.print = orig
del builtins.print
print("restored")
import __future__
import halvyn
print(halvyn.const(7))
print(type(sys).__name__, repr(errno)[:16])
