# Every open mode on the internal drive, text and binary.
def show(path, mode='rb'):
    with open(path, mode) as f:
        print(repr(f.read()))

with open('/t.txt', 'w') as f:
    print(f.write('one\n'), f.write('two\n'))
show('/t.txt', 'r')
show('/t.txt')

# "a" appends; "ab" starts at the end of the file.
with open('/t.txt', 'a') as f:
    f.write('three\n')
with open('/t.txt', 'ab') as f:
    print(f.tell())
    f.write(b'four\n')
show('/t.txt')

# "w" truncates.
with open('/t.txt', 'w') as f:
    f.write('new')
show('/t.txt', 'rt')

# "x" refuses an existing file and creates a new one.
try:
    open('/t.txt', 'x')
except OSError as e:
    print('x existing', e.errno)
with open('/x.bin', 'xb') as f:
    f.write(bytes(range(5)))
show('/x.bin')

# "r+" reads and writes in place; "w+" starts empty and reads back.
with open('/x.bin', 'r+b') as f:
    f.seek(2)
    f.write(b'\xff')
    f.seek(0)
    print(f.read())
with open('/w.txt', 'w+') as f:
    f.write('hello')
    f.seek(0)
    print(repr(f.read()))
with open('/t.txt', 'a+') as f:
    f.write('!')
    f.seek(0)
    print(repr(f.read()))

# Types and printing.
f = open('/t.txt')
print(type(f).__name__, type(open('/t.txt', 'rb')).__name__)
print(repr(f).startswith('<io.TextIOWrapper '), repr(open('/t.txt', 'rb')).startswith('<io.FileIO '))
f.close()
f.close()  # closing twice is harmless

# Bad modes.
for mode in ('rw', 'rb+t', 'q', '', 'r++', 'bt', 'wa'):
    try:
        open('/t.txt', mode)
        print(mode, 'opened')
    except ValueError as e:
        print(repr(mode), e)
