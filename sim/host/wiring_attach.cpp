// Making the wired parts and attaching them to the board's pins and buses.
#include <memory>

#include "sim/devices/dcs_panel.h"
#include "sim/devices/i2c_bus.h"
#include "sim/devices/register_chip.h"
#include "sim/devices/sd_card_slot.h"
#include "sim/devices/spi_bus.h"
#include "sim/devices/spi_probe.h"
#include "sim/devices/ssd1306.h"
#include "sim/devices/switches.h"
#include "sim/devices/tmp102.h"
#include "sim/host/wiring.h"

// Goes through the entries in file order, builds one model for each and gives it to
// board_parts_add as a unique_ptr. Parts on a bus are first attached there through a raw pointer,
// I2C ones by address and SPI ones by the port and pin of their chip select. That order matters:
// after std::move the local pointer is null, so get() would no longer yield the part.
void wiring_attach(const wiring &w) {
    for (const wiring_entry &e : w.entries) {
        switch (e.kind) {
            case part_kind::button:
                board_parts_add(std::make_unique<button_model>(e.name, e.pin, e.active_high));
                break;
            case part_kind::led:
                board_parts_add(std::make_unique<led_model>(e.name, e.pin, e.active_high));
                break;
            case part_kind::encoder: {
                // `push` is passed on even when the encoder has no switch, so the model has to
                // tell the two cases apart from the pin itself.
                auto enc = std::make_unique<encoder_model>(e.name, e.pin, e.pin_b, e.push);
                board_parts_add(std::move(enc));
                break;
            }
            case part_kind::registers: {
                auto chip = std::make_unique<register_chip>(e.name, e.address, e.size);
                // The count is the length of `initial`, not e.size; without initial values it is 0
                // and data() may be null.
                chip->write(0, e.initial.data(), (unsigned)e.initial.size());
                i2c_bus_attach(e.address, chip.get());
                board_parts_add(std::move(chip));
                break;
            }
            case part_kind::tmp102: {
                auto sensor = std::make_unique<tmp102_model>(e.name, e.address, e.celsius);
                i2c_bus_attach(e.address, sensor.get());
                board_parts_add(std::move(sensor));
                break;
            }
            case part_kind::st7789:
            case part_kind::ili9341: {
                // Only two kinds reach this line, so an st7789 becomes 240 by 240 and an ili9341
                // 240 by 320.
                unsigned h = e.kind == part_kind::st7789 ? 240 : 320;
                auto panel = std::make_unique<dcs_panel>(e.name, e.kind, e.pin, e.pin_b, e.push, 240, h);
                spi_bus_attach(panel.get(), e.pin.port, e.pin.pin);
                board_parts_add(std::move(panel));
                break;
            }
            case part_kind::ssd1306: {
                auto oled = std::make_unique<ssd1306_model>(e.name, e.address);
                i2c_bus_attach(e.address, oled.get());
                board_parts_add(std::move(oled));
                break;
            }
            case part_kind::spi_probe: {
                auto probe = std::make_unique<spi_probe>(e.name, e.pin);
                probe->set_replies(e.replies);
                spi_bus_attach(probe.get(), e.pin.port, e.pin.pin);
                board_parts_add(std::move(probe));
                break;
            }
            case part_kind::sd_card: {
                auto slot = std::make_unique<sd_card_slot>(e.name, e.pin, e.sd);
                // The wiring file was checked against the image; a card that cannot be had now stays out.
                if (e.sd.present) slot->insert("", e.sd.faults);
                // Attached whether or not a card was inserted, so an empty slot still occupies its
                // chip select.
                spi_bus_attach(slot.get(), e.pin.port, e.pin.pin);
                board_parts_add(std::move(slot));
                break;
            }
        }
    }
}
