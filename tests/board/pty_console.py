"""Powers up `ondrel boot --pty` and opens the console pty it announces, in raw mode."""
import os
import re
import subprocess
import tty


def boot_on_pty(ondrel, home, args):
    """Starts `ondrel boot --pty ARGS` with ONDREL_HOME=home; answers (process, console fd). The process's
    standard error stays a pipe the caller may read. Raises RuntimeError when no pty is announced."""
    proc = subprocess.Popen([ondrel, "boot", "--pty", *args], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, env=dict(os.environ, ONDREL_HOME=home))
    line = b""
    while b"/dev/" not in line:
        line = proc.stderr.readline()
        if not line:
            raise RuntimeError("no pty announced")
    fd = os.open(re.search(rb"(/dev/\S+)", line).group(1), os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return proc, fd
