// The base prefix of integer text; see py/parsenumbase.h.
#include "py/parsenumbase.h"

size_t hv_parse_num_base(const char *str, size_t len, int *base) {
    if (len >= 2 && str[0] == '0') {
        // Setting bit 0x20 folds ASCII capitals to lowercase, so "0X1F" is matched like "0x1f".
        char c = (char)(str[1] | 0x20);
        int prefix_base = c == 'x' ? 16 : c == 'o' ? 8 : c == 'b' ? 2 : 0;
        if (prefix_base != 0) {
            if (*base == 0 || *base == prefix_base) {
                *base = prefix_base;
                return 2;
            }
            // The requested base stands and nothing is skipped: "0b1" in base 16 is three digits,
            // 177.
            return 0;
        }
    }
    if (*base == 0) {
        *base = (len >= 1 && str[0] == '0') ? 1 : 10;
    }
    return 0;
}
