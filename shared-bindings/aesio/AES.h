// aesio.AES: AES encryption and decryption in place, in ECB, CBC or CTR mode.
#pragma once

#include "py/obj.h"

extern const hv_obj_type_t aesio_aes_type;
