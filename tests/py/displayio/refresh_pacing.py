# Manual refresh pacing on the board's own clock: a call early in its frame waits for the frame's end and
# draws; a call later than one frame after the previous call returns False without drawing; a refresh that
# comes too long after the last one is below the minimum rate. The bus goes to no panel.
import board, displayio, fourwire, busdisplay, time

displayio.release_displays()
bus = fourwire.FourWire(board.SPI(), command=board.D9, chip_select=board.D10)
d = busdisplay.BusDisplay(bus, b"", width=16, height=16, auto_refresh=False)
d.root_group = displayio.Group()
TARGET_MS = 1000 // 30
SLACK_MS = 12


def ms():
    return time.monotonic_ns() // 1000000


print("first", d.refresh(target_frames_per_second=30))
last_refresh = ms()
# The first manual refresh draws at once and is not counted as a paced call, so the next call is late.
time.sleep(0.010)
last_call = ms()
print("after the first", d.refresh(target_frames_per_second=30))
results = []
for pause_ms in (10, 5, 20, 1):
    time.sleep(pause_ms / 1000)
    start = ms()
    drawn = d.refresh(target_frames_per_second=30)
    end = ms()
    # A call more than a frame after the previous call (counted from its start, before its wait) is late;
    # otherwise it waits for the end of the frame that began at the previous refresh.
    want_drawn = start - last_call <= TARGET_MS
    want_wait = TARGET_MS - (start - last_refresh) % TARGET_MS if want_drawn else 0
    # The board runs in real time here: a loaded host may shift a wait by a few milliseconds either way.
    results.append((drawn == want_drawn, abs((end - start) - want_wait) <= SLACK_MS))
    last_call = start
    if drawn:
        last_refresh = end
print("calls", results)
time.sleep(0.040)
start = ms()
print("late call", d.refresh(target_frames_per_second=30), ms() - start <= SLACK_MS)
next_start = ms()
print("next call", d.refresh(target_frames_per_second=30))
time.sleep(0.020)
try:
    d.refresh(target_frames_per_second=30, minimum_frames_per_second=100)
except RuntimeError as e:
    print("minimum", e)
# The failed call leaves the previous call's time alone: this one is late unless a frame has not passed.
start = ms()
drawn = d.refresh(target_frames_per_second=30, minimum_frames_per_second=10)
print("minimum met", drawn == (start - next_start <= TARGET_MS))
displayio.release_displays()
