#pragma once

#include <alsa/asoundlib.h>

namespace tapir::platform {

// The libasound functions the ALSA device calls, from the shared library loaded at run time, so
// that a program that never sounds (or runs with the sound off) never maps it.
struct AlsaLibrary {
  decltype(&snd_lib_error_set_handler) ErrorSetHandler;
  decltype(&snd_strerror) StrError;
  decltype(&snd_pcm_open) Open;
  decltype(&snd_pcm_close) Close;
  decltype(&snd_pcm_nonblock) Nonblock;
  decltype(&snd_pcm_hw_params_malloc) HwParamsMalloc;
  decltype(&snd_pcm_hw_params_free) HwParamsFree;
  decltype(&snd_pcm_hw_params_any) HwParamsAny;
  decltype(&snd_pcm_hw_params_set_access) HwParamsSetAccess;
  decltype(&snd_pcm_hw_params_set_format) HwParamsSetFormat;
  decltype(&snd_pcm_hw_params_set_channels) HwParamsSetChannels;
  decltype(&snd_pcm_hw_params_set_rate_resample) HwParamsSetRateResample;
  decltype(&snd_pcm_hw_params_set_rate) HwParamsSetRate;
  decltype(&snd_pcm_hw_params_set_period_size_near) HwParamsSetPeriodSizeNear;
  decltype(&snd_pcm_hw_params_set_buffer_size_near) HwParamsSetBufferSizeNear;
  decltype(&snd_pcm_hw_params) HwParams;
  decltype(&snd_pcm_sw_params_malloc) SwParamsMalloc;
  decltype(&snd_pcm_sw_params_free) SwParamsFree;
  decltype(&snd_pcm_sw_params_current) SwParamsCurrent;
  decltype(&snd_pcm_sw_params_set_start_threshold) SwParamsSetStartThreshold;
  decltype(&snd_pcm_sw_params_set_avail_min) SwParamsSetAvailMin;
  decltype(&snd_pcm_sw_params) SwParams;
  decltype(&snd_pcm_writei) WriteI;
  decltype(&snd_pcm_recover) Recover;
  decltype(&snd_pcm_drop) Drop;
  decltype(&snd_config_update_free_global) ConfigFreeGlobal;
};

// The library's file name.
inline constexpr const char* kAlsaSoname = "libasound.so.2";

// Loads libasound on the first call, its error messages dropped from then on (the library would
// print them on standard error, over the screen); later calls return the same. Null when the
// library or one of its functions cannot be had. The library stays loaded.
const AlsaLibrary* LoadAlsaLibrary();

}  // namespace tapir::platform
