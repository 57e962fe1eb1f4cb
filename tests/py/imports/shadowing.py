# Extensible built-in modules are shadowed by files; the others never are.
import os
import sys

def write(path, text):
    with open(path, 'w') as f:
        f.write(text)

import io
print(io.__name__, hasattr(io, 'StringIO'))
sys.modules.pop('io', None)
write('/io.py', 'print("my io")\nSTRING = "shadow"\n')
write('/time.py', 'print("never loaded")\n')
write('/usys.py', 'print("never loaded either")\n')
import io
print(io.STRING, io.__file__)
import time
import usys
print(usys is sys)
print(hasattr(time, 'monotonic'))

# An empty sys.path forces built-in modules and ignores loaded file modules.
saved = sys.path[:]
sys.path.clear()
import io as builtin_io
print(hasattr(builtin_io, 'StringIO'), builtin_io is not io)
sys.path.extend(saved)

# A module that raises while loading is not left in sys.modules.
write('/broken.py', 'print("loading broken")\nraise ValueError("broken at load")\n')
for attempt in range(2):
    try:
        import broken
    except ValueError as e:
        print(e, 'broken' in sys.modules)

# A package whose __init__ raises is removed too, and a submodule that raises leaves its package loaded.
os.mkdir('/badpkg')
write('/badpkg/__init__.py', 'raise KeyError("init")\n')
try:
    import badpkg
except KeyError as e:
    print('KeyError', e, 'badpkg' in sys.modules)
os.mkdir('/okpkg')
write('/okpkg/__init__.py', '')
write('/okpkg/bad.py', '1/0\n')
try:
    import okpkg.bad
except ZeroDivisionError:
    print('ZeroDivisionError', 'okpkg' in sys.modules, 'okpkg.bad' in sys.modules)

# A circular import sees the half-loaded module.
write('/ca.py', 'import cb\nA = 1\n')
write('/cb.py', 'import ca\nprint("cb sees ca", hasattr(ca, "A"))\n')
import ca
print(ca.A, ca.cb.ca is ca)
