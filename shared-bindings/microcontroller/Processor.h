// microcontroller.Processor: the single processor object, microcontroller.cpu.
#pragma once

#include "common-hal/microcontroller/Processor.h"
#include "py/obj.h"

typedef struct {
    hv_obj_base_t base;
} mcu_processor_obj_t;

extern const hv_obj_type_t mcu_processor_type;
extern const mcu_processor_obj_t common_hal_mcu_processor_obj;
