// `ondrel run` as the user's command: the terminal's mode while the board runs, and signals sent to the
// command from elsewhere.
//
// With standard input a terminal (and the command in its foreground), its input is put in raw mode for the
// run, so that each key reaches the board as typed (CTRL-C as byte 3, CTRL-] to power off); its output keeps
// its line-end translation. Every way out of the command restores the mode it had.
// SIGINT, SIGTERM, SIGHUP and SIGPIPE reaching the command are passed on to the process it is waiting for,
// so a board powers off cleanly; the command then ends with 128 + the signal's number.
#pragma once

#include <sys/types.h>

// Installs the signal handling. Call once, before the first run_session_fork.
void run_session_begin(void);
// fork() whose child starts with the signals blocked (a board child leaves them to power_off_on_signals;
// any other child ignores them) and whose parent passes them on to that child from now on. The child
// ends when the command does.
pid_t run_session_fork(void);
// The signal the command received, or 0.
int run_session_signal(void);
// Puts the terminal in raw input mode when standard input is one and the command is in its foreground.
void run_session_raw_terminal(void);
// Restores the terminal's mode (nothing when it was not changed).
void run_session_restore_terminal(void);
// read() of the console output of `child`. After a signal was passed on, a child whose output has not
// ended within a few seconds is killed.
ssize_t run_session_read(int fd, void *buf, size_t len, pid_t child);
// Waits for `child` to end and answers its waitpid status. After a signal was passed on, a child that has
// not ended within a few seconds is killed.
int run_session_wait(pid_t child);
