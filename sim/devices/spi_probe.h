// An SPI target that records what the controller sends, for tests of SPI transactions. A transaction is
// everything between its chip select going low and being let go: the frames sent and the frequency, mode
// and word size of its first frame. MISO answers come from a scripted list, one frame each; with the list
// used up, the probe echoes the frame it received before (all ones before the first), as a shift register
// looped back would. It keeps the last 256 transactions and the first 65536 frames of each.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <deque>
#include <vector>

#include "sim/devices/board_parts.h"
#include "sim/devices/spi_bus.h"

struct spi_probe_transaction {
    std::vector<uint16_t> frames;
    uint64_t frame_count = 0;  // frames sent, also those beyond what is kept
    spi_frame_format format{};
    bool complete = false;  // the chip select has been let go
};

class spi_probe : public board_part, public spi_target {
public:
    spi_probe(std::string name, board_pin cs) : board_part(part_kind::spi_probe, std::move(name)), cs(cs) {}
    const board_pin cs;
    static constexpr size_t max_transactions = 256;
    static constexpr size_t max_frames = 65536;

    // The recorded transactions, oldest first; with `clear`, forgets them (one in progress goes on).
    std::vector<spi_probe_transaction> transactions(bool clear);
    // Replaces the scripted answers.
    void set_replies(const std::vector<uint16_t> &frames);

    void spi_select(bool selected) override;
    uint16_t spi_exchange(uint16_t mosi, const spi_frame_format &format) override;

private:
    mutable pthread_mutex_t lock_ = PTHREAD_MUTEX_INITIALIZER;  // guards the fields below
    std::deque<spi_probe_transaction> log_;
    bool selected_ = false;  // log_.back() is in progress
    std::deque<uint16_t> replies_;
    uint16_t previous_ = 0xFFFF;
};
