// Calendar conversions against the host C library: for every day from 2000-01-01 to 2099-12-31 (at a time of
// day that varies from day to day), seconds to calendar time agrees with gmtime, calendar time to seconds
// with timegm, and mktime's normalisation of overflowing fields lands on the same second timegm gives.
#define _TIME_BITS 64
#define _FILE_OFFSET_BITS 64
#include <gtest/gtest.h>

#include <time.h>

#include "shared/timeutils/timeutils.h"

namespace {

static_assert(sizeof(time_t) == 8, "the reference needs 64-bit time beyond 2038");

int64_t reference_timegm(int year, int mon, int mday, int hour, int min, int sec) {
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = mday;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return (int64_t)timegm(&t);
}

constexpr int64_t SECS_2000 = 946684800;
constexpr int64_t SECS_2100 = 4102444800;

TEST(Timeutils, EveryDayAgreesWithTheHostCalendar) {
    for (int64_t day_start = SECS_2000; day_start < SECS_2100; day_start += 86400) {
        int64_t day = (day_start - SECS_2000) / 86400;
        int64_t secs = day_start + (day * 7919) % 86400;
        time_t host_secs = (time_t)secs;
        struct tm ref;
        ASSERT_NE(gmtime_r(&host_secs, &ref), nullptr);

        timeutils_struct_time_t tm;
        timeutils_seconds_since_1970_to_struct_time((hv_uint_t)secs, &tm);
        SCOPED_TRACE(::testing::Message() << ref.tm_year + 1900 << "-" << ref.tm_mon + 1 << "-" << ref.tm_mday);
        ASSERT_EQ(tm.tm_year, ref.tm_year + 1900);
        ASSERT_EQ(tm.tm_mon, ref.tm_mon + 1);
        ASSERT_EQ(tm.tm_mday, ref.tm_mday);
        ASSERT_EQ(tm.tm_hour, ref.tm_hour);
        ASSERT_EQ(tm.tm_min, ref.tm_min);
        ASSERT_EQ(tm.tm_sec, ref.tm_sec);
        ASSERT_EQ(tm.tm_wday, (ref.tm_wday + 6) % 7);  // Monday = 0 here, Sunday = 0 in C
        ASSERT_EQ(tm.tm_yday, ref.tm_yday + 1);

        int y = ref.tm_year + 1900, mo = ref.tm_mon + 1, d = ref.tm_mday;
        int h = ref.tm_hour, mi = ref.tm_min, s = ref.tm_sec;
        ASSERT_EQ((int64_t)timeutils_seconds_since_1970(y, mo, d, h, mi, s), secs);
        ASSERT_EQ((int64_t)timeutils_mktime_1970(y, mo, d, h, mi, s), secs);
        // Day of year given as a January date, and a date counted back from the next month.
        ASSERT_EQ((int64_t)timeutils_mktime_1970(y, 1, ref.tm_yday + 1, h, mi, s), secs);
        if (mo < 12) {
            int dim = (int)timeutils_days_in_month(y, mo);
            ASSERT_EQ((int64_t)timeutils_mktime_1970(y, mo + 1, d - dim, h, mi, s), secs);
        }
        // Seconds, minutes and hours carried into the next units, in both directions.
        ASSERT_EQ((int64_t)timeutils_mktime_1970(y, mo, d, 0, 0, h * 3600 + mi * 60 + s), secs);
        ASSERT_EQ((int64_t)timeutils_mktime_1970(y, mo, d + 1, h - 24, mi, s), secs);
        ASSERT_EQ((int64_t)timeutils_mktime_1970(y, mo, d, h, mi + 1, s - 60), secs);
        // A month beyond December counts into the next year.
        if (y < 2099 && !(mo == 2 && d == 29)) {
            ASSERT_EQ(
                (int64_t)timeutils_mktime_1970(y, mo + 12, d, h, mi, s), reference_timegm(y + 1, mo, d, h, mi, s));
        }
    }
}

TEST(Timeutils, MonthLengthsAndLeapYears) {
    struct Case {
        hv_uint_t year, month, days;
    } cases[] = {{2000, 2, 29}, {2001, 2, 28}, {2024, 2, 29}, {2023, 4, 30}, {2023, 12, 31}, {2096, 2, 29}};
    for (const Case &c : cases) {
        EXPECT_EQ(timeutils_days_in_month(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
    EXPECT_EQ(timeutils_year_day(2024, 12, 31), 366u);
    EXPECT_EQ(timeutils_year_day(2023, 3, 1), 60u);
}

}  // namespace
