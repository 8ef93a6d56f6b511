#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "conformance/ProgramStart.h"

// A test program of tests/conformance/asm, assembled by the build, as the runner would load it.
inline ProgramImage assembledProgram(const std::string& name) {
    std::ifstream file(std::string(BRINVALE_ASM_DIR) + "/" + name + ".prg", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::string error;
    const std::optional<ProgramImage> image = ProgramImage::fromPrg(bytes, error);
    EXPECT_TRUE(image) << name << ": " << error;
    return image.value_or(ProgramImage{});
}
