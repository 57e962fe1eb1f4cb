# supervisor's functions: the millisecond clock, the last traceback, settings and the terminal reset.
import os
import supervisor

t = supervisor.ticks_ms()
# A 29-bit clock: later readings are ahead of earlier ones in wrapping arithmetic.
print(type(t) is int, 0 <= t < (1 << 29))
t2 = supervisor.ticks_ms()
print(((t2 - t) & ((1 << 29) - 1)) < (1 << 28))

print(supervisor.get_previous_traceback())
print(supervisor.reset_terminal(320, 240))

print(supervisor.get_setting('NAME'), supervisor.get_setting('NAME', 'fallback'))
with open('/settings.toml', 'w') as f:
    f.write('S = "true"\nB = true\nOCT = 010\nHEX = 0x10\nEXP = 1e3\nINF = -inf\nLONG = 12345678901234567\n'
            'BADB = True\nWORD = abc\n[t]\nHIDDEN = 1\n')
for key in ('S', 'B', 'OCT', 'HEX', 'EXP', 'INF', 'LONG', 'HIDDEN'):
    print(key, repr(supervisor.get_setting(key, default='none')))
for key in ('BADB', 'WORD'):
    try:
        supervisor.get_setting(key, 'none')
    except ValueError as e:
        print(key, 'ValueError', e)
os.remove('/settings.toml')
print(supervisor.get_setting(key='S', default=0))
try:
    supervisor.get_setting()
except TypeError:
    print('TypeError without a key')
