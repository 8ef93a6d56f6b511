// The file browser reads, sorts and lays out its directory on every frame while it is open; one
// frame of it over a directory of 10,000 entries must stay well inside a PAL frame (19.95 ms).
#include <benchmark/benchmark.h>

#include <imgui.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/EmulatorUI.h"

namespace fs = std::filesystem;

namespace {

// 10,000 entries: 9,000 disk images of mixed case, 900 other files and 100 directories.
class BigDirectory {
public:
    BigDirectory() {
        path = fs::temp_directory_path() / ("brinvale-browser-bench-" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
        for (int i = 0; i < 9000; ++i) std::ofstream(path / ("game" + std::to_string(i) + (i % 3 ? ".d64" : ".D64")));
        for (int i = 0; i < 900; ++i) std::ofstream(path / ("notes" + std::to_string(i) + ".txt"));
        for (int i = 0; i < 100; ++i) fs::create_directory(path / ("dir" + std::to_string(i)));
    }
    ~BigDirectory() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

void drawBrowser(benchmark::State& state, bool saveMode) {
    BigDirectory directory;
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(768.0f, 528.0f);
    io.DeltaTime = 1.0f / 50.0f;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    EmulatorUI ui;
    ui.files.fileBrowser.currentDirectory = directory.path;
    if (saveMode) {
        ui.files.openCreateDiskDialog(8, 1);
    } else {
        ui.files.openDiskDialog(8, 1);
    }
    for (auto _ : state) {
        ImGui::NewFrame();
        ui.files.drawFileDialog();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    state.counters["entries"] = 10000;
    ImGui::DestroyContext(context);
}

// The listing alone: reading the directory and sorting it.
void BM_FileBrowserListing(benchmark::State& state) {
    BigDirectory directory;
    EmulatorUI ui;
    ui.files.fileBrowser.currentDirectory = directory.path;
    for (auto _ : state) benchmark::DoNotOptimize(ui.files.readDirectory());
}

void BM_FileBrowserFrameOpen(benchmark::State& state) { drawBrowser(state, false); }
void BM_FileBrowserFrameSave(benchmark::State& state) { drawBrowser(state, true); }

BENCHMARK(BM_FileBrowserListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileBrowserFrameOpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileBrowserFrameSave)->Unit(benchmark::kMillisecond);

}  // namespace
