// The two formatting languages of strings: `format % args` and str.format with its format-spec
// mini-language. Both build the result in a vstr_t whose buffer becomes the new string; numbers are
// printed by hv_print_hv_int and hv_print_float with the flags, fill, width and precision parsed here.
//
// Widths and precisions count bytes. A str result is checked for valid UTF-8 when it is made, so a
// precision that cuts into a character raises UnicodeError instead of making a broken string.
#include <string.h>

#include "py/objdict.h"
#include "py/objint.h"
#include "py/objtype.h"
#include "py/objstr.h"
#include "py/runtime.h"
#include "py/stackctrl.h"
#include "py/unicode.h"

namespace {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits at *p (before top), advancing past them.
int parse_int(const char **p, const char *top) {
    // No digits at *p gives 0 and leaves *p where it was, so a caller that needs a number must
    // look for a digit first. An absent precision after the point of "%.f" therefore reads as 0.
    int n = 0;
    while (*p < top && is_digit(**p)) {
        n = n * 10 + (**p - '0');
        // Clamping inside the loop keeps n at 16777215 or less before the next step, so n * 10 + 9
        // reaches at most 167772159 and fits an int however many digits follow. The remaining
        // digits are still consumed, so the caller resumes after the whole number.
        if (n > 0xFFFFFF) {
            n = 0xFFFFFF;  // no width or precision comes near; keeps the arithmetic below in range
        }
        (*p)++;
    }
    return n;
}

// Makes the result the same kind as `like`, the format string. Both constructors take over the
// buffer of `vstr`, so callers must not clear it afterwards.
hv_obj_t finish(hv_obj_t like, vstr_t *vstr) {
    if (hv_obj_is_type(like, &hv_type_bytes)) {
        return hv_obj_new_bytes_from_vstr(vstr);
    }
    return hv_obj_new_str_from_vstr(vstr);
}

// The text of `arg` printed with `kind`, cut to `prec` bytes (negative: all), padded to `width`.
void print_cut(
    const hv_print_t *print, hv_obj_t arg, hv_print_kind_t kind, int prec, unsigned flags, char fill, int width) {
    if (kind == PRINT_STR && hv_obj_is_str(arg)) {
        // A str prints as its bytes: cut and pad them where they are.
        size_t len;
        const char *data = hv_obj_str_get_data(arg, &len);
        hv_print_strn(print, data, prec >= 0 && (size_t)prec < len ? (size_t)prec : len, flags, fill, width);
        return;
    }
    vstr_t vstr;
    hv_print_t arg_print;
    vstr_init_print(&vstr, 16, &arg_print);
    hv_obj_print_helper(&arg_print, arg, kind);
    size_t len = vstr.len;
    if (prec >= 0 && (size_t)prec < len) {
        len = (size_t)prec;
    }
    hv_print_strn(print, vstr.buf, len, flags, fill, width);
    vstr_clear(&vstr);
}

inline bool is_tuple_like(hv_obj_t o) {
    if (!hv_obj_is_obj(o) || o == HV_OBJ_NULL) {
        return false;
    }
    const hv_obj_type_t *type = hv_obj_get_type(o);
    return HV_OBJ_TYPE_HAS_SLOT(type, iter)
           && HV_OBJ_TYPE_GET_SLOT(type, iter) == HV_OBJ_TYPE_GET_SLOT_OR_NULL(&hv_type_tuple, iter);
}

// The native sub-object of type `type` of an instance of a derived class, else null.
hv_obj_t native_of(hv_obj_t o, const hv_obj_type_t *type) {
    // An instance of the built-in type itself lacks the user-class flag and gives null, so callers
    // test for the exact type first and use this as the fallback.
    if (!hv_obj_is_obj(o) || o == HV_OBJ_NULL || !(hv_obj_get_type(o)->flags & TYPEFLAG_USER_CLASS)) {
        return HV_OBJ_NULL;
    }
    return hv_obj_cast_to_native_base(o, HV_OBJ_FROM_PTR(type));
}

// A bool counts as an integer here, which gives True and False numeric alignment and the integer
// format codes.
inline bool is_int_value(hv_obj_t o) {
    return hv_obj_is_small_int(o) || hv_obj_is_type(o, &hv_type_int) || hv_obj_get_type(o) == &hv_type_bool;
}

inline bool is_float_value(hv_obj_t o) { return hv_obj_get_type(o) == &hv_type_float; }

// The character of an integer for the "c" conversions, padded. Text gets the code point in UTF-8 (its low
// byte alone would not be valid text from 0x80 up); bytes, and values beyond the code points, the low byte.
void print_char_code(const hv_print_t *print, hv_int_t v, bool text, unsigned flags, char fill, int width) {
    // Four bytes are enough for the UTF-8 form of a code point below 0x110000. For example 0xE9
    // becomes the two bytes C3 A9 as text, but stays the single byte E9 for bytes.
    char buf[4];
    size_t n = 1;
    buf[0] = (char)v;
    if (text && v >= 0x80 && v < 0x110000) {
        VSTR_FIXED(enc, 4);
        vstr_add_char(&enc, (unsigned)v);
        n = enc.len;
        // `enc` ends with this block, so its bytes are copied out before the print below.
        memcpy(buf, enc.buf, n);
    }
    hv_print_strn(print, buf, n, flags, fill, width);
}

void vstr_sink(void *data, const char *str, size_t len) { vstr_add_strn((vstr_t *)data, str, len); }

[[noreturn]] void raise_unknown_code(char type, hv_obj_t arg) {
    hv_raise_ValueError_varg(
        HV_ERROR_TEXT("unknown format code '%c' for object of type '%q'"), type, (qstr)hv_obj_get_type_qstr(arg));
}

[[noreturn]] void raise_unmatched(char brace) {
    hv_raise_ValueError_varg(HV_ERROR_TEXT("unmatched '%c' in format"), brace);
}

[[noreturn]] void raise_tuple_index() {
    hv_raise_IndexError_varg(HV_ERROR_TEXT("%q index out of range"), HV_QSTR_tuple);
}

// Prints one value of str.format by the format text [s, e) (already expanded).
void format_field(const hv_print_t *print, hv_obj_t arg, const char *s, const char *e) {
    // Reads the optional parts strictly in order: fill and alignment, sign, "#", "0", width,
    // grouping, precision, type. For "*>+10,.2f" that is fill '*', align '>', sign '+', width 10,
    // grouping ',', precision 2 and type 'f'. The parts are then turned into print flags, and the
    // value goes through the integer, float or string branch.
    char fill = 0, align = 0, sign = 0, type = 0;
    unsigned flags = 0;
    // The two-character form is tried first so that an alignment character can itself be the fill:
    // "<>5" means fill '<' and align '>'. With the tests swapped, '<' would be taken as the
    // alignment and '>' would be left over as an error.
    if (e - s >= 2 && strchr("<>=^", s[1]) != nullptr) {
        fill = s[0];
        align = s[1];
        s += 2;
    } else if (e - s >= 1 && strchr("<>=^", s[0]) != nullptr) {
        align = s[0];
        s++;
    }
    if (s < e && (*s == '+' || *s == '-' || *s == ' ')) {
        // A '-' is accepted but sets no flag below; it still counts as a sign for the 's' and 'c'
        // checks.
        sign = *s++;
    }
    if (s < e && *s == '#') {
        flags |= FMT_FLAG_SHOW_PREFIX;
        s++;
    }
    bool numeric = is_int_value(arg) || is_float_value(arg);
    // The '0' is not consumed: it stays as the first digit of the width, so "05" reads as width 5.
    // A number without an explicit alignment is padded between sign and digits, giving -0042 for
    // -42 with "05d". An explicit fill or alignment is kept, and a string gets the zeros as plain
    // fill.
    if (s < e && *s == '0') {
        if (align == 0 && numeric) {
            align = '=';
        }
        if (fill == 0) {
            fill = '0';
        }
    }
    int width = -1;
    if (s < e && is_digit(*s)) {
        width = parse_int(&s, e);
    }
    if (s < e && (*s == ',' || *s == '_')) {
        // The separator character itself is stored in the flag word, shifted up; the integer
        // branch masks the same eight bits to find out whether grouping was asked for.
        flags |= (unsigned)*s << FMT_FLAG_SEP_SHIFT;
        s++;
    }
    int prec = -1;
    if (s < e && *s == '.') {
        s++;
        // Unlike in the % language, a point without digits is an error here rather than precision
        // 0.
        if (s == e || !is_digit(*s)) {
            hv_raise_ValueError(HV_ERROR_TEXT("invalid format specifier"));
        }
        prec = parse_int(&s, e);
    }
    if (s < e) {
        type = *s++;
        if (strchr("bcdeEfFgGnosxX%", type) == nullptr) {
            hv_raise_ValueError(HV_ERROR_TEXT("invalid format specifier"));
        }
    }
    // Everything must have been consumed by now: in "5dx" the width and the type are read and the
    // leftover 'x' raises ValueError.
    if (s < e) {
        hv_raise_ValueError(HV_ERROR_TEXT("invalid format specifier"));
    }
    // Numbers go to the right and other values to the left unless the format says otherwise. This
    // must come after the "0" step, which relies on align still being 0 to see that none was
    // given.
    if (align == 0) {
        align = numeric ? '>' : '<';
    }
    if (fill == 0) {
        fill = ' ';
    }
    if (sign != 0) {
        if (type == 's') {
            hv_raise_ValueError(HV_ERROR_TEXT("sign not allowed in string format specifier"));
        }
        if (type == 'c') {
            hv_raise_ValueError(HV_ERROR_TEXT("sign not allowed with integer format specifier 'c'"));
        }
        if (sign == '+') {
            flags |= FMT_FLAG_SHOW_SIGN;
        } else if (sign == ' ') {
            flags |= FMT_FLAG_SPACE_SIGN;
        }
    }
    switch (align) {
        case '=':
            flags |= FMT_FLAG_PAD_AFTER_SIGN;
            break;
        case '^':
            flags |= FMT_FLAG_CENTER_ADJUST;
            break;
        case '<':
            flags |= FMT_FLAG_LEFT_ADJUST;
            break;
        // '>' arrives here and needs no flag, as right alignment is what the printers do without
        // one.
        default:
            break;
    }

    // The test for type 0 is needed because strchr also finds the end of its string, which would
    // turn an integer with no type into a float. After the conversion the value skips the integer
    // branch and is handled as a float, so 1 with ".1f" prints 1.0.
    if (is_int_value(arg) && type != 0 && strchr("eEfFgG%", type) != nullptr) {
        arg = hv_obj_new_float(hv_obj_get_float(arg));
    }
    if (is_int_value(arg)) {
        unsigned base = 10;
        char base_char = 'a';
        switch (type) {
            case 0:
            case 'd':
            case 'n':
                break;
            case 'x':
                base = 16;
                break;
            case 'X':
                base = 16;
                base_char = 'A';
                break;
            case 'b':
                base = 2;
                break;
            case 'o':
                base = 8;
                flags |= FMT_FLAG_OCTAL_LETTER;
                break;
            case 'c': {
                print_char_code(print, hv_obj_get_int_truncated(arg), true, flags, fill, width);
                return;
            }
            default:
                raise_unknown_code(type, arg);
        }
        // Done after the type switch, so an error for an unknown code still names the bool type.
        // From here on True prints as 1 and False as 0.
        if (hv_obj_get_type(arg) == &hv_type_bool) {
            arg = hv_obj_new_small_int(arg == hv_const_true);
        }
        // With "0>8," the value 1234 is first printed as "1,234" and then padded to "0001,234".
        // With "08," the alignment became '=' above, so this branch is skipped and the integer
        // printer does grouping and padding together.
        unsigned sep_bits = flags & (0xFFu << FMT_FLAG_SEP_SHIFT);
        if (fill == '0' && sep_bits != 0 && !(flags & FMT_FLAG_PAD_AFTER_SIGN)) {
            // A "0" fill beside the digits (not between sign and digits) is a plain character: the grouping
            // stays in the digits and does not run on into the padding.
            vstr_t digits;
            hv_print_t digits_print;
            vstr_init_print(&digits, 16, &digits_print);
            hv_print_hv_int(&digits_print, arg, base, base_char, flags, ' ', 0, 0);
            hv_print_strn(print, digits.buf, digits.len, flags & ~sep_bits, fill, width);
            vstr_clear(&digits);
            return;
        }
        hv_print_hv_int(print, arg, base, base_char, flags, fill, width, 0);
        return;
    }
    if (is_float_value(arg)) {
        hv_float_t f = hv_obj_get_float(arg);
        switch (type) {
            case 0:
            case 'n':
                type = 'g';
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                break;
            case '%':
                // 0.25 becomes 25 printed in the 'f' style, and the flag has the printer add the
                // percent sign, so the sign is part of the padded width.
                f *= 100;
                type = 'f';
                flags |= FMT_FLAG_ADD_PERCENT;
                break;
            default:
                raise_unknown_code(type, arg);
        }
        hv_print_float(print, f, type, flags, fill, width, prec);
        return;
    }
    if (align == '=') {
        hv_raise_ValueError(HV_ERROR_TEXT("'=' alignment not allowed in string format specifier"));
    }
    // Values that are neither integer nor float end up here, and 's' is the one type letter they
    // may have.
    if (type != 0 && type != 's') {
        raise_unknown_code(type, arg);
    }
    size_t len;
    // Raises TypeError for a value that is not a string, so a list can be printed by "{}" but not
    // by "{:5}". Bytes pass this call, which is why they are refused separately below.
    const char *data = hv_obj_str_get_data(arg, &len);
    if (hv_obj_is_type(arg, &hv_type_bytes)) {
        hv_raise_bad_implicit_conversion(arg);  // only text is padded as text
    }
    // For text the precision is a maximum length: ".2" prints "ab" for "abc".
    if (prec >= 0 && (size_t)prec < len) {
        len = (size_t)prec;
    }
    hv_print_strn(print, data, len, flags, fill, width);
}

}  // namespace

// Appends to `result` in one pass: plain runs and doubled braces are copied, and each field is
// split into name, conversion and format text before its value is looked up and printed. The
// format text may hold fields of its own, which a recursive call expands with the same *arg_i. For
// "{:{}}" with 7 and 4, the outer field takes 7, the inner one takes 4, and the output is 7 in a
// width of 4.
void hv_obj_str_format_helper(vstr_t *result, const char *str, const char *top, int *arg_i, size_t n_args,
    const hv_obj_t *args, hv_map_t *kwargs) {
    hv_print_t print = {result, vstr_sink};
    while (str < top) {
        // Copy the run of plain text up to the next brace.
        const char *run = str;
        while (str < top && *str != '{' && *str != '}') {
            str++;
        }
        if (str > run) {
            vstr_add_strn(result, run, (size_t)(str - run));
        }
        if (str == top) {
            break;
        }
        char c = *str++;
        if (c == '}') {
            if (str < top && *str == '}') {
                vstr_add_byte(result, '}');
                str++;
                continue;
            }
            raise_unmatched('}');
        }
        if (str == top) {
            raise_unmatched('{');
        }
        // Checked before a field is parsed, so "{{}}" yields "{}" without using an argument.
        if (*str == '{') {
            vstr_add_byte(result, '{');
            str++;
            continue;
        }

        // Field name, up to "!", ":" or "}"; its key part ends at "." or "[".
        const char *name = str;
        while (str < top && *str != '}' && *str != '!' && *str != ':') {
            str++;
        }
        const char *name_end = str;
        const char *key_end = name;
        while (key_end < name_end && *key_end != '.' && *key_end != '[') {
            key_end++;
        }
        char conversion = 0;
        if (str < top && *str == '!') {
            str++;
            if (str == top || (*str != 'r' && *str != 's')) {
                hv_raise_ValueError(HV_ERROR_TEXT("bad conversion specifier"));
            }
            conversion = *str++;
            // Reaching the end of the text right after the conversion is let through here and
            // reported as an unmatched brace further down.
            if (str < top && *str != ':' && *str != '}') {
                hv_raise_ValueError(HV_ERROR_TEXT("expected ':' after format specifier"));
            }
        }
        const char *spec = nullptr, *spec_end = nullptr;
        if (str < top && *str == ':') {
            spec = ++str;
            // Counting the inner braces finds the '}' that belongs to this field. In "{:{}}" the
            // first '}' brings the depth from 1 back to 0 and the second one ends the format text.
            int depth = 0;
            while (str < top && (*str != '}' || depth > 0)) {
                if (*str == '{') {
                    depth++;
                } else if (*str == '}') {
                    depth--;
                }
                str++;
            }
            spec_end = str;
        }
        if (str == top) {
            raise_unmatched('{');
        }
        // The scans above stop either at the end, which has just raised, or at a '}', so exactly
        // that brace is skipped.
        str++;  // the closing brace

        // The value.
        hv_obj_t arg;
        // An empty key means automatic numbering. -1 in *arg_i records that a field was numbered
        // by hand, and the two styles may not be mixed.
        if (key_end == name) {
            if (*arg_i < 0) {
                hv_raise_ValueError(
                    HV_ERROR_TEXT("can't switch from manual field specification to automatic field numbering"));
            }
            if ((size_t)*arg_i >= n_args) {
                raise_tuple_index();
            }
            arg = args[(*arg_i)++];
        } else if (is_digit(*name)) {
            const char *p = name;
            int index = parse_int(&p, key_end);
            // The digits must fill the whole key, so "{0a}" is refused instead of being read as
            // position 0.
            if (p != key_end) {
                hv_raise_ValueError(HV_ERROR_TEXT("invalid format specifier"));
            }
            // A value above 0 means an automatic field has already taken an argument. The counter
            // is shared with nested fields, so "{:{0}}" raises here too. Named fields leave the
            // counter alone and mix with either style.
            if (*arg_i > 0) {
                hv_raise_ValueError(
                    HV_ERROR_TEXT("can't switch from automatic field numbering to manual field specification"));
            }
            if ((size_t)index >= n_args) {
                raise_tuple_index();
            }
            arg = args[index];
            *arg_i = -1;
        } else {
            hv_obj_t key = hv_obj_new_str(name, (size_t)(key_end - name));
            hv_map_elem_t *elem = kwargs == nullptr ? nullptr : hv_map_lookup(kwargs, key, HV_MAP_LOOKUP);
            // A missing keyword map is treated like a missing key, and both raise KeyError with
            // the name.
            if (elem == nullptr) {
                hv_raise_type_arg(&hv_type_KeyError, key);
            }
            arg = elem->value;
        }
        if (key_end != name_end) {
            hv_raise_NotImplementedError(HV_ERROR_TEXT("attributes not supported"));
        }

        // Without format text, or with an empty one as in "{:}", the object prints itself
        // directly, so values of all types are accepted here.
        if (spec == nullptr || spec == spec_end) {
            hv_obj_print_helper(&print, arg, conversion == 'r' ? PRINT_REPR : PRINT_STR);
            continue;
        }
        // The conversion replaces the value by its text before the format text is applied, so
        // "{!r:>6}" pads the quoted form: 'ab' with its quotes is four characters and gets two
        // spaces. A converted number is a string from here on, so it aligns left by default and
        // refuses codes such as 'd'.
        if (conversion != 0) {
            vstr_t conv;
            hv_print_t conv_print;
            vstr_init_print(&conv, 16, &conv_print);
            hv_obj_print_helper(&conv_print, arg, conversion == 'r' ? PRINT_REPR : PRINT_STR);
            arg = hv_obj_new_str_from_vstr(&conv);
        }
        if (memchr(spec, '{', (size_t)(spec_end - spec)) != nullptr) {
            // Nested fields inside the format text share the argument numbering.
            hv_cstack_check();
            // The outer value was fetched before this, so it has the lower automatic position.
            // `expanded` must stay alive until format_field returns, because that function reads
            // the format text from its buffer.
            vstr_t expanded;
            vstr_init(&expanded, 16);
            hv_obj_str_format_helper(&expanded, spec, spec_end, arg_i, n_args, args, kwargs);
            format_field(&print, arg, expanded.buf, expanded.buf + expanded.len);
            vstr_clear(&expanded);
        } else {
            format_field(&print, arg, spec, spec_end);
        }
    }
}

hv_obj_t hv_obj_str_format(size_t n_args, const hv_obj_t *args, hv_map_t *kwargs) {
    size_t len;
    const char *fmt = hv_obj_str_get_data(args[0], &len);
    vstr_t vstr;
    vstr_init(&vstr, len + 16);
    int arg_i = 0;
    // The format is args[0], so the positions seen by the fields start at args[1] and the count is
    // one less.
    hv_obj_str_format_helper(&vstr, fmt, fmt + len, &arg_i, n_args - 1, args + 1, kwargs);
    return finish(args[0], &vstr);
}

hv_obj_t hv_obj_str_modulo_format(hv_obj_t pattern, hv_obj_t args_in) {
    size_t len;
    const char *fmt = hv_obj_str_get_data(pattern, &len);
    const char *const start = fmt;
    const char *const top = fmt + len;
    bool is_bytes = hv_obj_is_type(pattern, &hv_type_bytes);
    size_t n_args = 1;
    hv_obj_t *args = &args_in;
    hv_obj_t dict = HV_OBJ_NULL;
    // Instances of classes derived from tuple or dict count as their native base.
    hv_obj_t as_tuple = is_tuple_like(args_in) ? args_in : native_of(args_in, &hv_type_tuple);
    hv_obj_t as_dict = hv_obj_is_type(args_in, &hv_type_dict) || hv_obj_is_type(args_in, &hv_type_ordereddict)
                           ? args_in
                           : native_of(args_in, &hv_type_dict);
    if (as_tuple != HV_OBJ_NULL) {
        hv_obj_get_array(as_tuple, &n_args, &args);
    } else if (as_dict != HV_OBJ_NULL) {
        dict = as_dict;
    }
    vstr_t vstr;
    hv_print_t print;
    vstr_init_print(&vstr, len + 16, &print);
    size_t arg_i = 0;
    auto next_arg = [&]() -> hv_obj_t {
        if (arg_i >= n_args) {
            hv_raise_TypeError(HV_ERROR_TEXT("format string needs more arguments"));
        }
        return args[arg_i++];
    };
    while (fmt < top) {
        const char *run = fmt;
        while (fmt < top && *fmt != '%') {
            fmt++;
        }
        if (fmt > run) {
            vstr_add_strn(&vstr, run, (size_t)(fmt - run));
        }
        if (fmt == top) {
            break;
        }
        if (++fmt == top) {
            hv_raise_ValueError(HV_ERROR_TEXT("incomplete format"));
        }
        if (*fmt == '%') {
            vstr_add_byte(&vstr, '%');
            fmt++;
            continue;
        }
        hv_obj_t arg = HV_OBJ_NULL;
        if (*fmt == '(') {
            const char *key = ++fmt;
            while (fmt < top && *fmt != ')') {
                fmt++;
            }
            if (fmt == top) {
                hv_raise_ValueError(HV_ERROR_TEXT("incomplete format key"));
            }
            if (dict == HV_OBJ_NULL) {
                hv_raise_TypeError(HV_ERROR_TEXT("format needs a dict"));
            }
            hv_obj_t k = hv_obj_new_str(key, (size_t)(fmt - key));
            hv_map_elem_t *elem = hv_map_lookup(hv_obj_dict_get_map(dict), k, HV_MAP_LOOKUP);
            if (elem == nullptr) {
                hv_raise_type_arg(&hv_type_KeyError, k);
            }
            arg = elem->value;
            fmt++;
        }
        unsigned flags = 0;
        char fill = ' ';
        bool zero = false;
        for (; fmt < top; fmt++) {
            if (*fmt == '-') {
                flags |= FMT_FLAG_LEFT_ADJUST;
            } else if (*fmt == '+') {
                flags |= FMT_FLAG_SHOW_SIGN;
            } else if (*fmt == ' ') {
                flags |= FMT_FLAG_SPACE_SIGN;
            } else if (*fmt == '#') {
                flags |= FMT_FLAG_SHOW_PREFIX;
            } else if (*fmt == '0') {
                zero = true;
            } else {
                break;
            }
        }
        // "0" pads after the sign; left adjustment wins over it, as in the language.
        if (zero && !(flags & FMT_FLAG_LEFT_ADJUST)) {
            flags |= FMT_FLAG_PAD_AFTER_SIGN;
            fill = '0';
        }
        if (fmt == top) {
            hv_raise_ValueError(HV_ERROR_TEXT("incomplete format"));
        }
        int width = 0;
        if (*fmt == '*') {
            hv_int_t w = hv_obj_get_int(next_arg());
            if (w < 0) {
                flags |= FMT_FLAG_LEFT_ADJUST;
                w = -w;
            }
            width = w > 0xFFFFFF ? 0xFFFFFF : (int)w;
            fmt++;
        } else {
            width = parse_int(&fmt, top);
        }
        int prec = -1;
        if (fmt < top && *fmt == '.') {
            fmt++;
            if (fmt < top && *fmt == '*') {
                hv_int_t p = hv_obj_get_int(next_arg());
                prec = p < 0 ? 0 : p > 0xFFFFFF ? 0xFFFFFF : (int)p;
                fmt++;
            } else {
                prec = parse_int(&fmt, top);
            }
        }
        if (fmt == top) {
            hv_raise_ValueError(HV_ERROR_TEXT("incomplete format"));
        }
        if (arg == HV_OBJ_NULL) {
            arg = next_arg();
        }
        char conv = *fmt;
        switch (conv) {
            case 'c': {
                hv_int_t v;
                if (hv_obj_is_str(arg) || hv_obj_is_type(arg, &hv_type_bytes)) {
                    size_t l;
                    const char *d = hv_obj_str_get_data(arg, &l);
                    if (l != 1) {
                        hv_raise_TypeError(HV_ERROR_TEXT("%%c needs int or char"));
                    }
                    hv_print_strn(&print, d, 1, flags, ' ', width);
                } else if (is_int_value(arg) && hv_obj_get_int_maybe(arg, &v)) {
                    print_char_code(&print, v, !is_bytes, flags, ' ', width);
                } else {
                    hv_raise_TypeError(HV_ERROR_TEXT("%%c needs int or char"));
                }
                break;
            }
            case 'd':
            case 'i':
            case 'u':
                if (is_float_value(arg)) {
                    arg = hv_obj_new_int_from_float(hv_obj_get_float(arg));
                }
                hv_print_hv_int(&print, arg, 10, 'a', flags, fill, width, prec);
                break;
            case 'x':
            case 'X':
                hv_print_hv_int(&print, arg, 16, conv - ('x' - 'a'), flags, fill, width, prec);
                break;
            case 'o':
                hv_print_hv_int(&print, arg, 8, 'a', flags | FMT_FLAG_OCTAL_LETTER, fill, width, prec);
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
                hv_print_float(&print, hv_obj_get_float(arg), conv, flags, fill, width, prec);
                break;
            case 'r':
            case 's': {
                hv_buffer_info_t bi;
                if (conv == 's' && is_bytes && hv_obj_is_bytes_kind(arg) && hv_get_buffer(arg, &bi, HV_BUFFER_READ)) {
                    // Bytes (or a bytearray) into a bytes format: the bytes themselves.
                    size_t n = prec >= 0 && (size_t)prec < bi.len ? (size_t)prec : bi.len;
                    hv_print_strn(&print, (const char *)bi.buf, n, flags, ' ', width);
                } else {
                    print_cut(&print, arg, conv == 'r' ? PRINT_REPR : PRINT_STR, prec, flags, ' ', width);
                }
                break;
            }
            default:
                hv_raise_ValueError_varg(HV_ERROR_TEXT("unsupported format character '%c' (0x%x) at index %d"), conv,
                    (unsigned)(uint8_t)conv, (int)(fmt - start));
        }
        fmt++;
    }
    if (dict == HV_OBJ_NULL && arg_i != n_args) {
        vstr_clear(&vstr);
        hv_raise_TypeError(HV_ERROR_TEXT("format string didn't convert all arguments"));
    }
    return finish(pattern, &vstr);
}
