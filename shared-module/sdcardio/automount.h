// SD cards the firmware mounts by itself: none on this board; a program mounts a card with storage.mount.
// (automount_sd_card, the chance before each path is resolved, is declared by the filesystem glue in
// extmod/vfs_system.h.)
#pragma once

// SD-card start-up once the internal drive is mounted.
void sdcardio_init(void);
