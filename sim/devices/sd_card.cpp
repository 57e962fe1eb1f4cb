// The SD card's SPI-mode state machine: command frames in, responses, data blocks and tokens out.
#include "sim/devices/sd_card.h"

#include <string.h>

namespace {

// R1 bits.
constexpr uint8_t R1_IDLE = 0x01;
constexpr uint8_t R1_ILLEGAL_COMMAND = 0x04;
constexpr uint8_t R1_COM_CRC_ERROR = 0x08;
constexpr uint8_t R1_ADDRESS_ERROR = 0x20;
constexpr uint8_t R1_PARAMETER_ERROR = 0x40;

// The second byte of R2.
constexpr uint8_t STATUS_ERROR = 0x04;
constexpr uint8_t STATUS_CARD_ECC_FAILED = 0x10;
constexpr uint8_t STATUS_OUT_OF_RANGE = 0x80;

// Tokens.
constexpr uint8_t TOKEN_START_BLOCK = 0xFE;
constexpr uint8_t TOKEN_START_MULTI_WRITE = 0xFC;
constexpr uint8_t TOKEN_STOP_TRAN = 0xFD;
constexpr uint8_t ERROR_TOKEN_ERROR = 0x01;
constexpr uint8_t ERROR_TOKEN_CARD_ECC_FAILED = 0x04;
constexpr uint8_t ERROR_TOKEN_OUT_OF_RANGE = 0x08;
constexpr uint8_t DATA_ACCEPTED = 0x05;
constexpr uint8_t DATA_CRC_ERROR = 0x0B;
constexpr uint8_t DATA_WRITE_ERROR = 0x0D;

constexpr uint32_t OCR_POWER_UP_DONE = 0x80000000u;
constexpr uint32_t OCR_CCS = 0x40000000u;
constexpr uint32_t OCR_VOLTAGES = 0x00FF8000u;  // 2.7-3.6 V
constexpr uint32_t ACMD41_HCS = 0x40000000u;

// Gaps and busy times, in bytes on the wire. A real card's vary with the card; these are within the
// SD standard's bounds (NCR 1..8 bytes; the read access time; programming time).
constexpr size_t NCR = 1;                // 0xFF bytes between a command and its response
constexpr size_t NAC = 2;                // 0xFF bytes before a data block
constexpr uint32_t WRITE_BUSY = 32;      // 0x00 bytes after a data-response token
constexpr uint32_t STOP_TRAN_BUSY = 16;  // after the stop token and its stuff byte
constexpr uint32_t CMD12_BUSY = 4;       // after CMD12's R1 (R1b)
constexpr int ACMD41_POLLS = 2;          // ACMD41s answered idle before the card is ready

constexpr uint32_t MAX_CLOCK_HZ = 25000000;  // TRAN_SPEED 0x32
constexpr uint32_t MAX_IDENTIFICATION_HZ = 400000;

constexpr uint64_t STANDARD_CAPACITY_LIMIT = 2ull << 30;
constexpr uint64_t HIGH_CAPACITY_LIMIT = 32ull << 30;

// Sets `width` bits of a 128-bit register whose highest is `msb` (bit 127 is the top bit of byte 0).
void set_field(uint8_t reg[16], int msb, int width, uint32_t value) {
    for (int i = 0; i < width; i++) {
        int bit = msb - i;
        int byte = 15 - bit / 8;
        uint8_t mask = (uint8_t)(1u << (bit % 8));
        if ((value >> (width - 1 - i)) & 1) {
            reg[byte] |= mask;
        } else {
            reg[byte] &= (uint8_t)~mask;
        }
    }
}

// The fields both CSD versions share, and the register's CRC.
void csd_common(uint8_t csd[16], uint32_t read_bl_len) {
    set_field(csd, 119, 8, 0x0E);   // TAAC: 1 ms
    set_field(csd, 111, 8, 0x00);   // NSAC
    set_field(csd, 103, 8, 0x32);   // TRAN_SPEED: 25 MHz
    set_field(csd, 95, 12, 0x5B5);  // CCC: classes 0, 2, 4, 5, 7, 8, 10
    set_field(csd, 83, 4, read_bl_len);
    set_field(csd, 46, 1, 1);            // ERASE_BLK_EN
    set_field(csd, 45, 7, 0x7F);         // SECTOR_SIZE
    set_field(csd, 28, 3, 2);            // R2W_FACTOR
    set_field(csd, 25, 4, read_bl_len);  // WRITE_BL_LEN
}

void seal_register(uint8_t reg[16]) { reg[15] = (uint8_t)(sd_crc7(reg, 15) << 1 | 1); }

uint32_t be32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void put_be32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

}  // namespace

uint8_t sd_crc7(const uint8_t *data, size_t len) {
    uint8_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        for (int bit = 7; bit >= 0; bit--) {
            uint8_t in = (uint8_t)((data[i] >> bit) & 1);
            uint8_t top = (uint8_t)((crc >> 6) & 1);
            crc = (uint8_t)((crc << 1) & 0x7F);
            if (in ^ top) crc ^= 0x09;
        }
    }
    return crc;
}

uint16_t sd_crc16(const uint8_t *data, size_t len) {
    uint16_t crc = 0;
    for (size_t i = 0; i < len; i++) {
        crc ^= (uint16_t)(data[i] << 8);
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 0x8000) ? (uint16_t)(crc << 1 ^ 0x1021) : (uint16_t)(crc << 1);
        }
    }
    return crc;
}

const char *sd_card_geometry_of(uint64_t image_bytes, int version, sd_card_geometry *out) {
    memset(out, 0, sizeof *out);
    uint64_t blocks = image_bytes / 512;
    if (blocks < 4) return "the image is smaller than 2 KiB";
    if (image_bytes > HIGH_CAPACITY_LIMIT) return "the image is larger than 32 GiB (SDXC cards are not modelled)";
    if (image_bytes <= STANDARD_CAPACITY_LIMIT) {
        // Capacity = (C_SIZE + 1) * 2^(C_SIZE_MULT + 2) * 2^READ_BL_LEN, C_SIZE < 4096, C_SIZE_MULT < 8;
        // 1024-byte blocks only for the 2 GiB cards. The smallest multiplier that fits loses least.
        uint32_t read_bl_len = image_bytes > (1ull << 30) ? 10 : 9;
        uint64_t units = blocks >> (read_bl_len - 9);
        uint32_t mult = 0;
        while ((units >> (mult + 2)) > 4096) mult++;
        uint64_t c_size = (units >> (mult + 2)) - 1;
        out->capacity = sd_card_capacity::standard;
        out->blocks = (c_size + 1) << (mult + 2) << (read_bl_len - 9);
        csd_common(out->csd, read_bl_len);
        set_field(out->csd, 127, 2, 0);
        set_field(out->csd, 79, 1, 1);  // READ_BL_PARTIAL
        set_field(out->csd, 73, 12, (uint32_t)c_size);
        set_field(out->csd, 61, 3, 5);  // VDD_R_CURR_MIN, VDD_R_CURR_MAX, VDD_W_CURR_MIN, VDD_W_CURR_MAX
        set_field(out->csd, 58, 3, 5);
        set_field(out->csd, 55, 3, 5);
        set_field(out->csd, 52, 3, 5);
        set_field(out->csd, 49, 3, mult);
    } else {
        if (version == 1) return "a version-1 card holds at most 2 GiB";
        // Capacity = (C_SIZE + 1) * 512 KiB.
        uint64_t c_size = blocks / 1024 - 1;
        out->capacity = sd_card_capacity::high;
        out->blocks = (c_size + 1) * 1024;
        csd_common(out->csd, 9);
        set_field(out->csd, 127, 2, 1);
        set_field(out->csd, 69, 22, (uint32_t)c_size);
    }
    seal_register(out->csd);
    return nullptr;
}

const char *sd_card::insert(std::unique_ptr<sd_card_image> image) {
    remove();
    if (image == nullptr) return nullptr;
    const char *why = sd_card_geometry_of(image->size(), version_, &geometry_);
    if (why != nullptr) return why;
    image_ = std::move(image);
    static const uint8_t cid[15] = {0x4F, 'O', 'N', 'O', 'N', 'D', 'R', 'L',  // manufacturer, OEM "ON", product "ONDRL"
        0x10,                                                                 // revision 1.0
        0x00, 0x00, 0x12, 0x18,                                               // serial number
        0x01, 0xAC};                                                          // made 2026-12
    memcpy(cid_, cid, sizeof cid);
    seal_register(cid_);
    stats_ = sd_card_stats{};
    data_blocks_ = 0;
    phase_ = phase::sd_mode;
    reset_state();
    return nullptr;
}

void sd_card::remove() {
    image_.reset();
    geometry_ = sd_card_geometry{};
    phase_ = phase::sd_mode;
    reset_state();
}

// A software reset (CMD0), and what power-up and removal clear.
void sd_card::reset_state() {
    crc_on_ = false;
    app_cmd_ = false;
    cmd8_seen_ = false;
    init_polls_left_ = ACMD41_POLLS;
    block_len_ = 512;
    status_ = 0;
    out_.clear();
    out_pos_ = 0;
    busy_ = 0;
    remove_at_ = SIZE_MAX;
    in_ = input::none;
    frame_len_ = 0;
    streaming_ = false;
    stream_halted_ = false;
    write_len_ = 0;
}

void sd_card::select(bool asserted) {
    if (!asserted && in_ == input::frame) {
        in_ = input::none;
        frame_len_ = 0;
    }
    selected_ = asserted;
}

void sd_card::set_bus(uint32_t frequency_hz, bool mode_0_or_3, bool eight_bit_msb_first) {
    uint32_t limit = phase_ == phase::ready ? MAX_CLOCK_HZ : MAX_IDENTIFICATION_HZ;
    understood_ = mode_0_or_3 && eight_bit_msb_first && frequency_hz <= limit;
}

uint8_t sd_card::exchange(uint8_t mosi) {
    if (!present() || !selected_ || !understood_) return 0xFF;
    uint8_t miso = next_out();
    if (present()) take(mosi);
    return miso;
}

uint8_t sd_card::next_out() {
    if (out_pos_ >= out_.size() && streaming_ && !stream_halted_ && busy_ == 0) {
        out_.clear();
        out_pos_ = 0;
        queue_read_block();
    }
    if (out_pos_ < out_.size()) {
        if (out_pos_ == remove_at_) {
            remove();
            return 0xFF;
        }
        uint8_t b = out_[out_pos_++];
        if (out_pos_ == out_.size()) {
            out_.clear();
            out_pos_ = 0;
            remove_at_ = SIZE_MAX;
        }
        return b;
    }
    if (busy_ > 0) {
        busy_--;
        return 0x00;
    }
    return 0xFF;
}

// Whether the card is still sending or programming: it takes no new command or token then, except the
// CMD12 that ends a read stream.
void sd_card::take(uint8_t mosi) {
    if (in_ == input::write_data) {
        write_buf_[write_len_++] = mosi;
        if (write_len_ == 257 && faults_.remove_during_block != 0 && data_blocks_ + 1 == faults_.remove_during_block) {
            data_blocks_++;
            remove();
            return;
        }
        if (write_len_ == sizeof write_buf_) finish_write_block();
        return;
    }
    if (in_ == input::frame) {
        frame_[frame_len_++] = mosi;
        if (frame_len_ == sizeof frame_) {
            in_ = input::none;
            frame_len_ = 0;
            command();
        }
        return;
    }
    bool quiet = out_pos_ >= out_.size() && busy_ == 0;
    if (!quiet && !streaming_) return;
    if (in_ == input::write_token && !streaming_) {
        if (mosi == (write_multi_ ? TOKEN_START_MULTI_WRITE : TOKEN_START_BLOCK)) {
            in_ = input::write_data;
            write_len_ = 0;
            return;
        }
        if (write_multi_ && mosi == TOKEN_STOP_TRAN) {
            in_ = input::none;
            stats_.stop_tokens++;
            out_.assign(1, 0xFF);  // Nbr: one byte before busy
            out_pos_ = 0;
            busy_ = STOP_TRAN_BUSY;
            return;
        }
    }
    if ((mosi & 0xC0) == 0x40) {
        frame_[0] = mosi;
        frame_len_ = 1;
        in_ = input::frame;
    }
}

uint8_t sd_card::r1(uint8_t flags) const { return (uint8_t)(flags | (phase_ == phase::idle ? R1_IDLE : 0)); }

void sd_card::respond(uint8_t r1_value, const uint8_t *extra, size_t extra_len) {
    out_.assign(NCR, 0xFF);
    out_.push_back(r1_value);
    out_.insert(out_.end(), extra, extra + extra_len);
    out_pos_ = 0;
}

void sd_card::queue_register(const uint8_t reg[16]) {
    out_.insert(out_.end(), NAC, 0xFF);
    out_.push_back(TOKEN_START_BLOCK);
    out_.insert(out_.end(), reg, reg + 16);
    uint16_t crc = sd_crc16(reg, 16);
    out_.push_back((uint8_t)(crc >> 8));
    out_.push_back((uint8_t)crc);
}

uint64_t sd_card::next_data_block() { return ++data_blocks_; }

// The next block of a CMD17 or CMD18 at stream_offset_, after its access gap: the token, the data and the
// CRC, or an error token (which halts a stream).
void sd_card::queue_read_block() {
    out_.insert(out_.end(), NAC, 0xFF);
    uint64_t n = ++stats_.blocks_read;
    uint64_t block = next_data_block();
    uint32_t len = geometry_.capacity == sd_card_capacity::high ? 512 : block_len_;
    uint8_t token = 0;
    uint8_t data[512];
    if (faults_.read_error_block != 0 && n == faults_.read_error_block) {
        token = ERROR_TOKEN_CARD_ECC_FAILED;
        status_ |= STATUS_CARD_ECC_FAILED;
    } else if (stream_offset_ + len > geometry_.blocks * 512) {
        token = ERROR_TOKEN_OUT_OF_RANGE;
        status_ |= STATUS_OUT_OF_RANGE;
    } else if (image_->read(stream_offset_, data, len) != 0) {
        token = ERROR_TOKEN_ERROR;
        status_ |= STATUS_ERROR;
    }
    if (token != 0) {
        out_.push_back(token);
        stream_halted_ = true;
        return;
    }
    out_.push_back(TOKEN_START_BLOCK);
    if (faults_.remove_during_block != 0 && block == faults_.remove_during_block) {
        remove_at_ = out_.size() + len / 2;
    }
    out_.insert(out_.end(), data, data + len);
    uint16_t crc = sd_crc16(data, len);
    out_.push_back((uint8_t)(crc >> 8));
    out_.push_back((uint8_t)crc);
    stream_offset_ += len;
}

// A data block (and its CRC) has arrived for CMD24 or CMD25: answer its data-response token, then program.
void sd_card::finish_write_block() {
    write_len_ = 0;
    next_data_block();
    uint8_t response = DATA_ACCEPTED;
    uint16_t crc = (uint16_t)(write_buf_[512] << 8 | write_buf_[513]);
    if (crc_on_ && crc != sd_crc16(write_buf_, 512)) {
        response = DATA_CRC_ERROR;
        stats_.crc_errors++;
    } else if (faults_.write_error) {
        response = DATA_WRITE_ERROR;
        status_ |= STATUS_ERROR;
    } else if (write_offset_ + 512 > geometry_.blocks * 512) {
        response = DATA_WRITE_ERROR;
        status_ |= STATUS_OUT_OF_RANGE;
    } else if (image_->write(write_offset_, write_buf_, 512) != 0) {
        response = DATA_WRITE_ERROR;
        status_ |= STATUS_ERROR;
    } else {
        stats_.blocks_written++;
        write_offset_ += 512;
    }
    out_.assign(1, response);
    out_pos_ = 0;
    busy_ = WRITE_BUSY;
    in_ = write_multi_ ? input::write_token : input::none;
}

// The byte offset a read or write command's argument names, false when it lies past the card's end.
bool sd_card::address_to_offset(uint32_t arg, uint64_t *offset) const {
    *offset = geometry_.capacity == sd_card_capacity::high ? (uint64_t)arg * 512 : arg;
    return *offset < geometry_.blocks * 512;
}

void sd_card::command() {
    uint8_t cmd = frame_[0] & 0x3F;
    uint32_t arg = be32(frame_ + 1);
    bool crc_ok = frame_[5] == (uint8_t)(sd_crc7(frame_, 5) << 1 | 1);
    stats_.commands++;
    bool app = app_cmd_;
    app_cmd_ = false;

    if (phase_ == phase::sd_mode) {
        // An SD-mode card answers on its command line, which the SPI bus does not see; CMD0 with the chip
        // select low switches it to SPI mode.
        if (cmd == 0 && crc_ok) {
            phase_ = phase::idle;
            reset_state();
            respond(r1());
        }
        return;
    }
    if ((crc_on_ || cmd == 8) && !crc_ok) {
        stats_.crc_errors++;
        respond(r1(R1_COM_CRC_ERROR));
        return;
    }
    stats_.by_command[cmd]++;
    if (streaming_) {
        // While a stream is sent, only CMD12 is heard: one stuff byte, R1, then busy.
        if (cmd == 12) {
            streaming_ = false;
            stream_halted_ = false;
            out_.assign({0xFF, r1()});
            out_pos_ = 0;
            remove_at_ = SIZE_MAX;
            busy_ = CMD12_BUSY;
        }
        return;
    }
    if (in_ == input::write_token) {
        in_ = input::none;  // a command ends a write waiting for its next block
    }
    if (app) {
        app_command(cmd, arg);
        return;
    }
    if (phase_ == phase::idle && cmd != 0 && cmd != 8 && cmd != 55 && cmd != 58 && cmd != 59) {
        respond(r1(R1_ILLEGAL_COMMAND));
        return;
    }
    uint64_t offset = 0;
    switch (cmd) {
        case 0:
            phase_ = phase::idle;
            reset_state();
            respond(r1());
            return;
        case 8: {
            if (version_ == 1) {
                respond(r1(R1_ILLEGAL_COMMAND));
                return;
            }
            cmd8_seen_ = true;
            uint8_t r7[4] = {
                0x00, 0x00, (uint8_t)((arg >> 8) & 0x0F) == 1 ? (uint8_t)0x01 : (uint8_t)0x00, (uint8_t)arg};
            respond(r1(), r7, sizeof r7);
            return;
        }
        case 9:
            respond(r1());
            queue_register(geometry_.csd);
            return;
        case 10:
            respond(r1());
            queue_register(cid_);
            return;
        case 13: {
            uint8_t status = status_;
            status_ = 0;
            respond(r1(), &status, 1);
            return;
        }
        case 16:
            if (geometry_.capacity == sd_card_capacity::standard) {
                if (arg == 0 || arg > 512) {
                    respond(r1(R1_PARAMETER_ERROR));
                    return;
                }
                block_len_ = arg;
            }
            respond(r1());
            return;
        case 17:
        case 18: {
            uint32_t len = geometry_.capacity == sd_card_capacity::high ? 512 : block_len_;
            if (!address_to_offset(arg, &offset)) {
                status_ |= STATUS_OUT_OF_RANGE;
                respond(r1(R1_PARAMETER_ERROR));
                return;
            }
            if (offset / 512 != (offset + len - 1) / 512) {  // READ_BLK_MISALIGN is 0
                respond(r1(R1_ADDRESS_ERROR));
                return;
            }
            respond(r1());
            stream_offset_ = offset;
            if (cmd == 18) {
                streaming_ = true;
                stream_halted_ = false;
            } else {
                queue_read_block();
                stream_halted_ = false;
            }
            return;
        }
        case 24:
        case 25:
            if (!address_to_offset(arg, &offset)) {
                status_ |= STATUS_OUT_OF_RANGE;
                respond(r1(R1_PARAMETER_ERROR));
                return;
            }
            if (offset % 512 != 0 || (geometry_.capacity == sd_card_capacity::standard && block_len_ != 512)) {
                respond(r1(R1_ADDRESS_ERROR));
                return;
            }
            respond(r1());
            write_offset_ = offset;
            write_multi_ = cmd == 25;
            in_ = input::write_token;
            return;
        case 55:
            app_cmd_ = true;
            respond(r1());
            return;
        case 58: {
            uint32_t ocr = OCR_VOLTAGES;
            if (phase_ == phase::ready) {
                ocr |= OCR_POWER_UP_DONE;
                if (geometry_.capacity == sd_card_capacity::high) ocr |= OCR_CCS;
            }
            uint8_t r3[4];
            put_be32(r3, ocr);
            respond(r1(), r3, sizeof r3);
            return;
        }
        case 59:
            crc_on_ = (arg & 1) != 0;
            respond(r1());
            return;
        default:
            respond(r1(R1_ILLEGAL_COMMAND));
            return;
    }
}

void sd_card::app_command(uint8_t cmd, uint32_t arg) {
    if (cmd != 41) {
        respond(r1(R1_ILLEGAL_COMMAND));
        return;
    }
    if (phase_ == phase::idle) {
        // A high-capacity card starts only for a host that announced itself with CMD8 and HCS.
        bool host_fits = geometry_.capacity == sd_card_capacity::standard || (cmd8_seen_ && (arg & ACMD41_HCS));
        if (host_fits && init_polls_left_-- <= 0) phase_ = phase::ready;
    }
    respond(r1());
}
