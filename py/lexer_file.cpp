// The lexer over a file, read through the system's file reader (py/hal.h).
#include "py/hal.h"
#include "py/lexer.h"

hv_lexer_t *hv_lexer_new_from_file(qstr filename) {
    hv_reader_t reader;
    hv_hal_reader_new_file(&reader, filename);
    return hv_lexer_new(filename, reader);
}
