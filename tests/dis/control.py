# Branches, loops, exception handling and unwinding.
if x:
    a = 1
elif y:
    a = 2
else:
    a = 3
while x < 10:
    x += 1
    if x == 5:
        continue
    if x == 7:
        break
else:
    x = 0
while True:
    break
while 0:
    pass
else:
    done = 1
for i in range(3):
    pass
for i in range(10, 0, -2):
    if i:
        break
for i in range(n, m):
    pass
for item in items:
    try:
        if item:
            break
    finally:
        cleanup()
else:
    nothing()
try:
    risky()
except ValueError as err:
    print(err)
except (KeyError, IndexError):
    pass
except:
    raise
else:
    fine()
finally:
    tidy()
with open('f') as fh, lock:
    for line in fh:
        continue
assert x, 'x is false'
assert y
if x:
    raise
elif y:
    raise ValueError
else:
    raise ValueError('v') from err
