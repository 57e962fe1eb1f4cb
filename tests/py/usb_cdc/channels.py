# usb_cdc: the console channel as a stream, its timeouts and counters, and the channel switches.
import usb_cdc

print(usb_cdc.__name__, usb_cdc.Serial, usb_cdc.data)
c = usb_cdc.console
print(type(c) is usb_cdc.Serial, c is usb_cdc.console, c.connected, c.in_waiting, c.out_waiting)

# Timeouts are seconds; None stands for waiting forever.
for value in (0.5, 0, None, 2):
    c.timeout = value
    c.write_timeout = value
    print('timeouts', c.timeout, c.write_timeout)
c.timeout = None
c.write_timeout = None
try:
    c.timeout = 'soon'
except TypeError:
    print('TypeError for a str timeout')

# Writes go out on the console channel itself; a read of nothing answers at once.
print(c.write(b'through the channel\r\n'))
print(c.write(bytearray(b'')))
print(repr(c.read(0)), c.readinto(bytearray(0)))
print(c.reset_input_buffer(), c.reset_output_buffer(), c.flush(), c.in_waiting)
print(c.write('a str is written as its bytes\r\n'))

# Switching channels after the USB set-up only decides whether console output is written: while the
# console is disabled nothing below reaches it.
print(usb_cdc.disable())
print('dropped while disabled')
print(usb_cdc.enable(console=False, data=True))
print('dropped while only data is on')
usb_cdc.enable()
print('back', usb_cdc.console is c, usb_cdc.data)
try:
    usb_cdc.enable(True)
except TypeError:
    print('TypeError for a positional switch')
try:
    usb_cdc.missing
except AttributeError as e:
    print('AttributeError', e)
