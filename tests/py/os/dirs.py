# Directories, names and the current directory.
import os

print(sorted(os.listdir()))
print(sorted(os.listdir('/sd')), os.listdir(b'/sd'))
os.mkdir('/a')
os.mkdir('/a/b')
with open('/a/b/f.txt', 'w') as f:
    f.write('12345')
print(os.listdir('/a'), os.listdir('/a/'))

# The current directory: relative paths, "..", the root.
os.chdir('/a')
print(os.getcwd(), os.listdir())
os.chdir('b')
print(os.getcwd(), os.listdir('.'))
with open('f.txt') as f:
    print(f.read())
os.chdir('..')
print(os.getcwd())
os.chdir('/a/./b/../b')
print(os.getcwd())
os.chdir('../../..')
print(os.getcwd())
os.chdir('/')
print(os.getcwd())

# Renaming files and directories; renaming onto an existing file replaces it.
os.rename('/a/b/f.txt', '/a/g.txt')
print(sorted(os.listdir('/a')))
with open('/a/h.txt', 'w') as f:
    f.write('old')
os.rename('/a/g.txt', '/a/h.txt')
with open('/a/h.txt') as f:
    print(f.read(), sorted(os.listdir('/a')))
os.rename('/a/b', '/a/c')
print(sorted(os.listdir('/a')))

def attempt(label, fn):
    try:
        fn()
        print(label, 'ok')
    except OSError as e:
        print(label, 'OSError', e.errno)

attempt('mkdir existing', lambda: os.mkdir('/a'))
attempt('mkdir root', lambda: os.mkdir('/'))
attempt('mkdir missing parent', lambda: os.mkdir('/zz/y'))
attempt('remove directory', lambda: os.remove('/a/c'))
attempt('rmdir file', lambda: os.rmdir('/a/h.txt'))
attempt('rmdir not empty', lambda: (open('/a/c/k', 'w').close(), os.rmdir('/a/c')))
attempt('remove missing', lambda: os.remove('/a/missing'))
attempt('listdir missing', lambda: os.listdir('/missing'))
attempt('chdir missing', lambda: os.chdir('/missing'))
os.chdir('/')
attempt('rename missing', lambda: os.rename('/a/missing', '/a/x'))
os.remove('/a/c/k')
os.rmdir('/a/c')
os.unlink('/a/h.txt')
os.rmdir('/a/')
print('a' in os.listdir('/'))
