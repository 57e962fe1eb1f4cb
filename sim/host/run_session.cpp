#include "sim/host/run_session.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <sys/wait.h>

namespace {
constexpr int passed_on[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// How long a child may take to power off after a signal was passed on.
constexpr int power_off_seconds = 5;

volatile sig_atomic_t received = 0;
volatile pid_t current_child = 0;
struct termios saved_termios;
bool terminal_raw = false;

void on_signal(int sig) {
    if (received == 0) received = sig;
    pid_t child = current_child;
    // The board powers off on SIGINT, SIGTERM and SIGHUP; a broken output pipe is a request to stop too.
    if (child > 0) kill(child, sig == SIGPIPE ? SIGTERM : sig);
}

sigset_t passed_on_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : passed_on) sigaddset(&set, sig);
    return set;
}
}  // namespace

void run_session_begin(void) {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a waiting read or poll returns, so the command notices
    for (int sig : passed_on) sigaction(sig, &sa, nullptr);
}

pid_t run_session_fork(void) {
    sigset_t set = passed_on_set(), old;
    sigprocmask(SIG_BLOCK, &set, &old);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // The kernel ends the child when the command ends, however it ends (a harness's SIGKILL included),
        // so no board outlives its run.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(2);  // the command ended before the request took hold
    }
    if (pid > 0) current_child = pid;
    if (pid != 0) sigprocmask(SIG_SETMASK, &old, nullptr);
    return pid;
}

int run_session_signal(void) { return received; }

void run_session_raw_terminal(void) {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_termios) != 0) return;
    // A command in the background leaves the terminal to the one in the foreground.
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground >= 0 && foreground != getpgrp()) return;
    struct termios raw = saved_termios;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag = (raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) terminal_raw = true;
}

void run_session_restore_terminal(void) {
    if (terminal_raw) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_termios);
    terminal_raw = false;
}

ssize_t run_session_read(int fd, void *buf, size_t len, pid_t child) {
    for (;;) {
        if (received != 0) {
            pollfd p = {fd, POLLIN, 0};
            int ready = poll(&p, 1, power_off_seconds * 1000);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                kill(child, SIGKILL);
                return 0;
            }
        }
        ssize_t n = read(fd, buf, len);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int run_session_wait(pid_t child) {
    int status = 0;
    timespec signalled_at = {};
    for (;;) {
        pid_t done = waitpid(child, &status, received != 0 ? WNOHANG : 0);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        if (received == 0) continue;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (signalled_at.tv_sec == 0) signalled_at = now;
        if (now.tv_sec - signalled_at.tv_sec >= power_off_seconds) kill(child, SIGKILL);
        usleep(10000);
    }
    if (current_child == child) current_child = 0;
    return status;
}
