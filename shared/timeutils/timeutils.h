// Conversions between seconds since 1970-01-01 and broken-down calendar time.
//
// Every year divisible by 4 counts as a leap year (no century rule), so the conversions are exact for 1970
// to 2099. Seconds are unsigned 32-bit.
#pragma once

#include <stdint.h>

#include "py/obj.h"

typedef struct timeutils_struct_time_t {
    uint16_t tm_year;  // e.g. 2024
    uint8_t tm_mon;    // 1..12
    uint8_t tm_mday;   // 1..31
    uint8_t tm_hour;   // 0..23
    uint8_t tm_min;    // 0..59
    uint8_t tm_sec;    // 0..59
    uint8_t tm_wday;   // 0 = Monday .. 6 = Sunday
    uint16_t tm_yday;  // 1..366
} timeutils_struct_time_t;

bool timeutils_is_leap_year(hv_uint_t year);
hv_uint_t timeutils_days_in_month(hv_uint_t year, hv_uint_t month);
// Day of the year, 1..366.
hv_uint_t timeutils_year_day(hv_uint_t year, hv_uint_t month, hv_uint_t date);

void timeutils_seconds_since_1970_to_struct_time(hv_uint_t t, timeutils_struct_time_t *tm);
hv_uint_t timeutils_seconds_since_1970(
    hv_uint_t year, hv_uint_t month, hv_uint_t date, hv_uint_t hour, hv_uint_t minute, hv_uint_t second);
// Normalises out-of-range fields first (seconds into minutes ... months into years, then days across month
// ends), with floor division throughout.
hv_uint_t timeutils_mktime_1970(
    hv_uint_t year, hv_int_t month, hv_int_t mday, hv_int_t hours, hv_int_t minutes, hv_int_t seconds);
