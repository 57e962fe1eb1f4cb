// Signals from elsewhere (SIGINT, SIGTERM, SIGHUP) power the board off cleanly: the power-off handlers run
// (the terminal restored, the flash image written) before the process ends.
#pragma once

// Call before any other thread of the board starts, so that every thread leaves the signals to the one that
// waits for them. `status_of_signal`: exit with 128 + the signal's number; otherwise with 0.
void power_off_on_signals(bool status_of_signal);
