/*
 * Opens one SDL playback device and keeps it fed with samples from the SID. A successful open
 * leaves the device paused, so nothing sounds until resumeAudio; from then on SDL calls
 * audioCallback on its own audio thread, and fillAudio pulls one sample for each stereo frame. An
 * audioDevice of 0 means closed: opening twice keeps the first device, and pausing or resuming
 * without one does nothing.
 */
#include <cstdio>

#include "frontend/IO.h"
#include "sound/SID.h"

bool IO::openAudio() {
    if (audioDevice != 0) {
        return true;
    }
    // A headless IO never initialised SDL; the device still needs the audio subsystem.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            audioSubsystemStarted = true;
        }
    }
    desiredAudioSpec = SDL_AudioSpec{};
    desiredAudioSpec.freq = kAudioFrequency;
    desiredAudioSpec.format = AUDIO_S16LSB;
    desiredAudioSpec.channels = 2;
    desiredAudioSpec.samples = kAudioBufferFrames;
    desiredAudioSpec.callback = &IO::audioCallback;
    desiredAudioSpec.userdata = this;

    SDL_AudioSpec obtained{};
    // The final 0 allows no changes, so SDL converts for the hardware itself and fillAudio can
    // rely on 16-bit little-endian stereo.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &desiredAudioSpec, &obtained, 0);
    if (id == 0) {
        SDL_LogError(SDL_LOG_CATEGORY_AUDIO, "Couldn't open audio: %s", SDL_GetError());
        obtainedAudioSpec = SDL_AudioSpec{};
        if (!noSoundReported) {
            std::fprintf(stderr, "Audio: no sound device could be opened; running without sound.\n");
            noSoundReported = true;
        }
        // Only a subsystem started by this call's own SDL_InitSubSystem is shut down again; one
        // that was already running is left alone.
        if (audioSubsystemStarted) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            audioSubsystemStarted = false;
        }
        return false;
    }
    obtainedAudioSpec = obtained;
    audioDevice = id;
    SDL_PauseAudioDevice(id, 1);
    return true;
}

void IO::pauseAudio() {
    if (audioDevice != 0) {
        SDL_PauseAudioDevice(audioDevice, 1);
    }
}

void IO::resumeAudio() {
    if (audioDevice != 0) {
        SDL_PauseAudioDevice(audioDevice, 0);
    }
}

void IO::closeAudio() {
    if (audioDevice != 0) {
        SDL_PauseAudioDevice(audioDevice, 1);
        // Closing waits for a running callback, so the SID pointer is cleared only afterwards.
        SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
        obtainedAudioSpec = SDL_AudioSpec{};
    }
    if (audioSubsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioSubsystemStarted = false;
    }
    sid = nullptr;
}

void SDLCALL IO::audioCallback(void* userData, Uint8* stream, int length) {
    static_cast<IO*>(userData)->fillAudio(stream, length);
}

int16_t IO::audioSampleValue(double x) {
    if (x > 1.0) {
        return 32767;
    }
    if (x < -1.0) {
        return -32767;
    }
    if (x != x) {  // a NaN plays as silence
        return 0;
    }
    // Equal scaling both ways: 1.0 gives 32767, -1.0 gives -32767, and 0.5 gives 16383 because the
    // cast cuts toward zero. The tests above keep out values whose cast would be undefined.
    return static_cast<int16_t>(x * 32767.0);
}

void IO::fillAudio(Uint8* stream, int length) {
    // A frame is two channels of two bytes, so 4096 bytes take 1024 samples. Without a SID zeros
    // are still written, because SDL does not clear the buffer beforehand.
    const int frames = length / 4;
    for (int i = 0; i < frames; ++i) {
        const int16_t v = sid != nullptr ? audioSampleValue(sid->samples().pullSample()) : int16_t{0};
        const auto u = static_cast<uint16_t>(v);
        Uint8* frame = stream + static_cast<size_t>(i) * 4;
        // Writing bytes singly gives low byte first on any host: -2 is 0xFFFE and goes out as FE
        // FF, then the same again for the other channel.
        frame[0] = static_cast<Uint8>(u & 0xFF);
        frame[1] = static_cast<Uint8>(u >> 8);
        frame[2] = frame[0];
        frame[3] = frame[1];
    }
}
