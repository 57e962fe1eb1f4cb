// Argument-count signatures, the argument parser and the validators, with their exact messages.
#include <gtest/gtest.h>

#include <math.h>

#include "py/argcheck.h"
#include "py/hvprint.h"
#include "py/map.h"
#include "py/objdict.h"
#include "py/runtime.h"
#include "tests/unit/object/core_test_support.h"

namespace {

using Args = CoreTest;

hv_obj_t num(hv_int_t v) { return hv_obj_new_small_int(v); }

hv_obj_t name(qstr q) { return hv_obj_new_qstr(q); }

TEST_F(Args, SignatureChecks) {
    // The table below passes the bare number 2 as a signature, and this line pins down its
    // meaning: zero to one positional arguments and no keywords.
    EXPECT_EQ(HV_OBJ_FUN_MAKE_SIG(0, 1, false), 2u);
    hv_arg_check_num_sig(1, 0, 2);
    // A signature whose minimum and maximum agree is reported as "takes 2", while a range is
    // reported as "missing 2" or "at most 4". In the last row the two keywords are allowed, so the
    // complaint is about five positionals against a limit of four.
    struct {
        size_t n_args, n_kw;
        uint32_t sig;
        const char *message;
    } cases[] = {
        {0, 1, 2, "function doesn't take keyword arguments"},
        {2, 0, 2, "function expected at most 1 arguments, got 2"},
        {1, 0, HV_OBJ_FUN_MAKE_SIG(2, 2, false), "function takes 2 positional arguments but 1 were given"},
        {3, 0, HV_OBJ_FUN_MAKE_SIG(2, 2, true), "function takes 2 positional arguments but 3 were given"},
        {0, 0, HV_OBJ_FUN_MAKE_SIG(2, 4, false), "function missing 2 required positional arguments"},
        {5, 2, HV_OBJ_FUN_MAKE_SIG(2, 4, true), "function expected at most 4 arguments, got 5"},
    };
    for (auto &c : cases) {
        Raised r = catch_raise([&] { hv_arg_check_num_sig(c.n_args, c.n_kw, c.sig); });
        EXPECT_EQ(r.type, &hv_type_TypeError) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    // Three positionals satisfy a minimum of two, and the five keywords are allowed by the last
    // flag. The call stands outside catch_raise because it must not raise.
    hv_arg_check_num_sig(3, 5, HV_OBJ_FUN_MAKE_SIG(2, HV_OBJ_FUN_ARGS_MAX, true));
}

// (start, *, flag=False, count=7) with `start` required.
const hv_arg_t allowed[] = {
    {HV_QSTR_start, HV_ARG_OBJ | HV_ARG_REQUIRED, {.u_obj = HV_OBJ_NULL}},
    {HV_QSTR_value, HV_ARG_BOOL | HV_ARG_KW_ONLY, {.u_bool = false}},
    {HV_QSTR_count, HV_ARG_INT | HV_ARG_KW_ONLY, {.u_int = 7}},
};

// The array holds the positionals first and then a name and a value for each keyword, so it needs
// n_pos + 2 * n_kw entries: parse(1, 2, ...) reads five. The table length 3 is fixed here, so vals
// must have room for three results. When nothing is raised, the returned type is nullptr.
Raised parse(size_t n_pos, size_t n_kw, const hv_obj_t *args, hv_arg_val_t *vals) {
    return catch_raise([&] { hv_arg_parse_all_kw_array(n_pos, n_kw, args, 3, allowed, vals); });
}

// Results land in the order of the `allowed` table, not in the order of the call: vals[0] is
// start, vals[1] is value and vals[2] is count.
TEST_F(Args, DefaultsPositionalsAndKeywords) {
    hv_arg_val_t vals[3];
    hv_obj_t only_start[] = {num(5)};
    EXPECT_EQ(parse(1, 0, only_start, vals).type, nullptr);
    EXPECT_EQ(vals[0].u_obj, num(5));
    EXPECT_FALSE(vals[1].u_bool);
    EXPECT_EQ(vals[2].u_int, 7);
    // The keywords come in the reverse of table order, and each value has the other one's natural
    // type, so both the placement and the conversion are checked.
    hv_obj_t with_kw[] = {num(5), name(HV_QSTR_count), hv_const_true, name(HV_QSTR_value), num(3)};
    EXPECT_EQ(parse(1, 2, with_kw, vals).type, nullptr);
    EXPECT_EQ(vals[2].u_int, 1);  // True converts to 1
    EXPECT_TRUE(vals[1].u_bool);  // 3 is true
    // `start` is required but not keyword-only, so it may also arrive by name with no positionals
    // at all.
    hv_obj_t start_by_kw[] = {name(HV_QSTR_start), num(8)};
    EXPECT_EQ(parse(0, 1, start_by_kw, vals).type, nullptr);
    EXPECT_EQ(vals[0].u_obj, num(8));
}

// In the third row the positional has already filled `start`, so the same name as a keyword counts
// as unexpected, just like `stop`, which is not in the table. The last row shows that a value of
// the wrong type is refused while parsing, before the caller sees vals.
TEST_F(Args, ParseErrors) {
    hv_arg_val_t vals[3];
    struct {
        size_t n_pos, n_kw;
        // A vector lets each row have its own length; it must agree with n_pos + 2 * n_kw, because
        // parse is told only the counts.
        std::vector<hv_obj_t> args;
        const char *message;
    } cases[] = {
        {0, 0, {}, "'start' argument required"},
        {2, 0, {num(1), num(2)}, "extra positional arguments given"},  // the second is keyword-only
        {1, 1, {num(1), name(HV_QSTR_start), num(2)}, "unexpected keyword argument 'start'"},
        {1, 1, {num(1), name(HV_QSTR_stop), num(2)}, "unexpected keyword argument 'stop'"},
        {1, 1, {num(1), name(HV_QSTR_count), hv_const_none}, "can't convert NoneType to int"},
    };
    for (auto &c : cases) {
        Raised r = parse(c.n_pos, c.n_kw, c.args.data(), vals);
        EXPECT_EQ(r.type, &hv_type_TypeError) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    // More positionals than argument entries.
    const hv_arg_t one[] = {{HV_QSTR_start, HV_ARG_OBJ, {.u_obj = hv_const_none}}};
    // The single entry is not keyword-only, so here the refusal comes from the number of
    // positionals and not from the kind of the second argument.
    hv_obj_t two[] = {num(1), num(2)};
    Raised r = catch_raise([&] { hv_arg_parse_all(2, two, nullptr, 1, one, vals); });
    EXPECT_EQ(r.message, "extra positional arguments given");
}

TEST_F(Args, KeywordMapFromTheHeap) {
    hv_map_t kws;
    hv_map_init(&kws, 0);
    // The lookup adds the missing key and returns its slot, whose value must then be filled in by
    // the caller.
    hv_map_lookup(&kws, name(HV_QSTR_count), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = num(11);
    hv_obj_t pos[] = {num(1)};
    hv_arg_val_t vals[3];
    hv_arg_parse_all(1, pos, &kws, 3, allowed, vals);
    EXPECT_EQ(vals[2].u_int, 11);
    // `count` stays in the map and is still valid, so a single unknown name among good ones is
    // enough to refuse the call.
    hv_map_lookup(&kws, name(HV_QSTR_step), HV_MAP_LOOKUP_ADD_IF_NOT_FOUND)->value = num(1);
    Raised r = catch_raise([&] { hv_arg_parse_all(1, pos, &kws, 3, allowed, vals); });
    EXPECT_EQ(r.message, "unexpected keyword argument 'step'");
    hv_map_deinit(&kws);
}

TEST_F(Args, NumericValidators) {
    EXPECT_EQ(hv_arg_validate_int_min(5, 5, HV_QSTR_count), 5);
    EXPECT_EQ(hv_arg_validate_int_range(-3, -3, 3, HV_QSTR_count), -3);
    // NaN passes the range check and comes back unchanged, so a caller that cannot work with NaN
    // has to test for it separately.
    EXPECT_TRUE(isnan(hv_arg_validate_float_range(NAN, 0, 1, HV_QSTR_value)));
    // The type validators convert as well as check: True is taken as the int 1, and the int 2 on
    // the next line as the float 2.0.
    EXPECT_EQ(hv_arg_validate_type_int(hv_const_true, HV_QSTR_count), 1);
    EXPECT_EQ(hv_arg_validate_type_float(num(2), HV_QSTR_value), 2.0f);
    // HV_OBJ_NULL means the argument was not given, and the second parameter is then returned as
    // the default.
    EXPECT_EQ(hv_arg_validate_obj_float_non_negative(HV_OBJ_NULL, 1.5f, HV_QSTR_value), 1.5f);
    EXPECT_EQ(hv_arg_validate_obj_float_range(hv_obj_new_float(0.5f), 0, 1, HV_QSTR_value), 0.5f);
    // In the range messages the hyphen joins the two limits, so "-3-3" reads as from -3 to 3. The
    // last two rows call functions that have no value to test and raise whenever they are reached.
    struct {
        std::function<void()> f;
        const hv_obj_type_t *type;
        const char *message;
    } cases[] = {
        {[] { hv_arg_validate_int_min(4, 5, HV_QSTR_count); }, &hv_type_ValueError, "count must be >= 5"},
        {[] { hv_arg_validate_int_range(4, -3, 3, HV_QSTR_count); }, &hv_type_ValueError, "count must be -3-3"},
        {[] { hv_arg_validate_float_range(1.5f, 0, 1, HV_QSTR_value); }, &hv_type_ValueError, "value must be 0-1"},
        {[] { hv_arg_validate_obj_float_range(num(-1), 0, 1, HV_QSTR_value); }, &hv_type_ValueError,
            "value must be 0-1"},
        {[] { hv_arg_validate_obj_float_non_negative(hv_obj_new_float(-0.5f), 0, HV_QSTR_value); }, &hv_type_ValueError,
            "value must be >= 0"},
        {[] { hv_arg_validate_type_float(hv_const_none, HV_QSTR_value); }, &hv_type_TypeError,
            "value must be of type float, not NoneType"},
        {[] { hv_arg_validate_type_int(hv_const_none, HV_QSTR_count); }, &hv_type_TypeError,
            "count must be of type int, not NoneType"},
        {[] { hv_arg_validate_length(3, 4, HV_QSTR_key); }, &hv_type_ValueError, "key length must be 4"},
        {[] { hv_arg_validate_length_min(3, 4, HV_QSTR_key); }, &hv_type_ValueError, "key length must be >= 4"},
        {[] { hv_arg_validate_length_max(5, 4, HV_QSTR_key); }, &hv_type_ValueError, "key length must be <= 4"},
        {[] { hv_arg_validate_length_range(9, 1, 8, HV_QSTR_key); }, &hv_type_ValueError, "key length must be 1-8"},
        {[] { hv_arg_validate_index_range(8, 0, 7, HV_QSTR_index); }, &hv_type_IndexError, "index out of range"},
        {[] { hv_arg_error_invalid(HV_QSTR_key); }, &hv_type_ValueError, "Invalid key"},
        {[] { hv_arg_error_unimpl_kw(); }, &hv_type_NotImplementedError,
            "keyword argument(s) not implemented - use normal args instead"},
    };
    for (auto &c : cases) {
        Raised r = catch_raise(c.f);
        EXPECT_EQ(r.type, c.type) << c.message;
        EXPECT_EQ(r.message, c.message);
    }
    // The limits are inclusive: 8 passes a range of 1 to 8, while 9 is refused in the table above.
    EXPECT_EQ(hv_arg_validate_length_range(8, 1, 8, HV_QSTR_key), 8u);
}

// ---- Exact-type validators and enumerations ----

struct thing_t {
    // The base must stay the first member, because an object is handed around as a plain pointer
    // and its type is read from the start of the struct.
    hv_obj_base_t base;
};
// Both types borrow existing names, so the messages below call them "object" and "set".
HV_DEFINE_CONST_OBJ_TYPE(thing_type, HV_QSTR_object, 0);
HV_DEFINE_CONST_OBJ_TYPE(derived_type, HV_QSTR_set, 0, parent, &thing_type);

// A derived object is refused although its type names thing_type as parent, so code behind these
// validators may rely on the exact struct layout. The accepted object itself is returned.
TEST_F(Args, TypeValidatorsAcceptTheExactTypeOnly) {
    thing_t t = {{&thing_type}}, d = {{&derived_type}};
    EXPECT_EQ(hv_arg_validate_type(&t, &thing_type, HV_QSTR_value), (hv_obj_t)&t);
    EXPECT_EQ(hv_arg_validate_type_or_none(hv_const_none, &thing_type, HV_QSTR_value), hv_const_none);
    Raised r = catch_raise([&] { hv_arg_validate_type(&d, &thing_type, HV_QSTR_value); });
    EXPECT_EQ(r.type, &hv_type_TypeError);
    EXPECT_EQ(r.message, "value must be of type object, not set");
    r = catch_raise([&] { hv_arg_validate_type(num(1), &thing_type, HV_QSTR_value); });
    EXPECT_EQ(r.message, "value must be of type object, not int");
    r = catch_raise([&] { hv_arg_validate_type_or_none(num(1), &thing_type, HV_QSTR_value); });
    EXPECT_EQ(r.message, "value must be of type object or None, not int");
}

// The first argument supplies the module part of the printed name; the type and the member supply
// the rest, giving "builtins.range.start".
void enum_print(const hv_print_t *print, hv_obj_t self, hv_print_kind_t kind) {
    ondrel_enum_obj_print_helper(HV_QSTR_builtins, print, self, kind);
}
// The type points to the dictionary, the dictionary's table to the members, and the members back
// to the type. These declarations break that circle.
extern const hv_obj_type_t enum_type;
extern hv_obj_dict_t enum_dict;
HV_DEFINE_CONST_OBJ_TYPE(enum_type, HV_QSTR_range, 0, print, enum_print, locals_dict, &enum_dict);
const ondrel_enum_obj_t member_start = {{&enum_type}, 0, HV_QSTR_start};
const ondrel_enum_obj_t member_stop = {{&enum_type}, 1, HV_QSTR_stop};
// A negative value shows that -1 is an ordinary member value; a failed search is reported as None
// instead.
const ondrel_enum_obj_t member_step = {{&enum_type}, -1, HV_QSTR_step};
hv_map_elem_t enum_table[] = {
    {hv_obj_new_qstr(HV_QSTR_start), (hv_obj_t)&member_start},
    {hv_obj_new_qstr(HV_QSTR_stop), (hv_obj_t)&member_stop},
    {hv_obj_new_qstr(HV_QSTR_step), (hv_obj_t)&member_step},
};
// The number 3 appears twice for the three rows of enum_table, so a new member needs both changed
// along with the table.
hv_obj_dict_t enum_dict = {{&hv_type_dict}, {1, 1, 1, 3, 3, enum_table}};

TEST_F(Args, Enumerations) {
    EXPECT_EQ(ondrel_enum_find(&enum_type, 1), (hv_obj_t)&member_stop);
    EXPECT_EQ(ondrel_enum_find(&enum_type, -1), (hv_obj_t)&member_step);
    EXPECT_EQ(ondrel_enum_find(&enum_type, 5), hv_const_none);
    EXPECT_EQ(ondrel_enum_value(&enum_type, (hv_obj_t)&member_step, HV_QSTR_value), -1);
    // The number 0 equals the value of member_start but is still refused: the argument has to be a
    // member object, not its value.
    Raised r = catch_raise([] { ondrel_enum_value(&enum_type, num(0), HV_QSTR_value); });
    EXPECT_EQ(r.message, "value must be of type range, not int");
    EXPECT_EQ(printed_obj((hv_obj_t)&member_start, PRINT_REPR), "builtins.range.start");
}

}  // namespace
