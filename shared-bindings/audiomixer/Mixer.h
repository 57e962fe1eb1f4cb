// audiomixer.Mixer and audiomixer.MixerVoice: the Python types.
#pragma once

#include "shared-module/audiomixer/Mixer.h"

extern const hv_obj_type_t audiomixer_mixer_type;
extern const hv_obj_type_t audiomixer_mixervoice_type;
