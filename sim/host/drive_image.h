// `ondrel drive`: the USB host's view of the board's drive in a flash image at rest: list, copy in,
// copy out, remove, make directories. The image is read through the firmware's own flash block
// device (partition table at block 0, the FAT volume from block 1) and FAT engine.
#pragma once

// argv holds the arguments after "drive". Answers the process exit status (0 ok, 1 failure, 2 usage).
int drive_image_main(int argc, char **argv);
