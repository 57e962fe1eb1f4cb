// `ondrel drive`: the USB host's view of the board's drive: list, copy in, copy out, remove, make
// directories, format. It works on a flash image at rest, read through the firmware's own flash block
// device, or on a running board's USB mass-storage disk through its NBD export; both through the
// firmware's FAT engine, on the same disk (partition table at block 0, the FAT volume from block 1).
#pragma once

#include "lib/fatfs/ff.h"

// What `ondrel drive --help` shows.
extern const char drive_image_usage[];

// argv holds the arguments after "drive". Answers the process exit status (0 ok, 1 failure, 2 usage).
int drive_image_main(int argc, char **argv);

// Attaches the simulated flash chip to the image file `image` (null: host memory); false after printing
// why it cannot be (the file cannot be opened, or it is not an image of the board's 8 MiB flash).
bool drive_attach_flash_image(const char *image);

// Copies the host file or directory tree `src` onto the mounted volume `fs` as `ondrel drive put` does:
// to `dest` (a drive path; onto a directory it keeps its name), or into the root when `dest` is null.
// Answers 0, or 1 after printing what failed.
int drive_put(FATFS *fs, const char *src, const char *dest);
