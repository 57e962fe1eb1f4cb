# supervisor.runtime: facts about the run, the auto-reload and brightness switches, and what is unavailable.
import supervisor

rt = supervisor.runtime
print(supervisor.__name__, type(rt.run_reason) is supervisor.RunReason)
print([supervisor.RunReason.STARTUP, supervisor.RunReason.AUTO_RELOAD, supervisor.RunReason.SUPERVISOR_RELOAD,
       supervisor.RunReason.REPL_RELOAD])
print(supervisor.SafeModeReason, rt.usb_connected, rt.ble_workflow, type(rt.serial_connected),
      rt.serial_bytes_available)

for attempt in (lambda: rt.safe_mode_reason, lambda: setattr(rt, 'ble_workflow', True),
                lambda: supervisor.set_usb_identification('maker', 'board')):
    try:
        attempt()
    except NotImplementedError as e:
        print('NotImplementedError', e.args)

# The auto-reload switch takes any truth value.
for value in (False, 1, [], 'yes'):
    rt.autoreload = value
    print('autoreload', repr(value), rt.autoreload)

print('brightness', type(rt.rgb_status_brightness))
for value in (0, 255, 7):
    rt.rgb_status_brightness = value
    print('brightness', rt.rgb_status_brightness)
for value in (256, -1):
    try:
        rt.rgb_status_brightness = value
    except ValueError as e:
        print('ValueError', e)
try:
    rt.rgb_status_brightness = 'x'
except TypeError:
    print('TypeError')
print('brightness kept', rt.rgb_status_brightness)

# The status bar's switches.
bar = supervisor.status_bar
print(bar.console, bar.display)
bar.display = False
bar.console = 0
print(bar.console, bar.display)
bar.console = True
bar.display = True
print(bar.console, bar.display)
rt.rgb_status_brightness = 255
