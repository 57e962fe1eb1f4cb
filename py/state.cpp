// The one interpreter state record.
#include "py/state.h"

hv_state_ctx_t hv_state_ctx;
