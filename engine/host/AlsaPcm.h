#pragma once

#include <alsa/asoundlib.h>

// The PCM calls the device layer makes, as a table so that tests can inject failures.
// The real alsa-lib is the default.
struct AlsaPcmFunctions
{
    int (*open)(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) = &snd_pcm_open;
    int (*close)(snd_pcm_t* pcm) = &snd_pcm_close;
    int (*hwParams)(snd_pcm_t* pcm, snd_pcm_hw_params_t* params) = &snd_pcm_hw_params;
    int (*prepare)(snd_pcm_t* pcm) = &snd_pcm_prepare;
    int (*start)(snd_pcm_t* pcm) = &snd_pcm_start;
    int (*drop)(snd_pcm_t* pcm) = &snd_pcm_drop;
    snd_pcm_sframes_t (*avail)(snd_pcm_t* pcm) = &snd_pcm_avail;
    int (*delay)(snd_pcm_t* pcm, snd_pcm_sframes_t* frames) = &snd_pcm_delay;
    snd_pcm_sframes_t (*writei)(snd_pcm_t* pcm, const void* buffer,
                                snd_pcm_uframes_t frames) = &snd_pcm_writei;
    snd_pcm_sframes_t (*readi)(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t frames) = &snd_pcm_readi;
};

// The table in use; tests swap single entries and put the real ones back.
AlsaPcmFunctions& alsaPcm();
