// The SD card slot: the card on the SPI bus, and its actions for the control socket.
#include "sim/devices/sd_card_slot.h"

#include "sim/devices/sd_card_image.h"

sd_card_slot::sd_card_slot(std::string name, board_pin cs, sd_card_slot_config config)
    : board_part(part_kind::sd_card, std::move(name)), cs(cs), config_(std::move(config)), card_(config_.version) {}

std::string sd_card_slot::insert(const std::string &image, const sd_card_faults &faults) {
    std::lock_guard<std::mutex> hold(mutex_);
    const std::string &path = image.empty() ? config_.image : image;
    std::string error;
    std::unique_ptr<sd_card_image> contents = sd_card_image_open(path.c_str(), &error);
    // A card that cannot be had leaves the slot as it was, its card in it.
    if (contents == nullptr) return error;
    sd_card_geometry geometry;
    const char *why = sd_card_geometry_of(contents->size(), config_.version, &geometry);
    if (why != nullptr) return path + ": " + why;
    card_.insert(std::move(contents));
    card_.set_faults(faults);
    return "";
}

void sd_card_slot::remove() {
    std::lock_guard<std::mutex> hold(mutex_);
    card_.remove();
}

void sd_card_slot::set_faults(const sd_card_faults &faults) {
    std::lock_guard<std::mutex> hold(mutex_);
    card_.set_faults(faults);
}

bool sd_card_slot::present() {
    std::lock_guard<std::mutex> hold(mutex_);
    return card_.present();
}

sd_card_capacity sd_card_slot::capacity() {
    std::lock_guard<std::mutex> hold(mutex_);
    return card_.capacity();
}

uint64_t sd_card_slot::blocks() {
    std::lock_guard<std::mutex> hold(mutex_);
    return card_.blocks();
}

sd_card_stats sd_card_slot::stats() {
    std::lock_guard<std::mutex> hold(mutex_);
    return card_.stats();
}

void sd_card_slot::spi_select(bool selected) {
    std::lock_guard<std::mutex> hold(mutex_);
    card_.select(selected);
}

uint16_t sd_card_slot::spi_exchange(uint16_t mosi, const spi_frame_format &format) {
    std::lock_guard<std::mutex> hold(mutex_);
    // The card samples on the rising edge of a clock that idles low or high alike (modes 0 and 3).
    card_.set_bus(format.frequency, format.cpol == format.cpha, format.bits == 8 && !format.lsb_first);
    return card_.exchange((uint8_t)mosi);
}
