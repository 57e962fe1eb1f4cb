# Errors of file operations carry the number of the failure.
import os

def attempt(label, fn):
    try:
        fn()
        print(label, 'ok')
    except OSError as e:
        print(label, 'OSError', e.errno)

attempt('missing file', lambda: open('/nope.txt'))
attempt('missing dir', lambda: open('/nodir/x.txt', 'w'))
attempt('open a directory', lambda: open('/lib'))
attempt('root', lambda: open('/'))

try:
    open('/nope.txt')
except OSError as e:
    print(e.args)

with open('/f.txt', 'w') as f:
    f.write('x')

# Writing a file opened for reading, reading a file opened for writing.
with open('/f.txt') as f:
    attempt('write on r', lambda: f.write('y'))
with open('/f.txt', 'a') as f:
    attempt('read on a', lambda: f.read())

# A closed file.
f = open('/f.txt')
f.close()
attempt('read closed', lambda: f.read())
