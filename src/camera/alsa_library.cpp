// ALSA, opened when sound is first recorded or played (base/lazy_library.h):
// only a recording with sound and the station's shutter use it, and linking
// it cost every start of every program.
#include <alsa/asoundlib.h>

#include "base/lazy_library.h"

namespace {

// This is one library object for the whole program. It sits in an anonymous namespace, so only the
// forwarders below reach it. VELMORA_ALSA_SONAME names the shared object it loads.
velmora::CLazyLibrary g_alsa(VELMORA_ALSA_SONAME);

}  // namespace

// Each line gives g_alsa, the ALSA function's name, its parameter list and the arguments passed
// on, so callers such as audio_capture.cpp keep calling the snd_* names as usual.
// snd_pcm_info_sizeof is never called by name there, but asoundlib's snd_pcm_info_alloca macro
// uses it, so it must be forwarded too. snd_pcm_writei, snd_pcm_drain and
// snd_lib_error_set_handler serve playback and error handling rather than capture.
VELMORA_LAZY_FORWARD(g_alsa, snd_card_next, (int* card), (card))
VELMORA_LAZY_FORWARD(g_alsa, snd_ctl_close, (snd_ctl_t * ctl), (ctl))
VELMORA_LAZY_FORWARD(g_alsa, snd_ctl_open, (snd_ctl_t * *ctl, const char* name, int mode),
                     (ctl, name, mode))
VELMORA_LAZY_FORWARD(g_alsa, snd_lib_error_set_handler, (snd_lib_error_handler_t handler),
                     (handler))
VELMORA_LAZY_FORWARD(g_alsa, snd_ctl_pcm_info, (snd_ctl_t * ctl, snd_pcm_info_t* info), (ctl, info))
VELMORA_LAZY_FORWARD(g_alsa, snd_ctl_pcm_next_device, (snd_ctl_t * ctl, int* device), (ctl, device))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_close, (snd_pcm_t * pcm), (pcm))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_drain, (snd_pcm_t * pcm), (pcm))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_drop, (snd_pcm_t * pcm), (pcm))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_info_set_device, (snd_pcm_info_t * obj, unsigned int val),
                     (obj, val))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_info_set_stream, (snd_pcm_info_t * obj, snd_pcm_stream_t val),
                     (obj, val))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_info_set_subdevice, (snd_pcm_info_t * obj, unsigned int val),
                     (obj, val))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_info_sizeof, (), ())
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_open,
                     (snd_pcm_t * *pcm, const char* name, snd_pcm_stream_t stream, int mode),
                     (pcm, name, stream, mode))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_prepare, (snd_pcm_t * pcm), (pcm))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_readi, (snd_pcm_t * pcm, void* buffer, snd_pcm_uframes_t size),
                     (pcm, buffer, size))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_recover, (snd_pcm_t * pcm, int err, int silent),
                     (pcm, err, silent))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_set_params,
                     (snd_pcm_t * pcm, snd_pcm_format_t format, snd_pcm_access_t access,
                      unsigned int channels, unsigned int rate, int soft_resample,
                      unsigned int latency),
                     (pcm, format, access, channels, rate, soft_resample, latency))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_start, (snd_pcm_t * pcm), (pcm))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_wait, (snd_pcm_t * pcm, int timeout), (pcm, timeout))
VELMORA_LAZY_FORWARD(g_alsa, snd_pcm_writei,
                     (snd_pcm_t * pcm, const void* buffer, snd_pcm_uframes_t size),
                     (pcm, buffer, size))
VELMORA_LAZY_FORWARD(g_alsa, snd_strerror, (int errnum), (errnum))
