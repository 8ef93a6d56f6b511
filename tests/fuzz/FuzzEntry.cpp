// libFuzzer's entry points for one target, chosen at build time (tests/fuzz/CMakeLists.txt):
// BRINVALE_FUZZ_RUN runs an input, BRINVALE_FUZZ_SEED writes the seed inputs into the folder named
// by BRINVALE_FUZZ_SEEDS before libFuzzer reads its corpus folders, and BRINVALE_FUZZ_MUTATE, where a
// target has one, mutates an input in place of libFuzzer (which it calls for its own mutations).
#include <cstdlib>

#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No sound device: its thread, waking on another core, made every large block the sanitizer's
    // allocator returned to the system cost a flush of that core's address cache, and a machine
    // without a device makes no samples. Together they were most of a whole-machine input's time.
    setenv("SDL_AUDIODRIVER", "none", 1);
    if (const char* folder = std::getenv("BRINVALE_FUZZ_SEEDS")) {
        std::filesystem::create_directories(folder);
        fuzz::BRINVALE_FUZZ_SEED(folder);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::BRINVALE_FUZZ_RUN(fuzz::Input(data, size));
    return 0;
}

#ifdef BRINVALE_FUZZ_MUTATE
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
    return fuzz::BRINVALE_FUZZ_MUTATE(data, size, maxSize, seed, LLVMFuzzerMutate);
}
#endif
