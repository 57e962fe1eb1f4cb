# json is an extensible built-in, shadowed by a file of its name; msgpack is not.
import sys


def write(path, text):
    with open(path, 'w') as f:
        f.write(text)


import json
import msgpack
print(json.__name__, hasattr(json, 'loads'), msgpack.__name__, hasattr(msgpack, 'ExtType'))
for name in ('json', 'msgpack'):
    sys.modules.pop(name, None)
write('/json.py', 'print("my json")\ndef loads(text):\n    return "shadow"\n')
write('/msgpack.py', 'print("never loaded")\n')
import json
import msgpack
print(json.loads('[1]'), json.__file__, hasattr(msgpack, 'unpack'))
saved = sys.path[:]
sys.path.clear()
import json as builtin_json
print(builtin_json.loads('[1]'))
sys.path.extend(saved)
