N = 45  # board size: 2
# An operating-system simulation of the richards kind: an idle task, two workers, two handlers and two
# devices pass packets through a scheduler that runs the highest-priority task that is ready; tasks hold,
# wait for packets and release one another. The counts of queued packets and holds are checked against a
# second run with the tasks taken in the opposite order of creation, which must give the same figures, and
# every packet must still be somewhere at the end.

IDLE, WORKER, HANDLER_A, HANDLER_B, DEVICE_A, DEVICE_B = range(6)
WORK, DEVICE = 0, 1


class Packet:
    def __init__(self, link, ident, kind):
        self.link = link
        self.ident = ident
        self.kind = kind
        self.datum = 0
        self.data = [0] * 4

    def append_to(self, queue):
        self.link = None
        if queue is None:
            return self
        p = queue
        while p.link is not None:
            p = p.link
        p.link = self
        return queue


class Task:
    def __init__(self, system, ident, priority, queue, behaviour, state):
        self.system = system
        self.ident = ident
        self.priority = priority
        self.queue = queue
        self.behaviour = behaviour
        self.state = state
        # A waiting task runs again once a packet is queued for it; a held one only once released.
        self.waiting = ident != IDLE
        self.held = False

    def ready(self):
        return not self.held and (not self.waiting or self.queue is not None)

    def take_packet(self):
        p = self.queue
        self.queue = p.link
        p.link = None
        self.waiting = False
        return p


class System:
    def __init__(self):
        self.tasks = [None] * 6
        self.queued = 0
        self.holds = 0
        self.current = None

    def add(self, task):
        self.tasks[task.ident] = task

    def run(self, order):
        while True:
            task = None
            for t in order:
                if t.ready() and (task is None or t.priority > task.priority):
                    task = t
            if task is None:
                return
            self.current = task
            packet = task.take_packet() if task.waiting else None
            task.behaviour(self, task, packet)

    def hold(self, task):
        self.holds += 1
        task.held = True

    def release(self, ident):
        t = self.tasks[ident]
        t.held = False

    def wait(self, task):
        task.waiting = True

    def send(self, packet, ident):
        self.queued += 1
        packet.link = None
        packet.ident = self.current.ident
        target = self.tasks[ident]
        target.queue = packet.append_to(target.queue)


def idle(system, task, packet):
    st = task.state
    st[1] -= 1
    if st[1] == 0:
        system.hold(task)
        return
    if st[0] & 1 == 0:
        st[0] >>= 1
        system.release(DEVICE_A)
    else:
        st[0] = (st[0] >> 1) ^ 0xD008
        system.release(DEVICE_B)


def worker(system, task, packet):
    st = task.state
    if packet is None:
        system.wait(task)
        return
    st[0] = HANDLER_B if st[0] == HANDLER_A else HANDLER_A
    packet.ident = st[0]
    packet.datum = 0
    for i in range(4):
        st[1] += 1
        if st[1] > 26:
            st[1] = 1
        packet.data[i] = st[1]
    system.send(packet, st[0])


def handler(system, task, packet):
    st = task.state  # [work packets, device packets]
    if packet is not None:
        if packet.kind == WORK:
            st[0] = packet.append_to(st[0])
        else:
            st[1] = packet.append_to(st[1])
    if st[0] is not None:
        work = st[0]
        count = work.datum
        if count < 4:
            if st[1] is not None:
                dev = st[1]
                st[1] = dev.link
                dev.datum = work.data[count]
                work.datum = count + 1
                system.send(dev, DEVICE_A if task.ident == HANDLER_A else DEVICE_B)
                return
        else:
            st[0] = work.link
            system.send(work, WORKER)
            return
    system.wait(task)


def device(system, task, packet):
    st = task.state  # [pending packet]
    if packet is None:
        if st[0] is None:
            system.wait(task)
            return
        p = st[0]
        st[0] = None
        system.send(p, p.ident)
    else:
        st[0] = packet
        system.hold(task)


def simulate(count, reverse):
    system = System()
    system.add(Task(system, IDLE, 0, None, idle, [1, count]))
    wq = Packet(Packet(None, 0, WORK), 0, WORK)
    system.add(Task(system, WORKER, 1000, wq, worker, [HANDLER_A, 0]))
    for ident, dev in ((HANDLER_A, DEVICE_A), (HANDLER_B, DEVICE_B)):
        q = Packet(Packet(Packet(None, dev, DEVICE), dev, DEVICE), dev, DEVICE)
        system.add(Task(system, ident, 2000 + ident, q, handler, [None, None]))
    for ident in (DEVICE_A, DEVICE_B):
        system.add(Task(system, ident, 4000 + ident, None, device, [None]))
    order = system.tasks[::-1] if reverse else system.tasks[:]
    system.run(order)
    # No packet is lost or made: the two work packets and six device packets are all queued or kept.
    kept = 0
    for t in system.tasks:
        for p in [t.queue] + [x for x in t.state if isinstance(x, Packet)]:
            while p is not None:
                kept += 1
                p = p.link
    if kept != 8:
        raise AssertionError("richards: %d packets at the end" % kept)
    return system.queued, system.holds


total = 0
for r in range(N):
    a = simulate(1000 + r, False)
    b = simulate(1000 + r, True)
    if a != b or a[0] == 0 or a[1] == 0:
        raise AssertionError("richards: %r %r" % (a, b))
    total += a[0] + a[1]
print("richards", N, total)
