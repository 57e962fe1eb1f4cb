# The microcontroller module: the processor's fixed answers, delays, interrupt nesting, the run modes and
# reset reasons.
import microcontroller
from microcontroller import RunMode, ResetReason

cpu = microcontroller.cpu
print(type(cpu).__name__, cpu is microcontroller.cpu)
print(cpu.frequency, cpu.temperature, cpu.voltage)
print(cpu.reset_reason, cpu.reset_reason is ResetReason.UNKNOWN)
uid = cpu.uid
print(type(uid).__name__, len(uid), uid == cpu.uid)
print(microcontroller.nvm, microcontroller.watchdog)

print(microcontroller.delay_us(1000), microcontroller.delay_us(0))

# Nesting: only the outermost pair masks and unmasks.
microcontroller.disable_interrupts()
microcontroller.disable_interrupts()
microcontroller.enable_interrupts()
microcontroller.enable_interrupts()
print("nested pair done")

for m in (RunMode.UF2, RunMode.NORMAL, RunMode.SAFE_MODE, RunMode.BOOTLOADER):
    print(m)
for r in (ResetReason.POWER_ON, ResetReason.BROWNOUT, ResetReason.SOFTWARE, ResetReason.DEEP_SLEEP_ALARM,
          ResetReason.RESET_PIN, ResetReason.WATCHDOG, ResetReason.UNKNOWN, ResetReason.RESCUE_DEBUG):
    print(r)

print(microcontroller.on_next_reset(RunMode.NORMAL), microcontroller.on_next_reset(RunMode.UF2))
for bad in (2, "SAFE_MODE", ResetReason.UNKNOWN, None):
    try:
        microcontroller.on_next_reset(bad)
    except ValueError as e:
        print("ValueError", e)

for attr in ("ResetReason", "RunMode", "Pin", "Processor", "pin", "reset", "cpu"):
    print(attr, hasattr(microcontroller, attr))
