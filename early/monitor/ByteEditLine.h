#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MLMonitor;
class Memory;

// The e and ed lines: "<addr> <value>", the value read as an address word and cut to its low byte,
// stored with store; silent on success, the usage line with the help text otherwise.
void editByteLine(MLMonitor& monitor, const std::vector<std::string>& args, const std::string& help,
                  void (*store)(Memory&, uint16_t, uint8_t));
