# Who may write the internal drive: the USB host and Python never both while protection is on.
import os
import storage

with open('/before.txt', 'w') as f:
    f.write('python may write')
storage.remount('/', readonly=True)
print(storage.getmount('/').readonly)
for fn in (lambda: open('/x.txt', 'w'), lambda: open('/before.txt', 'a'), lambda: os.mkdir('/d'),
           lambda: os.remove('/before.txt'), lambda: os.rename('/before.txt', '/after.txt')):
    try:
        fn()
        print('wrote')
    except OSError as e:
        print('OSError', e.errno)
with open('/before.txt') as f:
    print(f.read())
# Without concurrent protection both may write.
storage.remount('/', readonly=True, disable_concurrent_write_protection=True)
print(storage.getmount('/').readonly)
os.mkdir('/d')
storage.remount('/', False)
os.rmdir('/d')
print(storage.getmount('/').readonly, storage.getmount('/').label)
