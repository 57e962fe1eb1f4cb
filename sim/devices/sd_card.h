// A microSD card in its SPI mode, as the SD Association's physical layer standard gives it, at the level of
// bytes on the wire: the host clocks one byte out (MOSI) while the card clocks one byte back (MISO), with the
// card selected by its chip-select line. The card holds a disk image (sd_card_image.h reaches the file).
//
// What it answers:
// - Power-up leaves the card in SD mode: only CMD0 with its CRC (0x95), sent with the card selected, moves it
//   to SPI mode, in the idle state. CMD8 (interface condition, always CRC-checked) answers R7 with the
//   voltage and echo pattern; a version-1 card answers it as an illegal command. CMD55 + ACMD41 starts the
//   initialisation and answers idle until the card is ready (a high-capacity card only when the host set
//   HCS after a CMD8). CMD58 answers the OCR: bit 31 once ready, bit 30 (CCS) for a high-capacity card.
//   Until ready only CMD0, CMD8, CMD55, ACMD41, CMD58 and CMD59 are accepted.
// - Ready: CMD9/CMD10 send the CSD/CID as a data block; CMD13 answers R2 (the status byte is cleared by
//   reading it); CMD16 sets the block length (a standard-capacity card reads 1..512 bytes per block, writes
//   512; a high-capacity card keeps 512); CMD17/CMD18 send one block or a stream of blocks until CMD12;
//   CMD24/CMD25 take one block (token 0xFE) or blocks (token 0xFC, ended by the stop token 0xFD), answering
//   each with a data-response token and holding MISO at 0x00 while it programs; CMD59 turns CRC checking on
//   or off. Every other command answers R1 with the illegal-command bit.
// - Standard-capacity cards (images up to 2 GiB) take byte addresses and describe their size in a version-1
//   CSD; high-capacity cards (above 2 GiB, up to 32 GiB) take block numbers and a version-2 CSD. The size
//   the CSD can express may be a little below the image's; the rest of the image is out of the card's reach.
// - With CRC checking on, a command with a wrong CRC7 answers the com-CRC-error bit and is not executed, and
//   a written block with a wrong CRC16 answers the CRC-error data response and is not stored.
// - Every data block the card sends carries its correct CRC16. Addresses past the end answer the parameter
//   error (R1) or, in a stream, the out-of-range error token.
// The card keeps its state while deselected (a write stream stays open, programming carries on); a command
// frame cut short by deselection is dropped. It understands only SPI mode 0 or 3 with 8-bit frames, most
// significant bit first, at no more than 25 MHz, and no more than 400 kHz until it is initialised; on any
// other transfer it sees noise, and the bus reads 0xFF.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

// CRC7 (x^7 + x^3 + 1) of a command frame or register: the 7-bit remainder, before the shift into a byte.
uint8_t sd_crc7(const uint8_t *data, size_t len);
// CRC16 (x^16 + x^12 + x^5 + 1, initial 0) of a data block.
uint16_t sd_crc16(const uint8_t *data, size_t len);

// The card's contents. Offsets are bytes from the start of the image.
class sd_card_image {
public:
    virtual ~sd_card_image() = default;
    virtual uint64_t size() const = 0;
    // 0, or a negative errno; the card turns a failure into its own error token or data response.
    virtual int read(uint64_t offset, uint8_t *buf, size_t len) = 0;
    virtual int write(uint64_t offset, const uint8_t *buf, size_t len) = 0;
};

enum class sd_card_capacity : uint8_t { standard, high };

// What the card's registers say of an image: its kind and the capacity its CSD describes.
struct sd_card_geometry {
    sd_card_capacity capacity;
    uint64_t blocks;  // 512-byte blocks the card offers
    uint8_t csd[16];
};
// Null when the image can be a card, else why not (too small, above 32 GiB, a version-1 card above 2 GiB).
const char *sd_card_geometry_of(uint64_t image_bytes, int version, sd_card_geometry *out);

// Faults for tests. Data blocks are counted from 1 after insertion.
struct sd_card_faults {
    bool write_error = false;          // every written block answers the write-error data response
    uint64_t read_error_block = 0;     // the Nth block read is an error token instead (0: never)
    uint64_t remove_during_block = 0;  // the card leaves its slot halfway through the Nth block, read or written
};

// Traffic since insertion.
struct sd_card_stats {
    uint64_t commands;
    uint32_t by_command[64];  // commands executed, by number (application commands under their own number)
    uint64_t stop_tokens;     // multi-block writes ended by the stop token
    uint64_t blocks_read, blocks_written;
    uint64_t crc_errors;  // commands and blocks refused for their CRC
};

class sd_card {
public:
    // A version-2 card unless `version` is 1 (then only standard capacity).
    explicit sd_card(int version = 2) : version_(version) {}

    // Puts a card with `image` in the slot, freshly powered (SD mode). Null when it can be a card, else why
    // not (the slot is then empty).
    const char *insert(std::unique_ptr<sd_card_image> image);
    // Takes the card out: it answers nothing from now on (the bus reads 0xFF) and its image is released.
    void remove();
    bool present() const { return image_ != nullptr; }
    sd_card_capacity capacity() const { return geometry_.capacity; }
    uint64_t blocks() const { return geometry_.blocks; }

    void set_faults(const sd_card_faults &faults) { faults_ = faults; }
    const sd_card_stats &stats() const { return stats_; }

    // The chip-select line (true: asserted, low).
    void select(bool asserted);
    // The clock and mode of the transfers that follow: whether the card can make sense of them.
    void set_bus(uint32_t frequency_hz, bool mode_0_or_3, bool eight_bit_msb_first);
    // One byte each way while selected.
    uint8_t exchange(uint8_t mosi);

private:
    enum class phase : uint8_t { sd_mode, idle, ready };
    enum class input : uint8_t { none, frame, write_token, write_data };

    uint8_t next_out();
    void take(uint8_t mosi);
    void command();
    void app_command(uint8_t cmd, uint32_t arg);
    void respond(uint8_t r1, const uint8_t *extra = nullptr, size_t extra_len = 0);
    uint8_t r1(uint8_t flags = 0) const;
    void queue_register(const uint8_t reg[16]);
    void queue_read_block();
    void finish_write_block();
    bool address_to_offset(uint32_t arg, uint64_t *offset) const;
    void reset_state();
    uint64_t next_data_block();

    int version_;
    std::unique_ptr<sd_card_image> image_;
    sd_card_geometry geometry_{};
    uint8_t cid_[16] = {};
    sd_card_faults faults_;
    sd_card_stats stats_{};

    bool selected_ = false;
    bool understood_ = true;
    phase phase_ = phase::sd_mode;
    bool crc_on_ = false;
    bool app_cmd_ = false;
    bool cmd8_seen_ = false;
    int init_polls_left_ = 0;
    uint32_t block_len_ = 512;
    uint8_t status_ = 0;  // the second byte of R2, collected since it was last read

    std::vector<uint8_t> out_;  // bytes the card sends next; then busy_ bytes of 0x00; then 0xFF
    size_t out_pos_ = 0;
    uint32_t busy_ = 0;
    size_t remove_at_ = SIZE_MAX;  // out_ position at which the card leaves its slot

    input in_ = input::none;
    uint8_t frame_[6] = {};
    uint8_t frame_len_ = 0;

    bool streaming_ = false;      // a CMD18 is open
    bool stream_halted_ = false;  // it hit an error: nothing more until CMD12
    uint64_t stream_offset_ = 0;

    bool write_multi_ = false;
    uint64_t write_offset_ = 0;
    uint8_t write_buf_[514] = {};
    size_t write_len_ = 0;
    uint64_t data_blocks_ = 0;  // blocks read or written since insertion, for remove_during_block
};
