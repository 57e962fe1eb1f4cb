// An SD card slot on the SPI bus: the card model (sd_card.h) behind its chip-select pin, as the wiring file
// attaches it, with what the control socket does to it (take the card out, put one in, set its faults,
// read its counters). The firmware's transfers and the control socket meet under the slot's lock.
#pragma once

#include <mutex>
#include <string>

#include "sim/devices/board_parts.h"
#include "sim/devices/sd_card.h"
#include "sim/devices/spi_bus.h"

struct sd_card_slot_config {
    std::string image;      // the card's image file
    bool present = true;    // a card is in the slot at power-up
    int version = 2;        // 1: a version-1 card (standard capacity, CMD8 illegal)
    sd_card_faults faults;  // of the card in the slot at power-up
};

class sd_card_slot final : public board_part, public spi_target {
public:
    sd_card_slot(std::string name, board_pin cs, sd_card_slot_config config);
    const board_pin cs;
    // Puts a fresh card in (holding `image`, or the configured image when it is empty) with `faults`, taking
    // out any card there. Empty, or why it cannot ("PATH: No such file or directory"; the slot is then left
    // as it was).
    std::string insert(const std::string &image, const sd_card_faults &faults);
    void remove();
    void set_faults(const sd_card_faults &faults);
    bool present();
    sd_card_capacity capacity();
    uint64_t blocks();
    sd_card_stats stats();
    const std::string &image() const { return config_.image; }  // the configured image

    void spi_select(bool selected) override;
    uint16_t spi_exchange(uint16_t mosi, const spi_frame_format &format) override;

private:
    std::mutex mutex_;  // guards everything below
    sd_card_slot_config config_;
    sd_card card_;
};
