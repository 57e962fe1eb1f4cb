// The time module: the monotonic clock of the supervisor tick, delays that keep background work running,
// and conversions between seconds since 1970 and calendar time. The board has no real-time clock, so
// time() and localtime() without an argument refuse to answer.
#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/objfun.h"
#include "py/objint.h"
#include "py/objmodule.h"
#include "py/objtuple.h"
#include "py/runtime.h"
#include "shared/timeutils/timeutils.h"
#include "supervisor/port.h"
#include "supervisor/shared/tick.h"

namespace {

// ---- struct_time: a tuple of nine items with named fields ----

const uint16_t struct_time_fields[] = {HV_QSTR_tm_year, HV_QSTR_tm_mon, HV_QSTR_tm_mday, HV_QSTR_tm_hour,
    HV_QSTR_tm_min, HV_QSTR_tm_sec, HV_QSTR_tm_wday, HV_QSTR_tm_yday, HV_QSTR_tm_isdst};
// Position i in the name table labels item i of the tuple. Printing, attribute lookup,
// struct_time_from_tm and time_mktime all depend on this order, so a field cannot be moved in one
// place alone.
constexpr size_t STRUCT_TIME_N_FIELDS = HV_ARRAY_SIZE(struct_time_fields);

// The output looks like struct_time(tm_year=2000, tm_mon=1, ...). The print kind is ignored, so
// str() and repr() give the same text. Indexing the names by the tuple's length works because both
// ways of building a struct_time supply nine items.
void struct_time_print(const hv_print_t *print, hv_obj_t self_in, hv_print_kind_t kind) {
    (void)kind;
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(self_in);
    hv_printf(print, "%q(", (qstr)HV_QSTR_struct_time);
    for (size_t i = 0; i < t->len; i++) {
        if (i > 0) {
            hv_print_str(print, ", ");
        }
        hv_printf(print, "%q=", (qstr)struct_time_fields[i]);
        hv_obj_print_helper(print, t->items[i], PRINT_REPR);
    }
    hv_print_str(print, ")");
}

// On entry a null dest[0] means a load. Returning with dest untouched tells the runtime that the
// attribute was not handled, so assignments and unknown names end in its usual error.
void struct_time_attr(hv_obj_t self_in, qstr attr, hv_obj_t *dest) {
    if (dest[0] != HV_OBJ_NULL) {
        return;  // fields are read only
    }
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(self_in);
    for (size_t i = 0; i < STRUCT_TIME_N_FIELDS; i++) {
        if (struct_time_fields[i] == attr) {
            dest[0] = t->items[i];
            return;
        }
    }
    // Otherwise the tuple methods (count, index).
    hv_obj_dict_t *methods = HV_OBJ_TYPE_GET_SLOT_OR_NULL(&hv_type_tuple, locals_dict);
    if (methods != nullptr) {
        hv_map_elem_t *elem = hv_map_lookup(&methods->map, hv_obj_new_qstr(attr), HV_MAP_LOOKUP);
        if (elem != nullptr) {
            // This binds the tuple's method to the struct_time object, so t.count(0) searches its
            // nine items.
            hv_convert_member_lookup(self_in, &hv_type_tuple, elem->value, dest);
        }
    }
}

// Declared early because the type below needs its constructor, while the constructor's body needs
// the type.
hv_obj_t struct_time_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args);

}  // namespace

// The tuple handlers can be reused because the object is laid out as a tuple. The equality flag
// lets a struct_time be compared with a plain tuple.
HV_DEFINE_CONST_OBJ_TYPE(hv_type_time_struct_time, HV_QSTR_struct_time, TYPEFLAG_EQ_ACROSS_TYPES, make_new,
    struct_time_make_new, print, struct_time_print, unary_op, hv_obj_tuple_unary_op, binary_op, hv_obj_tuple_binary_op,
    attr, struct_time_attr, subscr, hv_obj_tuple_subscr, iter, hv_obj_tuple_getiter, parent, &hv_type_tuple);

namespace {

// Makes an ordinary tuple and then swaps its type pointer. The items array must hold nine values,
// as no length is passed in.
hv_obj_t new_struct_time(const hv_obj_t *items) {
    hv_obj_tuple_t *t = (hv_obj_tuple_t *)HV_OBJ_TO_PTR(hv_obj_new_tuple(STRUCT_TIME_N_FIELDS, items));
    t->base.type = &hv_type_time_struct_time;
    return HV_OBJ_FROM_PTR(t);
}

hv_obj_t struct_time_make_new(const hv_obj_type_t *type, size_t n_args, size_t n_kw, const hv_obj_t *args) {
    (void)type;
    hv_arg_check_num(n_args, n_kw, 1, 1, false);
    // Going through the tuple constructor first accepts any iterable and gives a known length to
    // check.
    hv_obj_t seq = hv_obj_tuple_make_new(&hv_type_tuple, 1, 0, args);
    size_t len;
    hv_obj_t *items;
    hv_obj_tuple_get(seq, &len, &items);
    hv_arg_validate_length(len, STRUCT_TIME_N_FIELDS, HV_QSTR_value);
    return new_struct_time(items);
}

hv_obj_t struct_time_from_tm(const timeutils_struct_time_t *tm) {
    // The last field, tm_isdst, is -1, the usual mark for daylight saving being unknown.
    hv_obj_t items[STRUCT_TIME_N_FIELDS] = {hv_obj_new_small_int(tm->tm_year), hv_obj_new_small_int(tm->tm_mon),
        hv_obj_new_small_int(tm->tm_mday), hv_obj_new_small_int(tm->tm_hour), hv_obj_new_small_int(tm->tm_min),
        hv_obj_new_small_int(tm->tm_sec), hv_obj_new_small_int(tm->tm_wday), hv_obj_new_small_int(tm->tm_yday),
        hv_obj_new_small_int(-1)};
    return new_struct_time(items);
}

[[noreturn]] void raise_no_rtc() { hv_raise_RuntimeError(HV_ERROR_TEXT("RTC is not supported on this board")); }

// ---- Functions ----

hv_obj_t time_monotonic() { return hv_obj_new_float((hv_float_t)((double)supervisor_ticks_ms64() / 1000.0)); }
HV_DEFINE_CONST_FUN_OBJ_0(time_monotonic_obj, time_monotonic);

hv_obj_t time_monotonic_ns() {
    uint8_t subticks = 0;
    uint64_t ticks = port_get_raw_ticks(&subticks);
    // A tick is 1/1024 s, or 976562.5 ns; the half is added as ticks / 2 to stay in integers. 1024
    // ticks give 999999488 + 512 = 1000000000 ns. A subtick adds 30518 ns, about 1/32 of a tick.
    uint64_t ns = ticks * 976562 + ticks / 2 + (uint64_t)subticks * 30518;
    // Values that fit are returned as small integers, and larger ones need an integer object.
    if (ns <= (uint64_t)HV_SMALL_INT_MAX) {
        return hv_obj_new_small_int((hv_int_t)ns);
    }
    return hv_obj_new_int_from_ull(ns);
}
HV_DEFINE_CONST_FUN_OBJ_0(time_monotonic_ns_obj, time_monotonic_ns);

hv_obj_t time_sleep(hv_obj_t seconds_o) {
    // Rounds to the nearest millisecond: 0.0016 s becomes 2 ms and 0.0004 s becomes 0. The sign is
    // checked before the unsigned cast, which would turn a negative value into a very long delay.
    hv_int_t msecs = (hv_int_t)(hv_obj_get_float(seconds_o) * 1000 + 0.5f);
    hv_arg_validate_int_min(msecs, 0, HV_QSTR_seconds);
    hv_hal_delay_ms((uint32_t)msecs);
    return hv_const_none;
}
HV_DEFINE_CONST_FUN_OBJ_1(time_sleep_obj, time_sleep);

[[noreturn]] void raise_timestamp_range() {
    hv_raise_msg(&hv_type_OverflowError, HV_ERROR_TEXT("timestamp out of range for platform time_t"));
}

hv_obj_t time_localtime(size_t n_args, const hv_obj_t *args) {
    if (n_args == 0 || args[0] == hv_const_none) {
        raise_no_rtc();
    }
    hv_obj_t secs_in = args[0];
    // Floats lose their fraction here and then take the same integer paths and range checks as
    // other arguments.
    if (hv_obj_is_float(secs_in)) {
        secs_in = hv_obj_new_int_from_float(hv_obj_float_get(secs_in));
    }
    hv_uint_t secs;
    if (hv_obj_is_small_int(secs_in)) {
        hv_int_t v = hv_obj_small_int_value(secs_in);
        if (v < 0) {
            raise_timestamp_range();
        }
        secs = (hv_uint_t)v;
    } else if (hv_obj_is_type(secs_in, &hv_type_int)) {
        // Seconds beyond 32 bits would wrap in the conversion: out of range as well.
        if (!hv_obj_int_get_uint_checked(secs_in, &secs)) {
            raise_timestamp_range();
        }
    } else {
        secs = (hv_uint_t)hv_obj_get_int(secs_in);
    }
    // 946684799 is the last second of 1999 in UTC, so the earliest time accepted is 2000-01-01
    // 00:00:00. time_mktime draws the same line by year.
    if (secs <= 946684799u) {
        raise_timestamp_range();
    }
    timeutils_struct_time_t tm;
    timeutils_seconds_since_1970_to_struct_time(secs, &tm);
    hv_uint_t again = timeutils_seconds_since_1970(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    timeutils_seconds_since_1970_to_struct_time(again, &tm);
    return struct_time_from_tm(&tm);
}
HV_DEFINE_CONST_FUN_OBJ_VAR_BETWEEN(time_localtime_obj, 0, 1, time_localtime);

hv_obj_t time_mktime(hv_obj_t t) {
    size_t len;
    hv_obj_t *elem;
    // For any other type the validation call is certain to fail; it is made for the TypeError it
    // raises.
    if (!hv_obj_is_type(t, &hv_type_tuple) && !hv_obj_is_type(t, &hv_type_time_struct_time)) {
        hv_arg_validate_type(t, &hv_type_tuple, HV_QSTR_value);
    }
    hv_obj_tuple_get(t, &len, &elem);
    // Only a plain tuple can fail this, since a struct_time has nine items by construction.
    if (len != 9) {
        hv_raise_TypeError_varg(HV_ERROR_TEXT("function takes %d positional arguments but %d were given"), 9, (int)len);
    }
    hv_int_t year = hv_obj_get_int(elem[0]);
    // Checked while still signed, so a negative year is caught before the cast below.
    if (year < 2000) {
        hv_raise_OverflowError_varg(HV_ERROR_TEXT("%q out of range"), HV_QSTR_tm_year);
    }
    // Only the first six items count; weekday, day of year and the daylight saving flag must be
    // present but are not read.
    hv_uint_t secs = timeutils_mktime_1970((hv_uint_t)year, hv_obj_get_int(elem[1]), hv_obj_get_int(elem[2]),
        hv_obj_get_int(elem[3]), hv_obj_get_int(elem[4]), hv_obj_get_int(elem[5]));
    return hv_obj_new_int_from_uint(secs);
}
HV_DEFINE_CONST_FUN_OBJ_1(time_mktime_obj, time_mktime);

// Needs no return statement, because raise_no_rtc never returns.
hv_obj_t time_time() { raise_no_rtc(); }
HV_DEFINE_CONST_FUN_OBJ_0(time_time_obj, time_time);

const hv_rom_map_elem_t time_module_globals_table[] = {
    {HV_ROM_QSTR(HV_QSTR___name__), HV_ROM_QSTR(HV_QSTR_time)},
    {HV_ROM_QSTR(HV_QSTR_monotonic), HV_ROM_PTR(&time_monotonic_obj)},
    {HV_ROM_QSTR(HV_QSTR_monotonic_ns), HV_ROM_PTR(&time_monotonic_ns_obj)},
    {HV_ROM_QSTR(HV_QSTR_sleep), HV_ROM_PTR(&time_sleep_obj)},
    {HV_ROM_QSTR(HV_QSTR_struct_time), HV_ROM_PTR(&hv_type_time_struct_time)},
    {HV_ROM_QSTR(HV_QSTR_localtime), HV_ROM_PTR(&time_localtime_obj)},
    {HV_ROM_QSTR(HV_QSTR_mktime), HV_ROM_PTR(&time_mktime_obj)},
    {HV_ROM_QSTR(HV_QSTR_time), HV_ROM_PTR(&time_time_obj)},
};
HV_DEFINE_CONST_DICT(time_module_globals, time_module_globals_table);

}  // namespace

HV_DEFINE_BUILTIN_MODULE(hv_module_time, time_module_globals);
HV_REGISTER_MODULE(time, hv_module_time);
