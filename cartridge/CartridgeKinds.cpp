/*
 * Answers what a cartridge kind is from two constant tables. The first turns a CRT hardware type
 * into a kind number, and that number is the row of the second, which holds name and RAM size. The
 * two must therefore keep the same numbering. Numbers outside the tables get a fallback instead of
 * an index: kind 36, the name "Unknown" or a RAM size of 0.
 */
#include "cartridge/CartridgeKinds.h"

#include <array>

namespace {

struct KindInfo {
    std::string_view name;
    uint32_t ramSize;  // 0: the kind keeps whatever RAM packet the image carried
};

// A row's position is its kind number, so a row put in the middle would shift the name and RAM
// size of each later kind. Hardware type 32, for example, maps to 27, which is the EasyFlash row.
constexpr KindInfo kKinds[] = {
    {"Generic 8K/16K", 0},
    {"Action Replay", 8192},
    {"KCS Power Cartridge", 128},
    {"Final Cartridge III", 0},
    {"Simon's BASIC", 0},
    {"Ocean", 0},
    {"Expert", 8192},
    {"Fun Play", 0},
    {"Super Games", 0},
    {"Atomic Power", 8192},
    {"Epyx Fastload", 0},
    {"Westermann Learning", 0},
    {"Rex Utility", 0},
    {"Final Cartridge", 0},
    {"Magic Formel", 0},
    {"C64 Game System, System 3", 0},
    {"Warp Speed", 0},
    {"DINAMIC", 0},
    {"Zaxxon, Super Zaxxon", 0},
    {"Magic Desk", 0},
    {"Super SnapShot V5", 32768},
    {"Comal 80", 0},
    {"Structured BASIC", 0},
    {"ROSS", 0},
    {"Mikro Assembler", 0},
    {"Final Cartridge Plus", 0},
    {"Action Replay 4", 8192},
    {"EasyFlash", 0},
    {"Action Replay 3", 0},
    {"Retro Replay (Subtype 1: Nordic Replay)", 32768},
    {"IDE64", 0},  // its RAM differs between the builds: KindLoadRules::fixedRamSize
    {"Super Snapshot V4", 8192},
    {"Freeze Frame", 0},
    {"Action Replay 2", 0},
    {"Gmod2", 0},
    {"Freeze Frame MK2", 0},
    {"Unknown cartridge format", 0},
    {"Pagefox", 32768},
};
constexpr size_t kKindCount = std::size(kKinds);

// Hardware type (0-77) -> kind; 36 where no mapper exists.
constexpr std::array<uint8_t, CartridgeKinds::kHardwareTypes> kHardwareTable = [] {
    std::array<uint8_t, CartridgeKinds::kHardwareTypes> table{};
    // Filled with 36 first, so that types not set below, such as 24 to 27, come out as unknown and
    // not as kind 0, the generic cartridge.
    for (auto& entry : table) entry = 36;
    for (uint8_t type = 0; type <= 23; ++type) table[type] = type;
    table[28] = 24;
    table[29] = 25;
    table[30] = 26;
    table[32] = 27;
    table[35] = 28;
    table[36] = 29;
    table[39] = 30;
    table[40] = 31;
    table[45] = 32;
    table[50] = 33;
    table[60] = 34;
    table[77] = 35;
    table[53] = 37;
    return table;
}();

// Null for a number past the last row; both callers turn that into their fallback.
const KindInfo* infoOf(MapperKind kind) {
    const auto index = static_cast<size_t>(kind);
    return index < kKindCount ? &kKinds[index] : nullptr;
}

}  // namespace

MapperKind CartridgeKinds::ofHardwareType(uint16_t hardwareType) {
    return static_cast<MapperKind>(hardwareType < kHardwareTypes ? kHardwareTable[hardwareType] : 36);
}

std::string_view CartridgeKinds::nameOf(MapperKind kind) {
    const KindInfo* info = infoOf(kind);
    return info ? info->name : "Unknown";
}

uint32_t CartridgeKinds::ramSizeOf(MapperKind kind) {
    const KindInfo* info = infoOf(kind);
    return info ? info->ramSize : 0;
}
