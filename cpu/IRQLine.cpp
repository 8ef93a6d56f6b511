/*
 * Gives the interrupt line's virtual destructor its single out-of-line definition.
 */
#include "cpu/IRQLine.h"

IRQLine::~IRQLine() = default;
