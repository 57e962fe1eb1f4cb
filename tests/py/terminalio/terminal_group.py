# The terminal group's status-bar logo: a 12 x 12 bitmap of 4 bits per value in read-only memory, which
# refuses every write, whatever the value. The terminal is started for a 240 x 240 display to place it.
import displayio
import supervisor

supervisor.reset_terminal(240, 240)
logo = displayio.ONDREL_TERMINAL[1].bitmap
print(logo.width, logo.height, logo.bits_per_value)
for value in (0, 1, 15):
    try:
        logo[0, 0] = value
    except RuntimeError as e:
        print("RuntimeError", e)
try:
    logo.fill(0)
except RuntimeError as e:
    print("RuntimeError", e)
