/*
 * Takes the video chip's lines as palette indices, turns them into host pixels on demand and shows
 * them in an SDL window under the Dear ImGui overlay. Lines are written to the back frame,
 * publishFrame swaps it with the front frame, and presentFrame converts, scales and draws the
 * front one. frameMutex covers the swap, the conversions, presenting and size changes. Each index
 * frame has a pixel cache and a stale flag that travel with it. Without a window the same frames
 * and conversions work, and presentFrame draws nothing.
 */
#include "frontend/IO.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

namespace {

// Reads SDL's error text at the moment of the call, so call it before any further SDL call, above
// all SDL_Quit, can replace that text.
std::runtime_error sdlError(const char* prefix) { return std::runtime_error(std::string(prefix) + SDL_GetError()); }

} // namespace

const std::array<uint32_t, 16>& IO::paletteRgb() {
    static const std::array<uint32_t, 16> rgb{0x000000, 0xFFFFFF, 0xAB3126, 0x66DAFF, 0xBB3FB8, 0x55CE58,
                                              0x0000AA, 0xEAF57C, 0xDD8855, 0x664400, 0xFF7777, 0x333333,
                                              0x777777, 0xAAFF66, 0x0088FF, 0xBBBBBB};
    return rgb;
}

// Leaves window, renderer and texture null and starts no SDL subsystem; a null format gives the
// palette plain ARGB values.
IO::IO(Headless) : headless_(true) {
    allocateFrames();
    buildPalette(nullptr);
}

// Gives both frames and both pixel caches the current size and forgets their contents. Both caches
// are marked stale, so the next reader converts afresh.
void IO::allocateFrames() {
    const size_t pixels = size_t(frameWidth) * size_t(frameHeight);
    backFrame.assign(pixels, kNeverDrawn);
    frontFrame.assign(pixels, kNeverDrawn);
    backPixels_.assign(pixels, 0);
    frontPixels_.assign(pixels, 0);
    backPixelsStale_ = frontPixelsStale_ = true;
}

// A busy X server now and then refuses one connection while it still serves the others, and SDL
// then reports "x11 not available"; a few more tries a moment apart keep that from ending the program.
bool IO::initVideo() {
    // Ten tries with 50 ms after each failure: the constructor waits about half a second at most
    // before it gives up.
    constexpr int attempts = 10;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (SDL_Init(SDL_INIT_VIDEO) == 0) return true;
        SDL_Delay(50);
    }
    return false;
}

IO::IO() {
    // Sound is optional: the audio subsystem is started by openAudio, so a host without any audio
    // driver still gets a window and a silent machine paced by the frame deadline.
    if (!initVideo()) throw sdlError("SDL Video/Sound Init Failed: ");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0) {
        // The message is put together before SDL_Quit, which may clear the error text.
        std::string message = std::string("SDL game controller subsystem failed to initialize: ") + SDL_GetError();
        SDL_Quit();
        throw std::runtime_error(message);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");

    // Shown once it has its size, which depends on the overlay's font.
    window = SDL_CreateWindow("Brinvale", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 2 * frameWidth,
                              2 * frameHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        std::string message = std::string("Unable to create SDL Window: ") + SDL_GetError();
        SDL_Quit();
        throw std::runtime_error(message);
    }
    SDL_SetWindowMinimumSize(window, frameWidth, frameHeight);

    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    if (!renderer) {
        // Headless displays (Xvfb, offscreen) offer no accelerated renderer; fall back to software.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) {
        std::string message = std::string("Unable to create renderer: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
        throw std::runtime_error(message);
    }

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Dear ImGui would keep its window layout in "imgui.ini" of the working folder, a checkout when
    // started by run.sh: the layout is kept only where keepLayoutIn puts it.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplSDL2_InitForSDLRenderer(window);
    ImGui_ImplSDLRenderer_Init(renderer);
    imguiReady_ = true;

    allocateFrames();

    try {
        createTexture("Couldn't create texture: ");
    } catch (...) {
        // A constructor that throws gets no destructor call, so the window, renderer and ImGui
        // context made so far are released here.
        releaseVideo();
        throw;
    }
    // Needs createTexture to have run, since that stores the format the texture really has. If no
    // format can be allocated, buildPalette falls back to ARGB values.
    SDL_PixelFormat* format = SDL_AllocFormat(textureFormat);
    buildPalette(format);
    if (format) SDL_FreeFormat(format);
    fitWindowToPicture();
    SDL_ShowWindow(window);
}

// The bars are one line of Dear ImGui's font high with its frame padding above and below (a menu
// bar's height); the font is the built-in one, added here as the back end would add it (its size is
// known before the atlas is built).
void IO::fitWindowToPicture() {
    ImGuiIO& gui = ImGui::GetIO();
    if (gui.Fonts->ConfigData.empty()) gui.Fonts->AddFontDefault();
    const float font = gui.Fonts->ConfigData[0].SizePixels * gui.FontGlobalScale;
    const float bar = font + 2.0f * ImGui::GetStyle().FramePadding.y;
    // With a 13-pixel font and a padding of 3 a bar is 19 high, so a 384 x 264 frame gets a window
    // of 768 x 566. The position is set again because the new size would leave the window off
    // centre.
    SDL_SetWindowSize(window, 2 * frameWidth, 2 * frameHeight + int(std::ceil(2.0f * bar)));
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void IO::keepLayoutIn(const std::string& path) {
    if (!imguiReady_) return;
    // ImGui stores only the pointer, so the path is copied into the member first; the caller's
    // string may be gone by the next frame.
    layoutPath_ = path;
    ImGui::GetIO().IniFilename = layoutPath_.empty() ? nullptr : layoutPath_.c_str();
}

IO::~IO() {
    // ---- audio device shutdown ----
    closeAudio();
    releaseVideo();
    overlayDraw = nullptr;
    consoleOpen = nullptr;
    eventHook = nullptr;
}

// Shared by the destructor and the constructor's failure path. The ImGui back ends go before their
// context, and the texture before its renderer and window. Setting headless_ at the end turns a
// second call into a no-op.
void IO::releaseVideo() {
    if (headless_) return;
    if (imguiReady_) {
        ImGui_ImplSDLRenderer_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        imguiReady_ = false;
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
    headless_ = true; // released once
}

void IO::createTexture(const char* failurePrefix) {
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, frameWidth,
                                frameHeight);
    if (!texture) throw sdlError(failurePrefix);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    uint32_t format = 0;
    if (SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr) == 0) textureFormat = format;
}

void IO::buildPalette(SDL_PixelFormat* format) {
    const auto& rgb = paletteRgb();
    for (size_t i = 0; i < rgb.size(); ++i) {
        uint8_t r = uint8_t(rgb[i] >> 16), g = uint8_t(rgb[i] >> 8), b = uint8_t(rgb[i]);
        // Without a format, index 2 (0xAB3126) becomes 0xFFAB3126, fully opaque.
        palette[i] = format ? SDL_MapRGBA(format, r, g, b, 255) : (0xFF000000u | rgb[i]);
    }
}

void IO::buildPixelPairs() const {
    // Entry (second << 5 | first) holds the two pixels in memory order (little-endian words).
    auto pixel = [this](int index) -> uint64_t { return index == kNeverDrawn ? 0 : palette[size_t(index & 15)]; };
    // Five bits per index leave room for kNeverDrawn (0x10), hence 32 x 32 entries. Entry 65 is
    // first 1, second 2: colour 1 in the low word, colour 2 in the high word.
    for (int i = 0; i < 1024; ++i) pixelPairs_[size_t(i)] = pixel(i & 31) | pixel(i >> 5) << 32;
    pixelPairsPalette_ = palette;
    pixelPairsValid_ = true;
}

namespace {

// A row of palette indices, each kept to its four bits. The width is fixed so that the loop compiles
// to vector code.
template <int Width>
void maskRow(uint8_t* __restrict out, const uint8_t* __restrict in) {
    // The mask also keeps a drawn pixel from ever equalling kNeverDrawn, which has bit 4 set.
    for (int x = 0; x < Width; ++x) out[x] = uint8_t(in[x] & 0x0F);
}

} // namespace

void IO::putLine(int row, const uint8_t* colours) {
    if (row < 0 || row >= frameHeight) return;
    uint8_t* out = backFrame.data() + size_t(row) * size_t(frameWidth);
    backPixelsStale_ = true;
    if (frameWidth == 384) { // the chip's frame width in both standards
        maskRow<384>(out, colours);
        return;
    }
    for (int x = 0; x < frameWidth; ++x) out[x] = uint8_t(colours[x] & 0x0F);
}

// Outside the display rows the whole row is filled. On a display row only the two sides are: with
// leftEnd 32 and rightStart 352, columns 0-31 and 352-383 change and those between keep what they
// held.
void IO::fillLine(int row, uint8_t colour, int leftEnd, int rightStart) {
    if (row < 0 || row >= frameHeight) return;
    const uint8_t index = uint8_t(colour & 0x0F);
    uint8_t* out = backFrame.data() + size_t(row) * size_t(frameWidth);
    backPixelsStale_ = true;
    bool displayRow = row >= borderSize && row < borderSize + displayHeight;
    if (!displayRow) {
        std::fill(out, out + frameWidth, index);
        return;
    }
    int left = std::clamp(leftEnd, 0, frameWidth);
    int right = std::clamp(rightStart, 0, frameWidth);
    std::fill(out, out + left, index);
    std::fill(out + right, out + frameWidth, index);
}

// Exchanges buffers without copying. Pixels and stale flags must swap along with the indices, or a
// cache would describe the wrong frame. The new back frame still holds older contents, so rows not
// redrawn show those.
void IO::publishFrame() {
    std::lock_guard<std::mutex> lock(frameMutex);
    backFrame.swap(frontFrame);
    std::swap(backPixels_, frontPixels_);
    std::swap(backPixelsStale_, frontPixelsStale_);
    frameWaiting_.store(true);
}

void IO::convertFrame(const std::vector<uint8_t>& indices, std::vector<uint32_t>& pixels) const {
    static_assert(std::endian::native == std::endian::little, "pixel pairs are stored little-endian");
    // The palette is a public field, so it is compared with the copy the table was built from; a
    // changed colour rebuilds the table at the next conversion.
    if (!pixelPairsValid_ || pixelPairsPalette_ != palette) buildPixelPairs();
    pixels.resize(indices.size());
    const uint8_t* in = indices.data();
    uint32_t* out = pixels.data();
    const size_t n = indices.size();
    // Four indices per load, two pixels per table entry.
    size_t x = 0;
    for (; x + 4 <= n; x += 4) {
        uint32_t four;
        std::memcpy(&four, in + x, sizeof four);
        // Bytes 01 02 load as 0x0201: the first part gives 1, the second 0x0201 >> 3 masked to
        // 0x40, together entry 65. The shifts by 16 and 19 do the same for bytes three and four.
        const uint64_t low = pixelPairs_[(four & 0x1F) | ((four >> 3) & 0x3E0)];
        const uint64_t high = pixelPairs_[((four >> 16) & 0x1F) | ((four >> 19) & 0x3E0)];
        std::memcpy(out + x, &low, sizeof low);
        std::memcpy(out + x + 2, &high, sizeof high);
    }
    // Up to three left-over pixels use entries whose second index is 0 and keep only the low word,
    // the first pixel.
    for (; x < n; ++x) out[x] = uint32_t(pixelPairs_[in[x] & 0x1F]);
}

const std::vector<uint32_t>& IO::backPixels() const {
    std::lock_guard<std::mutex> lock(frameMutex);
    if (backPixelsStale_) convertFrame(backFrame, backPixels_);
    backPixelsStale_ = false;
    return backPixels_;
}

const std::vector<uint32_t>& IO::frontPixels() const {
    std::lock_guard<std::mutex> lock(frameMutex);
    return frontPixelsLocked();
}

// The caller must already hold frameMutex, which is not recursive; presentFrame comes here because
// frontPixels would lock it again.
const std::vector<uint32_t>& IO::frontPixelsLocked() const {
    if (frontPixelsStale_) convertFrame(frontFrame, frontPixels_);
    frontPixelsStale_ = false;
    return frontPixels_;
}

// An unset callback counts as closed, since calling an empty std::function throws.
bool IO::consoleIsOpen() const { return consoleOpen ? consoleOpen() : false; }

void IO::presentFrame() {
    // Cleared before the lock is taken: a frame published in between sets the flag again and is at
    // worst shown twice. Cleared afterwards, it could hide a new frame.
    frameWaiting_.store(false);
    std::lock_guard<std::mutex> lock(frameMutex);
    if (!renderer || !texture) return;
    const uint32_t* pixels = frontPixelsLocked().data();

    if (imguiReady_) {
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui_ImplSDL2_NewFrame();
    }
    if (consoleIsOpen())
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
    if (imguiReady_) {
        ImGui::NewFrame();
        // Runs with frameMutex held, so the overlay must not call backPixels, frontPixels,
        // publishFrame or setFrameSize from here.
        if (overlayDraw) overlayDraw();
        ImGui::Render();
    }

    int outputWidth = 0, outputHeight = 0;
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    // Has to follow overlayDraw, because the bars claim their space while they are being drawn.
    SDL_Rect destination = letterboxRect(pictureArea(outputWidth, outputHeight));

    SDL_UpdateTexture(texture, nullptr, pixels, frameWidth * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &destination);
    if (imguiReady_) ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SDL_RenderPresent(renderer);
}

SDL_Rect IO::letterboxRect(int outputWidth, int outputHeight) const {
    return letterboxRect(SDL_Rect{0, 0, outputWidth, outputHeight});
}

SDL_Rect IO::letterboxRect(const SDL_Rect& area) const {
    // The smaller ratio wins, so neither side overflows. An area of 1920 x 1056 allows 5 across
    // and 4 down: the picture is 1536 x 1056 with 192 free on each side. The minimum of 1 avoids
    // an empty rectangle.
    float scale = std::min(float(area.h) / float(frameHeight), float(area.w) / float(frameWidth));
    int width = std::max(1, int(float(frameWidth) * scale));
    int height = std::max(1, int(float(frameHeight) * scale));
    return SDL_Rect{area.x + (area.w - width) / 2, area.y + (area.h - height) / 2, width, height};
}

SDL_Rect IO::freeArea(int outputWidth, int outputHeight, float displayHeight, float top, float bottom) {
    if (displayHeight <= 0.0f) return SDL_Rect{0, 0, outputWidth, outputHeight};
    // Converts points to output pixels. For 1132 pixels over 566 points the scale is 2, so bars
    // ending at 19 and starting at 547 leave y 38 and height 1056. Clamping end to y keeps the
    // height from going negative.
    const float scale = float(outputHeight) / displayHeight;
    const int y = std::clamp(int(std::lround(top * scale)), 0, outputHeight);
    const int end = std::clamp(int(std::lround(bottom * scale)), y, outputHeight);
    return SDL_Rect{0, y, outputWidth, end - y};
}

// The overlay's bars (the menu bar above, the status strip below) take their part of the window in
// the frame being drawn; the picture gets the rest.
SDL_Rect IO::pictureArea(int outputWidth, int outputHeight) const {
    if (!imguiReady_) return SDL_Rect{0, 0, outputWidth, outputHeight};
    auto* viewport = static_cast<ImGuiViewportP*>(ImGui::GetMainViewport());
    const ImRect work = viewport->GetBuildWorkRect();
    return freeArea(outputWidth, outputHeight, viewport->Size.y, work.Min.y, work.Max.y);
}

// A size that is not positive, or a negative border, is refused before any field changes.
// Otherwise the frames and the texture are remade, as both depend on the size: 320 x 200 with a
// border of 32 gives 384 x 264.
void IO::setFrameSize(int newDisplayWidth, int newDisplayHeight, int newBorderSize) {
    std::lock_guard<std::mutex> lock(frameMutex);
    int newFrameWidth = newDisplayWidth + 2 * newBorderSize;
    int newFrameHeight = newDisplayHeight + 2 * newBorderSize;
    if (newDisplayWidth <= 0 || newDisplayHeight <= 0 || newBorderSize < 0) return;
    bool sameSize = newFrameWidth == frameWidth && newFrameHeight == frameHeight;
    displayWidth = newDisplayWidth;
    displayHeight = newDisplayHeight;
    borderSize = newBorderSize;
    frameWidth = newFrameWidth;
    frameHeight = newFrameHeight;
    if (!sameSize) frameWaiting_.store(false);
    allocateFrames();
    if (renderer) {
        if (texture) SDL_DestroyTexture(texture);
        texture = nullptr;
        createTexture("Couldn't recreate texture: ");
    }
    if (window) SDL_SetWindowMinimumSize(window, frameWidth, frameHeight);
}

void IO::handleEvent(const SDL_Event& event, std::atomic<uint8_t>& runningFlag) {
    bool textEvent = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTEDITING ||
                     event.type == SDL_TEXTINPUT;
    // While the console is open, key and text events stop here and reach neither ImGui nor the
    // hook; mouse and quit events go on.
    if (consoleIsOpen() && textEvent) return;
    if (imguiReady_) ImGui_ImplSDL2_ProcessEvent(&event);
    if (eventHook) {
        bool keyboard = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
        bool mouse = event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                     event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL;
        bool withheld = false;
        if (imguiReady_) {
            const ImGuiIO& guiIo = ImGui::GetIO();
            withheld = (keyboard && guiIo.WantCaptureKeyboard) || (mouse && guiIo.WantCaptureMouse);
        }
        // ImGui has seen the event by now; the hook misses only key and mouse events that ImGui
        // claims for itself.
        if (!withheld) eventHook(event);
    }
    if (event.type == SDL_QUIT) runningFlag.exchange(0);
}
