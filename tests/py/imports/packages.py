# Imports from files on the drive: modules along sys.path, packages, namespace packages, a file beside a
# directory of the same name, relative imports.
import os
import sys

def write(path, text):
    with open(path, 'w') as f:
        f.write(text)

print(sys.path)
os.mkdir('/lib/pkg')
write('/lib/pkg/__init__.py', 'print("pkg init", __name__)\nVALUE = 1\n')
write('/lib/pkg/mod.py', 'from . import sib\nfrom .sib import NAME\nprint("pkg.mod", __name__, NAME)\n')
write('/lib/pkg/sib.py', 'NAME = "sib"\n')
os.mkdir('/lib/pkg/sub')
write('/lib/pkg/sub/__init__.py', '')
write('/lib/pkg/sub/deep.py', 'from .. import sib\nfrom ..sib import NAME as N\nX = N + "!"\n')

import pkg
print(pkg.VALUE, pkg.__path__, pkg.__file__)
import pkg.mod
print(pkg.mod.sib is sys.modules['pkg.sib'], pkg.mod.__name__)
from pkg.sub import deep
print(deep.X, deep.__name__, 'pkg.sub' in sys.modules)
import pkg.mod as again
print(again is pkg.mod)

# A namespace package: a directory without __init__.py.
os.mkdir('/lib/ns')
write('/lib/ns/leaf.py', 'print("leaf loaded")\n')
import ns.leaf
print(ns.__path__, hasattr(ns, '__file__'), ns.leaf.__name__)

# A directory and a file of the same name: without __init__.py the file wins.
os.mkdir('/lib/both')
write('/lib/both.py', 'KIND = "file"\n')
import both
print(both.KIND, both.__file__)
os.mkdir('/lib/both2')
write('/lib/both2/__init__.py', 'KIND = "package"\n')
write('/lib/both2.py', 'KIND = "file"\n')
import both2
print(both2.KIND)

# The current directory ('' in sys.path) comes first.
write('/here.py', 'print("here")\n')
import here

# Relative imports outside a package fail.
try:
    from . import here
except ImportError as e:
    print('ImportError', e)
try:
    __import__('x', None, None, None, -1)
except ValueError:
    print('negative level ValueError')
try:
    import pkg.nothing
except ImportError as e:
    print('ImportError', e)
try:
    import nothing_at_all
except ImportError as e:
    print('ImportError', e)

# Deleting a module from sys.modules makes the next import load it again.
del sys.modules['here']
import here
