// Window settings and transactions of the display bus layer, over the FourWire or I2CDisplayBus transport.
#include "shared-module/displayio/bus_core.h"

#include "py/gc.h"
#include "py/runtime.h"
#include "shared-bindings/fourwire/FourWire.h"
#include "shared-bindings/i2cdisplaybus/I2CDisplayBus.h"

// Turns a rectangle in native coordinates into the controller's column and row window commands and
// sends them through the transport the display was built with. The constructor picks the
// transport's function pointers by the type of the bus object, and the other functions talk to it
// through these. A transfer runs as begin, send, end. Send and end make no check of their own, so
// they may follow only a begin that answered true, while the begin, free and collect paths first
// test whether the transport is gone.
void displayio_display_bus_construct(displayio_display_bus_t *self, hv_obj_t bus, uint16_t ram_width,
    uint16_t ram_height, int16_t colstart, int16_t rowstart, uint16_t column_command, uint16_t row_command,
    uint16_t set_current_column_command, uint16_t set_current_row_command, bool data_as_commands,
    bool always_toggle_chip_select, bool SH1107_addressing, bool address_little_endian) {
    self->ram_width = ram_width;
    self->ram_height = ram_height;
    self->colstart = colstart;
    self->rowstart = rowstart;
    self->column_command = column_command;
    self->row_command = row_command;
    self->set_current_column_command = set_current_column_command;
    self->set_current_row_command = set_current_row_command;
    self->data_as_commands = data_as_commands;
    self->always_toggle_chip_select = always_toggle_chip_select;
    self->SH1107_addressing = SH1107_addressing;
    self->address_little_endian = address_little_endian;
    // Neither branch below sets a flush operation, so displayio_display_bus_flush does nothing
    // unless one is stored after construction.
    self->flush = nullptr;
    if (hv_obj_is_type(bus, &fourwire_fourwire_type)) {
        self->bus_reset = fourwire_fourwire_reset;
        self->bus_free = fourwire_fourwire_bus_free;
        self->begin_transaction = fourwire_fourwire_begin_transaction;
        self->send = fourwire_fourwire_send;
        self->end_transaction = fourwire_fourwire_end_transaction;
        self->collect_ptrs = fourwire_fourwire_collect_ptrs;
    } else if (hv_obj_is_type(bus, &i2cdisplaybus_i2cdisplaybus_type)) {
        self->bus_reset = common_hal_i2cdisplaybus_i2cdisplaybus_reset;
        self->bus_free = common_hal_i2cdisplaybus_i2cdisplaybus_bus_free;
        self->begin_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_begin_transaction;
        self->send = common_hal_i2cdisplaybus_i2cdisplaybus_send;
        self->end_transaction = common_hal_i2cdisplaybus_i2cdisplaybus_end_transaction;
        self->collect_ptrs = common_hal_i2cdisplaybus_i2cdisplaybus_collect_ptrs;
    } else {
        hv_raise_ValueError(HV_ERROR_TEXT("Unsupported display bus type"));
    }
    // Stored last: an unsupported type raises before this point, and the field keeps what it held.
    self->bus = bus;
}

namespace {
// Null is tested first, so that the type lookup is not made on a null object.
bool bus_gone(const displayio_display_bus_t *self) {
    return self->bus == HV_OBJ_NULL || hv_obj_get_type(self->bus) == &hv_type_NoneType;
}

// The parameter bytes of one window axis into `out`; answers their count.
uint8_t window_parameters(
    const displayio_display_bus_t *self, uint16_t ram_size, uint16_t start, uint16_t end, uint8_t *out) {
    // `end` is exclusive, but the command takes the last coordinate inside: 0 to 320 gives 0 and
    // 319. The range must not be empty, since an end of 0 would wrap to 65535.
    uint16_t last = (uint16_t)(end - 1);
    // The RAM size, not the coordinate, picks the parameter width, so an axis sends the same count
    // for small and large coordinates.
    if (ram_size > 255) {
        if (self->address_little_endian) {
            // Exchanging the halves here lets the writes below stay high byte first: 319 is
            // 0x013F, becomes 0x3F01 and goes out as 3F 01.
            start = (uint16_t)((start << 8) | (start >> 8));
            last = (uint16_t)((last << 8) | (last >> 8));
        }
        out[0] = (uint8_t)(start >> 8);
        out[1] = (uint8_t)start;
        out[2] = (uint8_t)(last >> 8);
        out[3] = (uint8_t)last;
        return 4;
    }
    out[0] = (uint8_t)start;
    out[1] = (uint8_t)last;
    return 2;
}

// One window command with its parameters, then the set-current command with the start coordinate.
void send_window(displayio_display_bus_t *self, uint16_t command, uint16_t set_current_command, const uint8_t *params,
    uint8_t count, display_chip_select_behavior_t chip_select) {
    if (!displayio_display_bus_begin_transaction(self)) return;
    if (self->data_as_commands) {
        // Room for the command and the 4 parameter bytes of a 16-bit axis; they go out in a single
        // send, all marked as command bytes.
        uint8_t transfer[5] = {(uint8_t)command};
        for (uint8_t i = 0; i < count; i++) transfer[1 + i] = params[i];
        self->send(self->bus, DISPLAY_COMMAND, chip_select, transfer, (uint32_t)count + 1);
    } else {
        uint8_t c = (uint8_t)command;
        // The command byte leaves chip select untouched even when the parameters after it toggle
        // it.
        self->send(self->bus, DISPLAY_COMMAND, CHIP_SELECT_UNTOUCHED, &c, 1);
        self->send(self->bus, DISPLAY_DATA, chip_select, params, count);
    }
    displayio_display_bus_end_transaction(self);
    // Compared at 16 bits, before the cast to a byte: NO_COMMAND is 0x100 and would turn into
    // command 0 if it were cut first.
    if (set_current_command != NO_COMMAND) {
        // A second transaction of its own: if it is refused, the window command above has already
        // been sent.
        if (!displayio_display_bus_begin_transaction(self)) return;
        uint8_t c = (uint8_t)set_current_command;
        self->send(self->bus, DISPLAY_COMMAND, chip_select, &c, 1);
        // The first half of the parameters is the start coordinate: 2 of 4 bytes, or 1 of 2.
        self->send(self->bus, DISPLAY_DATA, chip_select, params, (uint32_t)count / 2);
        displayio_display_bus_end_transaction(self);
    }
}
}  // namespace

bool displayio_display_bus_begin_transaction(displayio_display_bus_t *self) {
    if (bus_gone(self)) return false;
    return self->begin_transaction(self->bus);
}

void displayio_display_bus_end_transaction(displayio_display_bus_t *self) { self->end_transaction(self->bus); }

void displayio_display_bus_send(displayio_display_bus_t *self, display_byte_type_t data_type,
    display_chip_select_behavior_t chip_select, const uint8_t *data, uint32_t data_length) {
    self->send(self->bus, data_type, chip_select, data, data_length);
}

// A transport that is gone counts as free, yet a begin on it still answers false, so a true result
// here does not promise a transaction.
bool displayio_display_bus_is_free(displayio_display_bus_t *self) {
    return bus_gone(self) || self->bus_free(self->bus);
}

void displayio_display_bus_set_region_to_update(
    displayio_display_bus_t *self, displayio_display_core_t *core, const displayio_area_t *area) {
    uint16_t c1 = (uint16_t)(area->x1 + self->colstart);
    uint16_t c2 = (uint16_t)(area->x2 + self->colstart);
    uint16_t r1 = (uint16_t)(area->y1 + self->rowstart);
    uint16_t r2 = (uint16_t)(area->y2 + self->rowstart);
    const _displayio_colorspace_t &cs = core->colorspace;
    if (cs.depth < 8) {
        // Pixels per addressing unit along the packed axis; a cell size of 0 counts as 1. At depth
        // 1 with 1-byte cells the unit is 8, so rows 16 to 32 become 2 to 4 and the window sends 2
        // and 3. The division rounds down, so an end that is not a multiple of the unit would lose
        // its partial unit; displayio_display_core_clip_area widens areas to avoid this.
        uint16_t unit = (uint16_t)((8 / cs.depth) * (cs.bytes_per_cell ? cs.bytes_per_cell : 1));
        if (cs.pixels_in_byte_share_row) {
            c1 = (uint16_t)(c1 / unit);
            c2 = (uint16_t)(c2 / unit);
        } else {
            r1 = (uint16_t)(r1 / unit);
            r2 = (uint16_t)(r2 / unit);
        }
    }
    display_chip_select_behavior_t chip_select = (self->data_as_commands || self->always_toggle_chip_select)
                                                     ? CHIP_SELECT_TOGGLE_EVERY_BYTE
                                                     : CHIP_SELECT_UNTOUCHED;
    uint8_t params[4];
    uint8_t count = window_parameters(self, self->ram_width, c1, c2, params);
    // Replaces the start and end parameters with the start column alone, split into nibbles:
    // column 0x2C gives 0x12 and 0x0C. Column bits above the low 8 are dropped.
    if (self->SH1107_addressing) {
        params[0] = (uint8_t)(0x10 | ((c1 >> 4) & 0xF));
        params[1] = (uint8_t)(c1 & 0xF);
        count = 2;
    }
    send_window(self, self->column_command, self->set_current_column_command, params, count, chip_select);

    if (self->SH1107_addressing) {
        if (!displayio_display_bus_begin_transaction(self)) return;
        // The page number is merged into the command byte itself, so it has to fit the low 4 bits:
        // page 3 gives 0xB3. No end row is sent, and the ordinary row command is skipped.
        uint8_t page = (uint8_t)(0xB0 | r1);
        self->send(self->bus, DISPLAY_COMMAND, chip_select, &page, 1);
        displayio_display_bus_end_transaction(self);
        return;
    }
    // The column parameters have been sent by now, so the same buffer serves the rows.
    count = window_parameters(self, self->ram_height, r1, r2, params);
    send_window(self, self->row_command, self->set_current_row_command, params, count, chip_select);
}

void displayio_display_bus_flush(displayio_display_bus_t *self) {
    if (self->flush != nullptr) self->flush(self->bus);
}

void displayio_display_bus_collect_ptrs(displayio_display_bus_t *self) {
    if (!bus_gone(self)) self->collect_ptrs(self->bus);
}
