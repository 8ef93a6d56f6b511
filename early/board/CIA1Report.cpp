#include "board/CIA1.h"

std::string CIA1::describe(const std::string& /*section*/) const { return {}; }
