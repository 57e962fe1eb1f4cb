// Calendar conversions (see timeutils.h).
#include "shared/timeutils/timeutils.h"

namespace {

// Days before each month in a common year, and the year's length.
constexpr uint16_t days_before_month[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// Month lengths from March (February last, as in a leap year).
constexpr uint8_t days_since_march[] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 29};

// Days from 1968-03-01 (the start of a leap cycle counted from March) to 1970-01-01.
constexpr hv_uint_t DAYS_1968_03_01_TO_EPOCH = 671;
// Counting from March 1 puts February 29 on the cycle's last day, index 1460.
constexpr hv_uint_t DAYS_PER_4_YEARS = 4 * 365 + 1;

// C++ division truncates toward zero, so an inexact negative quotient is lowered by one: -1 / 60
// gives 0 and becomes -1, from which floor_mod gets -1 + 60 = 59.
hv_int_t floor_div(hv_int_t a, hv_int_t b) {
    hv_int_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        q--;
    }
    return q;
}

hv_int_t floor_mod(hv_int_t a, hv_int_t b) { return a - floor_div(a, b) * b; }

}  // namespace

bool timeutils_is_leap_year(hv_uint_t year) { return year % 4 == 0; }

hv_uint_t timeutils_days_in_month(hv_uint_t year, hv_uint_t month) {
    // The month must be 1..12, as it indexes the table unchecked; the thirteenth entry gives
    // December 365 - 334 = 31.
    hv_uint_t n = days_before_month[month] - days_before_month[month - 1];
    if (month == 2 && timeutils_is_leap_year(year)) {
        n++;
    }
    return n;
}

hv_uint_t timeutils_year_day(hv_uint_t year, hv_uint_t month, hv_uint_t date) {
    hv_uint_t yday = days_before_month[month - 1] + date;
    if (month >= 3 && timeutils_is_leap_year(year)) {
        yday++;
    }
    return yday;
}

void timeutils_seconds_since_1970_to_struct_time(hv_uint_t t, timeutils_struct_time_t *tm) {
    hv_uint_t s = t % 86400;
    tm->tm_hour = (uint8_t)(s / 3600);
    tm->tm_min = (uint8_t)((s / 60) % 60);
    tm->tm_sec = (uint8_t)(s % 60);
    hv_uint_t days = t / 86400;
    tm->tm_wday = (uint8_t)((days + 3) % 7);  // 1970-01-01 was a Thursday

    hv_uint_t d = days + DAYS_1968_03_01_TO_EPOCH;
    hv_uint_t q = (d % DAYS_PER_4_YEARS) / 365;
    if (q > 3) {
        q = 3;  // the last day of the cycle (February 29)
    }
    hv_uint_t year = 1968 + 4 * (d / DAYS_PER_4_YEARS) + q;
    hv_uint_t r = d % DAYS_PER_4_YEARS - 365 * q;
    hv_uint_t m = 0;
    // The table sums to 366 and r is at most 365, so m stops at 11 at the latest.
    while (r >= days_since_march[m]) {
        r -= days_since_march[m];
        m++;
    }
    hv_uint_t month = m + 3;
    // Indexes 10 and 11 are January and February of the next calendar year. For t = 0, d is 671, q
    // is 1 and r is 306; ten months use that up, and month 13 of 1969 becomes January 1970.
    if (month > 12) {
        month -= 12;
        year++;
    }
    tm->tm_year = (uint16_t)year;
    tm->tm_mon = (uint8_t)month;
    tm->tm_mday = (uint8_t)(r + 1);
    tm->tm_yday = (uint16_t)timeutils_year_day(year, month, r + 1);
}

hv_uint_t timeutils_seconds_since_1970(
    hv_uint_t year, hv_uint_t month, hv_uint_t date, hv_uint_t hour, hv_uint_t minute, hv_uint_t second) {
    return (year * 365 + (year - 1969) / 4 + timeutils_year_day(year, month, date) - 719051) * 86400 + hour * 3600
           + minute * 60 + second;
}

hv_uint_t timeutils_mktime_1970(
    hv_uint_t year, hv_int_t month, hv_int_t mday, hv_int_t hours, hv_int_t minutes, hv_int_t seconds) {
    minutes += floor_div(seconds, 60);
    seconds = floor_mod(seconds, 60);
    hours += floor_div(minutes, 60);
    minutes = floor_mod(minutes, 60);
    mday += floor_div(hours, 24);
    hours = floor_mod(hours, 24);
    hv_int_t y = (hv_int_t)year + floor_div(month - 1, 12);
    month = floor_mod(month - 1, 12) + 1;
    while (mday < 1) {
        if (--month == 0) {
            month = 12;
            y--;
        }
        mday += (hv_int_t)timeutils_days_in_month((hv_uint_t)y, (hv_uint_t)month);
    }
    for (;;) {
        hv_int_t dim = (hv_int_t)timeutils_days_in_month((hv_uint_t)y, (hv_uint_t)month);
        if (mday <= dim) {
            break;
        }
        mday -= dim;
        if (++month == 13) {
            month = 1;
            y++;
        }
    }
    return timeutils_seconds_since_1970(
        (hv_uint_t)y, (hv_uint_t)month, (hv_uint_t)mday, (hv_uint_t)hours, (hv_uint_t)minutes, (hv_uint_t)seconds);
}
