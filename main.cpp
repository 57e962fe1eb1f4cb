// The firmware's main cycle. Start-up brings up the port, its allocator and the supervisor tick.
#include "rtos/kernel.h"
#include "supervisor/background_callback.h"
#include "supervisor/port.h"
#include "supervisor/safe_mode.h"
#include "supervisor/shared/tick.h"

int ondrel_main(void) {
    safe_mode_t reason = port_init();
    set_safe_mode(reason);
    port_heap_init();
    printk("ondrel: port started, safe mode %d\n", (int)reason);

    // Show that the tick runs: one second of 1024 Hz ticks, then the tick is off again.
    uint64_t start = supervisor_ticks_ms64();
    supervisor_enable_tick();
    hv_hal_delay_ms(1000);
    supervisor_disable_tick();
    printk("ondrel: tick ran %u ms (last background tick at raw tick %u)\n",
        (unsigned)(supervisor_ticks_ms64() - start), (unsigned)supervisor_last_finished_tick());

    // Idle: run background work whenever something wakes the main thread.
    printk("ondrel: idle\n");
    for (;;) {
        background_callback_run_all();
        port_idle_until_interrupt();
    }
    return 0;
}
