// Reset, and saving the "VIC0"/"VICX" chunks from the units' state.
#include "video/Vic.h"

#include "diagnostics/StateWriter.h"
#include "video/VicBankSource.h"
#include "video/VicStateChunks.h"

void Vic::reset() {
    registers = VicRegisterFile{};
    rasterLine = 0;
    rasterCycle = 0;
    loadedLine_ = -1;
    lightPen.reset();
    interrupts.reset();
    aecHigh = 1;
    border.reset();
    matrix.reset();
    frameReady = 0;
    baOut = aecOut = true;
    busValue = 0xFF;
    sprites.reset();
    VicForesight(*this).clear();
    output.reset();
    collisions.reset();

    const size_t lines = timing->lines;
    registerLog.resetLines(lines);
    bus.resetLines(lines, vicBankOf(bankSource));
    border.rebuildTables(timing->lines, registerLog, registers.d011);
    bus.updatePointers(bus.lineBank(rasterLine), registerLog.d018At(rasterLine, 31, false, registerLog.latchedD018(rasterLine)));
    loggingEnabled = false;
    refreshLiveBadLine();
    VicForesight(*this).watch(true);
}

// Gathers the state into two plain structures and changes nothing in the chip.
void Vic::saveState(StateWriter& w) const {
    VicRegisterChunk registerChunk;
    registerChunk.spriteX = registers.spriteX;
    registerChunk.spriteY = registers.spriteY;
    registerChunk.d010 = registers.d010;
    registerChunk.d015 = registers.d015;
    registerChunk.d017 = registers.d017;
    registerChunk.d01b = registers.d01b;
    registerChunk.d01c = registers.d01c;
    registerChunk.d01d = registers.d01d;
    registerChunk.d011 = registers.d011;
    registerChunk.d016 = registers.d016;
    registerChunk.d018 = registers.d018;
    registerChunk.colors = registers.colors;
    registerChunk.rasterLine = rasterLine;

    VicRuntimeChunk runtime;
    runtime.videoMode = uint8_t(videoMode);
    runtime.rasterCycle = rasterCycle;
    runtime.aecHigh = aecHigh != 0;
    runtime.baOut = baOut;
    runtime.aecOut = aecOut;
    runtime.busValue = busValue;
    runtime.frameReady = frameReady != 0;
    // The interrupt and light pen units fill fields in both structures, so neither chunk can be
    // written until the units have saved.
    interrupts.save(registerChunk, runtime, frameCycle());
    lightPen.save(registerChunk, runtime);
    collisions.save(registerChunk);
    collisions.saveLine(runtime, frameCycle());
    registerLog.save(runtime);
    registerLog.saveLogs(runtime.logs);
    bus.save(runtime);
    bus.saveLine(runtime);
    matrix.save(runtime);
    sprites.save(runtime, frameCycle());
    border.save(runtime);
    graphics.save(runtime);
    writeVicRegisterChunk(w, registerChunk);
    writeVicRuntimeChunk(w, runtime);
}
