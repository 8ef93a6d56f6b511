#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <SDL.h>

#include "video/FrameSink.h"

class MonitorConsole;

// The host side of the picture: SDL window, renderer, streaming texture, Dear ImGui, the 16-colour
// palette and the two frame buffers the video chip draws into.
class IO : public FrameSink {
public:
    // Headless construction: frame buffers and palette only, no SDL window (tests, benchmarks).
    struct Headless {};

    IO();
    explicit IO(Headless);
    ~IO() override;
    IO(const IO&) = delete;
    IO& operator=(const IO&) = delete;

    void putPixel(int x, int y, uint8_t colour) {
        if (x < 0 || y < 0 || x >= frameWidth || y >= frameHeight) return;
        backBuffer[size_t(y) * size_t(frameWidth) + size_t(x)] = palette[colour & 0x0F];
    }
    // Writes one whole row of colour indices (frameWidth entries); rows outside the frame are ignored.
    void putLine(int row, const uint8_t* colours) override;
    void fillLine(int row, uint8_t colour, int leftEnd, int rightStart) override;
    void publishFrame();
    void presentFrame();
    SDL_Rect letterboxRect(int outputWidth, int outputHeight) const;
    void setFrameSize(int displayWidth, int displayHeight, int borderSize) override;
    void handleEvent(const SDL_Event& event, std::atomic<uint8_t>& runningFlag);

    // The palette's RGB values (0xRRGGBB), index 0-15.
    static const std::array<uint32_t, 16>& paletteRgb();

    int displayWidth = 320;
    int displayHeight = 200;
    int borderSize = 32;
    int frameWidth = 384;
    int frameHeight = 264;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    uint32_t textureFormat = SDL_PIXELFORMAT_ARGB8888;

    std::array<uint32_t, 16> palette{};
    std::vector<uint32_t> backBuffer;
    std::vector<uint32_t> frontBuffer;
    std::atomic<const uint32_t*> readyFrame{nullptr};
    std::mutex frameMutex;

    std::function<void()> overlayDraw;
    std::function<bool()> consoleOpen;
    std::function<void(const SDL_Event&)> eventHook;
    bool loggingEnabled = false;

    // ---- Audio device (defined in frontend/IOAudio.cpp) ----
    static constexpr int kAudioFrequency = 44100;
    static constexpr int kAudioBufferFrames = 2048;

    // Opens the default playback device paused. On failure the machine runs without sound: the
    // obtained rate and buffer size stay zero and the run loop paces by its frame deadline alone.
    bool openAudio();
    void pauseAudio();
    void resumeAudio();
    void closeAudio();
    static void SDLCALL audioCallback(void* userData, Uint8* stream, int length);
    void fillAudio(Uint8* stream, int length);
    // The device's 16-bit value for one SID sample: clamped to +-32767, truncated toward zero.
    static int16_t audioSampleValue(double x);

    bool audioAvailable() const { return audioDevice != 0; }
    // Output rate in Hz and sample frames per device buffer of the open device; 0 without one.
    int audioSampleRate() const { return obtainedAudioSpec.freq; }
    int audioBufferFrames() const { return obtainedAudioSpec.samples; }
    void setSID(class SID* source) { sid = source; }

    class SID* sid = nullptr;
    SDL_AudioDeviceID audioDevice = 0;
    SDL_AudioSpec desiredAudioSpec{};
    SDL_AudioSpec obtainedAudioSpec{};
    bool audioSubsystemStarted = false;  // openAudio started SDL's audio subsystem and must stop it
    bool noSoundReported = false;
    // ---- end of audio device ----

private:
    static bool initVideo();
    void buildPalette(SDL_PixelFormat* format);
    void createTexture(const char* failurePrefix);
    void releaseVideo();
    bool consoleIsOpen() const;

    bool headless_ = false;
    bool imguiReady_ = false;

    // putLine converts two pixels per lookup; the table follows the palette it was built from.
    void buildPixelPairs();
    std::array<uint64_t, 256> pixelPairs_{};
    std::array<uint32_t, 16> pixelPairsPalette_{};
    bool pixelPairsValid_ = false;
};
