// The RTOS calls `main` on its main thread; the firmware's main cycle takes over from there.
#include "rtos/kernel.h"

int ondrel_main(void);

extern "C" int rtos_main(void) { return ondrel_main(); }
