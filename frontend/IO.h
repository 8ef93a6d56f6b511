#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <SDL.h>

#include "video/FrameSink.h"

class MonitorConsole;

// The host side of the picture: SDL window, renderer, streaming texture, Dear ImGui, the 16-colour
// palette and the two frames the video chip draws into. The chip's lines are kept as palette
// indices; host pixels are made from them only when someone looks (the window presenting a frame,
// a test or screenshot reading it), so a headless run never converts a pixel.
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
        backFrame[size_t(y) * size_t(frameWidth) + size_t(x)] = uint8_t(colour & 0x0F);
        backPixelsStale_ = true;
    }
    // Writes one whole row of colour indices (frameWidth entries); rows outside the frame are ignored.
    void putLine(int row, const uint8_t* colours) override;
    void fillLine(int row, uint8_t colour, int leftEnd, int rightStart) override;
    void publishFrame();
    void presentFrame();
    // The host pixels (palette colours) of the frame being drawn and of the last published one,
    // converted on request; a reference stays valid until the next draw, publish or size change.
    const std::vector<uint32_t>& backPixels() const;
    const std::vector<uint32_t>& frontPixels() const;
    // A published frame waits that presentFrame has not shown yet.
    bool frameWaiting() const { return frameWaiting_.load(); }
    SDL_Rect letterboxRect(int outputWidth, int outputHeight) const;
    // The picture as large as it fits into `area`, centred there, keeping its shape.
    SDL_Rect letterboxRect(const SDL_Rect& area) const;
    // The band of the output (in pixels) between `top` and `bottom` of a display `displayHeight`
    // points high: the space the overlay's bars leave to the picture.
    static SDL_Rect freeArea(int outputWidth, int outputHeight, float displayHeight, float top, float bottom);
    void setFrameSize(int displayWidth, int displayHeight, int borderSize) override;
    void handleEvent(const SDL_Event& event, std::atomic<uint8_t>& runningFlag);
    // Reads the overlay's window layout from the file at `path` on the first frame and writes it
    // back there; an empty path (and the start) keeps no layout. Nothing without a window.
    void keepLayoutIn(const std::string& path);
    const std::string& layoutPath() const { return layoutPath_; }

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
    // Palette indices, frameWidth x frameHeight: the frame being drawn and the last published one.
    // kNeverDrawn marks a pixel nothing has drawn since the frame was made; its host pixel is 0.
    static constexpr uint8_t kNeverDrawn = 0x10;
    std::vector<uint8_t> backFrame;
    std::vector<uint8_t> frontFrame;
    mutable std::mutex frameMutex;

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
    SDL_Rect pictureArea(int outputWidth, int outputHeight) const;
    // The window at twice the picture's size with room for the overlay's two bars of one line each.
    void fitWindowToPicture();

    bool headless_ = false;
    bool imguiReady_ = false;
    std::string layoutPath_;  // Dear ImGui keeps a pointer to it while the context lives

    void allocateFrames();
    // Index frame to host pixels, two pixels per lookup; the table follows the palette it was built from.
    // The host pixels are a cache of the index frames, filled by the const readers.
    void convertFrame(const std::vector<uint8_t>& indices, std::vector<uint32_t>& pixels) const;
    const std::vector<uint32_t>& frontPixelsLocked() const;
    void buildPixelPairs() const;
    mutable std::array<uint64_t, 1024> pixelPairs_{};
    mutable std::array<uint32_t, 16> pixelPairsPalette_{};
    mutable bool pixelPairsValid_ = false;

    mutable std::vector<uint32_t> backPixels_;
    mutable std::vector<uint32_t> frontPixels_;
    mutable bool backPixelsStale_ = true;
    mutable bool frontPixelsStale_ = true;
    std::atomic<bool> frameWaiting_{false};
};
