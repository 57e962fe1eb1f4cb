/*
 * Simulates a temperature sensor without a thread of its own: conversions that have fallen due are
 * made up by catch_up when someone looks. i2c_start, register_value and set_temperature call it
 * before they read or change anything, and `convert` then updates the temperature register and the
 * comparator. i2c_write separates the pointer byte from register bytes, and i2c_read sends the
 * value latched at the start. The public methods take `lock_`; the private helpers that touch
 * changing state expect it held.
 */
#include "sim/devices/tmp102.h"

#include <math.h>

namespace {
constexpr uint16_t os_bit = 0x8000, resolution_bits = 0x6000, sd_bit = 0x0100, al_bit = 0x0020;
// The resolution bits and AL are left out, so a write cannot alter them.
constexpr uint16_t writable = 0x9F00 | 0x00D0;  // OS F1 F0 POL TM SD, CR1 CR0 EM
constexpr int fault_counts[4] = {1, 2, 4, 6};
}  // namespace

tmp102_model::tmp102_model(std::string name, uint8_t address, double celsius, k_ticks_t (*now)(void))
    : board_part(part_kind::tmp102, std::move(name)), address(address), now_(now), celsius_(celsius) {
    next_done_ = now_() + conversion_ticks;
}

// 25 C is 400 counts: 0x1900, or 0x0C81 in extended mode. -25 C gives 0xE700. 150 C is 2400
// counts, held at 2047 (0x7FF0) in the 12-bit format.
uint16_t tmp102_model::encode(double celsius, bool extended) {
    long counts = lround(celsius / 0.0625);
    long most = extended ? 4095 : 2047;
    if (counts > most) counts = most;
    if (counts < -most - 1) counts = -most - 1;
    return extended ? (uint16_t)((((unsigned long)counts & 0x1FFF) << 3) | 1)
                    : (uint16_t)(((unsigned long)counts & 0xFFF) << 4);
}

k_ticks_t tmp102_model::period() const {
    static constexpr k_ticks_t by_rate[4] = {4 * CONFIG_SYS_CLOCK_TICKS_PER_SEC, CONFIG_SYS_CLOCK_TICKS_PER_SEC,
        CONFIG_SYS_CLOCK_TICKS_PER_SEC / 4, CONFIG_SYS_CLOCK_TICKS_PER_SEC / 8};
    // The reset value 0x60A0 has 10 in bits 7-6, which selects entry 2, a quarter of a second.
    return by_rate[(config_ >> 6) & 3];
}

void tmp102_model::convert() {
    temperature_ = encode(celsius_, extended());
    int shift = extended() ? 3 : 4;
    // The signed shift turns register codes into counts and drops the format flag: 0x4B00 becomes
    // 1200, which is 75 C.
    int value = (int16_t)temperature_ >> shift;
    // Fault queue: the comparator changes only after that many consecutive conversions past the limit.
    bool beyond = alert_ ? value < ((int16_t)t_low_ >> shift) : value >= ((int16_t)t_high_ >> shift);
    // One conversion that is not beyond the limit starts the count afresh.
    faults_ = beyond ? faults_ + 1 : 0;
    if (faults_ >= fault_counts[(config_ >> 11) & 3]) {
        alert_ = !alert_;
        faults_ = 0;
    }
}

void tmp102_model::catch_up(k_ticks_t now) {
    // Handled ahead of the shutdown test, because a one-shot conversion is started in shutdown and
    // would otherwise not complete there.
    if (one_shot_done_ >= 0 && now >= one_shot_done_) {
        convert();
        one_shot_done_ = -1;
        one_shot_finished_ = true;
    }
    if (shutdown() || now < next_done_) return;
    // Counts the completions due, including one due exactly now. With next_done_ = 100, a period
    // of 250 and now = 600, these are 100, 350 and 600, so n is 3 and next_done_ becomes 850.
    k_ticks_t n = (now - next_done_) / period() + 1;
    // Conversions of one temperature: after seven the comparator and its fault count no longer change.
    for (k_ticks_t i = 0; i < n && i < 7; i++) convert();
    next_done_ += n * period();
}

uint16_t tmp102_model::read_register(unsigned pointer) {
    switch (pointer & 3) {
        case 0:
            return temperature_;
        case 1: {
            uint16_t v = (uint16_t)((config_ & ~(os_bit | al_bit)) | resolution_bits);
            if (one_shot_finished_ && one_shot_done_ < 0) v |= os_bit;
            bool pol = (config_ & 0x0400) != 0;
            if (alert_ == pol) v |= al_bit;  // POL = 0: AL reads 1 while the comparator is inactive
            return v;
        }
        case 2:
            return t_low_;
        default:
            return t_high_;
    }
}

// Each byte takes effect at once, so a write that stops after the first changes only the upper
// half.
void tmp102_model::write_register_byte(unsigned byte_index, uint8_t value, k_ticks_t now) {
    unsigned shift = byte_index == 0 ? 8 : 0;
    uint16_t mask = (uint16_t)(0xFF << shift);
    uint16_t bits = (uint16_t)(value << shift);
    switch (pointer_) {
        case 0:
            break;  // the temperature register is read only
        case 1: {
            bool was_shutdown = shutdown();
            config_ = (uint16_t)((config_ & ~(mask & writable)) | (bits & mask & writable));
            if (byte_index == 0) {
                // The schedule stood still during shutdown. Without a new start, the next catch_up
                // would make conversions for all that time.
                if (was_shutdown && !shutdown()) next_done_ = now + conversion_ticks;
                // SD is tested after the write, so one byte can both enter shutdown and start a
                // conversion. A start while one is running is ignored.
                if (shutdown() && (bits & os_bit) && one_shot_done_ < 0) {
                    one_shot_done_ = now + conversion_ticks;
                    one_shot_finished_ = false;
                }
            }
            break;
        }
        case 2:
            t_low_ = (uint16_t)((t_low_ & ~mask) | bits);
            break;
        default:
            t_high_ = (uint16_t)((t_high_ & ~mask) | bits);
            break;
    }
}

void tmp102_model::set_temperature(double celsius) {
    pthread_mutex_lock(&lock_);
    catch_up(now_());  // conversions until now saw the old temperature
    celsius_ = celsius;
    pthread_mutex_unlock(&lock_);
}

double tmp102_model::temperature() const {
    pthread_mutex_lock(&lock_);
    double c = celsius_;
    pthread_mutex_unlock(&lock_);
    return c;
}

uint16_t tmp102_model::register_value(unsigned pointer) {
    pthread_mutex_lock(&lock_);
    catch_up(now_());
    uint16_t v = read_register(pointer);
    pthread_mutex_unlock(&lock_);
    return v;
}

bool tmp102_model::i2c_start(bool read) {
    pthread_mutex_lock(&lock_);
    // Conversions already due are made before a write can change the limits, rate or format they
    // depend on.
    catch_up(now_());
    expect_pointer_ = !read;
    byte_ = 0;
    // Latching keeps both bytes from the same conversion, even if the register changes between
    // them.
    if (read) latched_ = read_register(pointer_);
    pthread_mutex_unlock(&lock_);
    return true;
}

bool tmp102_model::i2c_write(uint8_t byte) {
    pthread_mutex_lock(&lock_);
    if (expect_pointer_) {
        expect_pointer_ = false;
        pointer_ = byte & 3;
    } else {
        write_register_byte(byte_, byte, now_());
        byte_ ^= 1;
    }
    pthread_mutex_unlock(&lock_);
    return true;
}

uint8_t tmp102_model::i2c_read() {
    pthread_mutex_lock(&lock_);
    uint8_t v = byte_ == 0 ? (uint8_t)(latched_ >> 8) : (uint8_t)latched_;
    byte_ ^= 1;
    pthread_mutex_unlock(&lock_);
    return v;
}
