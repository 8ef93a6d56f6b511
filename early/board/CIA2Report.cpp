#include "board/CIA2.h"

std::string CIA2::describe(const std::string& /*section*/) const { return {}; }

std::string CIA2::describeIEC() const { return {}; }
