// sdcardio.SDCard: the constructor's checks, the block methods and their errors, and the card's native
// operations for the virtual filesystem.
#include "shared-bindings/sdcardio/SDCard.h"

#include "extmod/vfs_system.h"
#include "py/argcheck.h"
#include "py/objfun.h"
#include "py/objtype.h"
#include "py/runtime.h"
#include "shared-bindings/busio/SPI.h"
#include "shared-bindings/microcontroller/Pin.h"

namespace {

// Presents an SD card to Python as a block device and connects it to the virtual filesystem.
// Python calls pass through live(), which refuses a deinitialised card, except for deinit and the
// paths that lead to it. Block reads and writes share one routine that checks the buffer and turns
// a negative driver result into OSError. A filesystem instead binds to the native operations
// through sdcardio_blockdev_init, without going through the Python methods.
constexpr size_t BLOCK = 512;

sdcardio_sdcard_obj_t *self_of(hv_obj_t self_in) { return (sdcardio_sdcard_obj_t *)HV_OBJ_TO_PTR(self_in); }

// A checked card: the deinitialised-object error otherwise.
sdcardio_sdcard_obj_t *live(hv_obj_t self_in) {
    sdcardio_sdcard_obj_t *self = self_of(self_in);
    common_hal_sdcardio_sdcard_check_for_deinit(self);
    return self;
}

// Driver results are negated errno values on failure: -5 raises OSError(5). Zero and positive
// results pass without effect.
void raise_on_failure(int r) {
    if (r < 0) hv_raise_OSError(-r);
}

hv_obj_t sdcard_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *all_args) {
    enum { ARG_spi, ARG_cs, ARG_baudrate };
    static const hv_arg_t allowed[] = {
        {HV_QSTR_spi, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_cs, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
        {HV_QSTR_baudrate, HV_ARG_INT, {.u_int = 8000000}},
    };
    hv_arg_val_t args[HV_ARRAY_SIZE(allowed)];
    hv_arg_parse_all_kw_array(n_args, n_kw, all_args, HV_ARRAY_SIZE(allowed), allowed, args);
    // The bus type and the pin are checked before the allocation, so a wrong argument raises while
    // no card object exists. The cast relies on the type check.
    busio_spi_obj_t *spi =
        (busio_spi_obj_t *)HV_OBJ_TO_PTR(hv_arg_validate_type(args[ARG_spi].u_obj, &busio_spi_type, HV_QSTR_spi));
    const mcu_pin_obj_t *cs = validate_obj_is_free_pin(args[ARG_cs].u_obj, HV_QSTR_cs);
    // The finaliser runs __del__, which is deinit, when a card is collected without having been
    // closed.
    sdcardio_sdcard_obj_t *self = hv_obj_malloc_with_finaliser(sdcardio_sdcard_obj_t, type);
    common_hal_sdcardio_sdcard_construct(self, spi, cs, (int32_t)args[ARG_baudrate].u_int, false);
    return HV_OBJ_FROM_PTR(self);
}

hv_obj_t sdcard_count(hv_obj_t self_in) {
    // Made from an unsigned value, so a large block count does not turn negative.
    return hv_obj_new_int_from_uint(common_hal_sdcardio_sdcard_get_blockcount(live(self_in)));
}
HV_DEFINE_CONST_FUN_OBJ_1(sdcard_count_obj, sdcard_count);

hv_obj_t sdcard_deinit(hv_obj_t self_in) {
    // Takes self_of and not live(), so deinitialising again, or finalising after an explicit
    // deinit, does not raise the deinitialised-object error here.
    common_hal_sdcardio_sdcard_deinit(self_of(self_in));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(sdcard_deinit_obj, sdcard_deinit);

hv_obj_t sdcard_enter(hv_obj_t self_in) { return HV_OBJ_FROM_PTR(live(self_in)); }
HV_DEFINE_CONST_FUN_OBJ_1(sdcard_enter_obj, sdcard_enter);

// Leaving a with block deinitialises the card whether or not an exception is under way; the
// exception values are ignored and not suppressed.
hv_obj_t sdcard_exit(size_t, const hv_obj_t *args) { return sdcard_deinit(args[0]); }
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(sdcard_exit_obj, 4, 4, sdcard_exit);

// Reads into or writes from a buffer of whole blocks at start_block (the buffer's own access: HV_BUFFER_WRITE
// to read into it, HV_BUFFER_READ to write from it); a driver failure is raised.
void transfer_blocks(hv_obj_t self_in, hv_obj_t start_block_in, hv_obj_t buf_in, hv_uint_t access) {
    sdcardio_sdcard_obj_t *self = live(self_in);
    uint32_t start_block = (uint32_t)hv_obj_get_int(start_block_in);
    hv_buffer_info_t bufinfo;
    hv_get_buffer_raise(buf_in, &bufinfo, access);
    // The count passed to the driver is in whole blocks, so a remainder would be lost. A buffer of
    // 1024 bytes gives 2 blocks; one of 700 leaves 188 over and raises ValueError.
    if (bufinfo.len % BLOCK != 0) {
        hv_raise_ValueError_varg(HV_ERROR_TEXT("Buffer must be a multiple of %d bytes"), (int)BLOCK);
    }
    uint32_t nblocks = (uint32_t)(bufinfo.len / BLOCK);
    // An empty buffer passes the multiple test, as 0 % 512 is 0, and ends here without reaching
    // the driver.
    if (nblocks == 0) return;
    uint8_t *buf = (uint8_t *)bufinfo.buf;
    // The access flag also chooses the direction: a buffer that must be writable is the target of
    // a card read. The callers below therefore pass what looks like the opposite flag.
    raise_on_failure(access == HV_BUFFER_WRITE ? sdcardio_sdcard_readblocks(self, buf, start_block, nblocks)
                                               : sdcardio_sdcard_writeblocks(self, buf, start_block, nblocks));
}

hv_obj_t sdcard_readblocks(hv_obj_t self_in, hv_obj_t start_block, hv_obj_t buf) {
    transfer_blocks(self_in, start_block, buf, HV_BUFFER_WRITE);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(sdcard_readblocks_obj, sdcard_readblocks);

hv_obj_t sdcard_writeblocks(hv_obj_t self_in, hv_obj_t start_block, hv_obj_t buf) {
    transfer_blocks(self_in, start_block, buf, HV_BUFFER_READ);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_3(sdcard_writeblocks_obj, sdcard_writeblocks);

hv_obj_t sdcard_sync(hv_obj_t self_in) {
    raise_on_failure(common_hal_sdcardio_sdcard_sync(live(self_in)));
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(sdcard_sync_obj, sdcard_sync);

// These are the names Python code sees; __del__ and deinit share one function object.
const hv_rom_map_elem_t sdcard_locals_table[] = {
    {HV_ROM_QSTR(HV_QSTR_count), HV_ROM_PTR(&sdcard_count_obj)},
    {HV_ROM_QSTR(HV_QSTR_readblocks), HV_ROM_PTR(&sdcard_readblocks_obj)},
    {HV_ROM_QSTR(HV_QSTR_writeblocks), HV_ROM_PTR(&sdcard_writeblocks_obj)},
    {HV_ROM_QSTR(HV_QSTR_sync), HV_ROM_PTR(&sdcard_sync_obj)},
    {HV_ROM_QSTR(HV_QSTR_deinit), HV_ROM_PTR(&sdcard_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___del__), HV_ROM_PTR(&sdcard_deinit_obj)},
    {HV_ROM_QSTR(HV_QSTR___enter__), HV_ROM_PTR(&sdcard_enter_obj)},
    {HV_ROM_QSTR(HV_QSTR___exit__), HV_ROM_PTR(&sdcard_exit_obj)},
};
HV_DEFINE_CONST_DICT(sdcard_locals_dict, sdcard_locals_table);

}  // namespace

HV_DEFINE_CONST_OBJ_TYPE(
    sdcardio_SDCard_type, HV_QSTR_SDCard, 0, make_new, sdcard_make_new, locals_dict, &sdcard_locals_dict);

// Answers false and leaves dev untouched when bdev is not an SDCard, so the caller can try another
// kind of device. The type comparison is exact, so an instance of a subclass is not matched. On a
// match the native operations get the card's own structure as their context.
bool sdcardio_blockdev_init(hv_vfs_blockdev_t *dev, hv_obj_t bdev) {
    if (!hv_obj_is_type(bdev, &sdcardio_SDCard_type)) return false;
    hv_vfs_blockdev_init_native(dev, &sdcardio_blockdev_ops, HV_OBJ_TO_PTR(bdev));
    return true;
}
