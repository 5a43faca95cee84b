/*
 * Looks up libasound's functions by name at run time and keeps their addresses in one table for
 * the life of the process. The first caller triggers the load, which either fills the whole table
 * or yields none, and the error handler is then set through the new table. Callers share that
 * table by pointer and own nothing.
 */
#include "platform/audio/alsa_library.hpp"

#include <optional>

#include "platform/posix/shared_library.hpp"

namespace tapir::platform {

namespace {

// Has the variadic signature ALSA expects of an error handler. As a plain function it stays valid
// for as long as the library may call it.
void DropError(const char*, int, const char*, int, const char*, ...) {}

std::optional<AlsaLibrary> Load() {
  return LoadFunctions<AlsaLibrary>(kAlsaSoname, [](void* library, AlsaLibrary& alsa) {
    // The chain stops at the first name not found, so one missing function gives up the whole
    // table and callers need not test single pointers. The compiler cannot check a name against
    // its field: a wrong pairing would call a function through another's type.
    return FindFunction(library, "snd_lib_error_set_handler", alsa.ErrorSetHandler) &&
           FindFunction(library, "snd_strerror", alsa.StrError) &&
           FindFunction(library, "snd_pcm_open", alsa.Open) &&
           FindFunction(library, "snd_pcm_close", alsa.Close) &&
           FindFunction(library, "snd_pcm_nonblock", alsa.Nonblock) &&
           FindFunction(library, "snd_pcm_hw_params_malloc", alsa.HwParamsMalloc) &&
           FindFunction(library, "snd_pcm_hw_params_free", alsa.HwParamsFree) &&
           FindFunction(library, "snd_pcm_hw_params_any", alsa.HwParamsAny) &&
           FindFunction(library, "snd_pcm_hw_params_set_access", alsa.HwParamsSetAccess) &&
           FindFunction(library, "snd_pcm_hw_params_set_format", alsa.HwParamsSetFormat) &&
           FindFunction(library, "snd_pcm_hw_params_set_channels", alsa.HwParamsSetChannels) &&
           FindFunction(library, "snd_pcm_hw_params_set_rate_resample",
                        alsa.HwParamsSetRateResample) &&
           FindFunction(library, "snd_pcm_hw_params_set_rate", alsa.HwParamsSetRate) &&
           FindFunction(library, "snd_pcm_hw_params_set_period_size_near",
                        alsa.HwParamsSetPeriodSizeNear) &&
           FindFunction(library, "snd_pcm_hw_params_set_buffer_size_near",
                        alsa.HwParamsSetBufferSizeNear) &&
           FindFunction(library, "snd_pcm_hw_params", alsa.HwParams) &&
           FindFunction(library, "snd_pcm_sw_params_malloc", alsa.SwParamsMalloc) &&
           FindFunction(library, "snd_pcm_sw_params_free", alsa.SwParamsFree) &&
           FindFunction(library, "snd_pcm_sw_params_current", alsa.SwParamsCurrent) &&
           FindFunction(library, "snd_pcm_sw_params_set_start_threshold",
                        alsa.SwParamsSetStartThreshold) &&
           FindFunction(library, "snd_pcm_sw_params_set_avail_min", alsa.SwParamsSetAvailMin) &&
           FindFunction(library, "snd_pcm_sw_params", alsa.SwParams) &&
           FindFunction(library, "snd_pcm_writei", alsa.WriteI) &&
           FindFunction(library, "snd_pcm_recover", alsa.Recover) &&
           FindFunction(library, "snd_pcm_drop", alsa.Drop) &&
           FindFunction(library, "snd_config_update_free_global", alsa.ConfigFreeGlobal);
  });
}

}  // namespace

const AlsaLibrary* LoadAlsaLibrary() {
  // Initialised once even if several threads call at the same time, the others waiting for the
  // first. A failed load is kept too, as an empty optional, so it is not tried again.
  static const std::optional<AlsaLibrary> alsa = [] {
    std::optional<AlsaLibrary> loaded = Load();
    // Before anything else is asked of the library, which reports a missing card by itself.
    if (loaded) loaded->ErrorSetHandler(DropError);
    return loaded;
  }();
  return alsa ? &*alsa : nullptr;
}

}  // namespace tapir::platform
