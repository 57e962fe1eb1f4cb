// No card is mounted without a program asking: the start-up and the chance before each path do nothing.
#include "shared-module/sdcardio/automount.h"

#include "extmod/vfs_system.h"

void sdcardio_init(void) {}
void automount_sd_card(void) {}
