# Compiled modules (.hvb) on the drive import like source files; a source file of the same name wins.
# The bytes are the output of tools/hvb-cross for:
#   VALUE = 41 + 1
#   def double(x):
#       return 2 * x
#   print('compiled module running as', __name__)
import sys

HVB = b'O\x06\x03\x1f\x07\x01\ncm.py\x00\x0f\nVALUE\x00\x0cdouble\x00\x81w/\x02x\x00\x05\x1acompiled module running as\x00\x81<\x10\x06\x01#D\xaa\x16\x022\x00\x16\x03\x11\x04#\x00\x11\x054\x02YQc\x01H\x11\x06\x03\x06@\x82\xb0\xf4c'

with open('/lib/cm.hvb', 'wb') as f:
    f.write(HVB)
import cm
print(cm.VALUE, cm.double(21), cm.__file__, 'cm' in sys.modules)
print(globals().get('VALUE', 'globals of the importer untouched'))

# Package with a compiled __init__.
import os
os.mkdir('/lib/cpkg')
with open('/lib/cpkg/__init__.hvb', 'wb') as f:
    f.write(HVB)
import cpkg
print(cpkg.VALUE, cpkg.__path__)

# Beside a source of the same name, the source is taken.
with open('/lib/both.hvb', 'wb') as f:
    f.write(HVB)
with open('/lib/both.py', 'w') as f:
    f.write('print("source wins")\n')
import both

# A damaged file raises and leaves no module behind.
with open('/lib/bad.hvb', 'wb') as f:
    f.write(b'XX' + HVB[2:])
try:
    import bad
except ValueError as e:
    print('ValueError', 'bad' in sys.modules)
