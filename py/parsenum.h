// Number text: integers, floats and complex numbers read from source literals, int(), float() and complex().
//
// Every function raises ValueError for malformed text; when a lexer is given (the compiler reading source),
// the error is a SyntaxError with a traceback entry at the lexer's source name and current token line.
#pragma once

#include <stddef.h>

#include "py/obj.h"
#include "py/objint.h"  // hv_parse_num_integer

struct hv_lexer_t;

// States of the decimal reader.
typedef enum {
    PARSE_DEC_IN_INTG = 0,
    PARSE_DEC_IN_FRAC = 1,
    PARSE_DEC_IN_EXP = 2,
} parse_dec_in_t;

// num * 10^k in single precision, without double-precision arithmetic.
hv_float_t hv_decimal_exp(hv_float_t num, int k);
// Reads an unsigned decimal number ("123", "1.5", ".5e-3", with "_" separators). Answers where reading
// stopped (str itself when nothing was read), or null when an exponent marker has no digits after it;
// *result is set unless it fails.
const char *hv_parse_float_internal(const char *str, size_t len, hv_float_t *result);
// A whole float or complex text ("[ws][+-](digits|inf|infinity|nan)[j][ws]", with force_complex also
// "real+imagj"). Answers a float word, or a complex object when an imaginary part is read or forced.
hv_obj_t hv_parse_num_decimal(const char *str, size_t len, bool allow_imag, bool force_complex, struct hv_lexer_t *lex);
