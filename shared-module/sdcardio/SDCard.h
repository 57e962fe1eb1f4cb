// SD memory cards over an SPI bus, in the card's SPI mode: start-up, the card's size from its CSD, and the
// card as a device of 512-byte blocks. The virtual filesystem calls the block operations directly
// (sdcardio_blockdev_ops); the Python type (shared-bindings/sdcardio) raises what they answer.
//
// Error convention: the block operations and sync answer 0 or a negative error number (-HV_EIO the card
// failed or did not answer, -HV_ETIMEDOUT the bus or the card could not be had in time); the constructor
// raises OSError itself.
//
// Every wait on the card is bounded by the 64-bit millisecond clock, so a card that stops answering (taken
// out of its slot) ends each operation with an error, never a hang.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "common-hal/digitalio/DigitalInOut.h"
#include "extmod/vfs_blockdev.h"
#include "shared-bindings/busio/SPI.h"

typedef struct {
    hv_obj_base_t base;
    busio_spi_obj_t *bus;              // null after deinit
    digitalio_digitalinout_obj_t *cs;  // high when idle, low during an operation
    int32_t cdv;                       // address multiplier: 512 for byte-addressed cards, 1 for block-addressed
    int32_t baudrate;                  // the clock of transfers; 250000 during start-up
    uint32_t sectors;                  // capacity in 512-byte blocks
    uint32_t next_block;               // the block an open multi-block write expects next
    bool in_cmd25;                     // a multi-block write is open on the card
    bool persistent_mount;             // the card may be used while no program runs
    bool own_cs;                       // cs was made by the driver and is released with it
    // The chip-select line the driver makes. It lives inside the card's record, so it is on the collected
    // heap exactly when the card is, and the card's finaliser never meets it already swept.
    digitalio_digitalinout_obj_t cs_line;
} sdcardio_sdcard_obj_t;

// Starts the card on `bus` with chip select on `cs` and uses `baudrate` from then on; raises OSError with
// the failing step's message (or 11, EAGAIN, when the bus cannot be had).
void common_hal_sdcardio_sdcard_construct(sdcardio_sdcard_obj_t *self, busio_spi_obj_t *bus, const mcu_pin_obj_t *cs,
    int32_t baudrate, bool persistent_mount);
// Closes an open multi-block write, then lets go of the bus and the chip-select pin. Repeatable.
void common_hal_sdcardio_sdcard_deinit(sdcardio_sdcard_obj_t *self);
bool common_hal_sdcardio_sdcard_deinited(sdcardio_sdcard_obj_t *self);
// Raises the deinitialised-object error when the card was deinitialised.
void common_hal_sdcardio_sdcard_check_for_deinit(sdcardio_sdcard_obj_t *self);
uint32_t common_hal_sdcardio_sdcard_get_blockcount(sdcardio_sdcard_obj_t *self);
// Closes an open multi-block write. 0, -HV_EIO, -HV_ETIMEDOUT.
int common_hal_sdcardio_sdcard_sync(sdcardio_sdcard_obj_t *self);

// `nblocks` blocks from `start_block` on. 0, -HV_EIO (also for blocks past the card's end), -HV_ETIMEDOUT.
int sdcardio_sdcard_readblocks(sdcardio_sdcard_obj_t *self, uint8_t *buf, uint32_t start_block, uint32_t nblocks);
// Streams into one multi-block write that stays open while later writes continue where it stopped.
// 0, -HV_EIO (also for blocks past the card's end), -HV_ETIMEDOUT.
int sdcardio_sdcard_writeblocks(
    sdcardio_sdcard_obj_t *self, const uint8_t *buf, uint32_t start_block, uint32_t nblocks);

// The card as the virtual filesystem's device (context: the card's record).
extern const hv_vfs_blockdev_ops_t sdcardio_blockdev_ops;
