/*
 * Writes readRow's log line; readRow tests the logger first, so it is used unchecked here.
 */
#include "board/KeyMatrix.h"

#include <string>

#include "diagnostics/Logger.h"

void KeyMatrix::logRowRead(uint8_t index, int value) const {
    logger->log(LogLevel::INFO, "Keyboard readRow: rowIndex = " + std::to_string(index) +
                                    ", keyMatrix[rowIndex] = " + std::to_string(value));
}
