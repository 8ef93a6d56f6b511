#pragma once

// What nearly every test source includes, directly or through the machine it builds: precompiled
// once per test binary (tests/CMakeLists.txt) instead of parsed again for each of its sources.
// Sources still include what they use themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program/Computer.h"
