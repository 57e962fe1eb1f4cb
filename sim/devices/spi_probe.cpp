/*
 * Logs the traffic of each chip-select period and answers from a script. spi_select opens and
 * closes the entry at the back of `log_`, spi_exchange fills it, and `transactions` returns
 * copies. Each method takes `lock_`, so tests can read or set replies while a transfer runs.
 */
#include "sim/devices/spi_probe.h"

std::vector<spi_probe_transaction> spi_probe::transactions(bool clear) {
    pthread_mutex_lock(&lock_);
    std::vector<spi_probe_transaction> out(log_.begin(), log_.end());
    if (clear) {
        // The open entry is put back so that later frames still have a place to go. It appears
        // again in the next result, with the frames already returned.
        bool keep_current = selected_ && !log_.empty();
        spi_probe_transaction current = keep_current ? log_.back() : spi_probe_transaction{};
        log_.clear();
        if (keep_current) log_.push_back(current);
    }
    pthread_mutex_unlock(&lock_);
    return out;
}

void spi_probe::set_replies(const std::vector<uint16_t> &frames) {
    pthread_mutex_lock(&lock_);
    replies_.assign(frames.begin(), frames.end());
    pthread_mutex_unlock(&lock_);
}

void spi_probe::spi_select(bool selected) {
    pthread_mutex_lock(&lock_);
    // Only a change of state counts: a repeated select opens no second entry.
    if (selected && !selected_) {
        if (log_.size() == max_transactions) log_.pop_front();
        log_.emplace_back();
    } else if (!selected && selected_ && !log_.empty()) {
        log_.back().complete = true;
    }
    selected_ = selected;
    pthread_mutex_unlock(&lock_);
}

uint16_t spi_probe::spi_exchange(uint16_t mosi, const spi_frame_format &format) {
    pthread_mutex_lock(&lock_);
    if (selected_ && !log_.empty()) {
        spi_probe_transaction &t = log_.back();
        if (t.frame_count == 0) t.format = format;
        if (t.frames.size() < max_frames) t.frames.push_back(mosi);
        t.frame_count++;
    }
    // With the single reply 5, frames 1, 2, 3 are answered 5, 1, 2.
    uint16_t miso = previous_;
    if (!replies_.empty()) {
        miso = replies_.front();
        replies_.pop_front();
    }
    previous_ = mosi;
    pthread_mutex_unlock(&lock_);
    return miso;
}
