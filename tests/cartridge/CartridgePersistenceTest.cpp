/*
 * Checks when a cartridge's own data reaches its file and that a failed write can't destroy the
 * earlier contents. A test mapper replaces the generic one after a normal load and records the
 * paths it is asked to write. The cartridge has it write to a ".tmp" file beside the real one,
 * which takes the real name after success and is removed after failure. Unloading, loading another
 * image, loading a state and destruction all have to save the old data first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cartridge/GenericMapper.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "tests/cartridge/CartridgePortSupport.h"

namespace {

// A generic cartridge that keeps a file: it writes `contents`, or fails halfway when told to.
class KeepingMapper : public GenericMapper {
public:
    bool hasPersistentData() const override { return true; }
    bool savePersistentData(const std::string& path) override {
        // Recorded before the file is opened, so failed attempts are counted too.
        savedTo.push_back(path);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        if (failWrite) {
            // Leaves a file of two characters, "KE", behind. Had the mapper been given the real
            // path, the old contents would be gone by now.
            out << contents.substr(0, 2);
            return false;
        }
        out << contents;
        // Closing flushes the buffer, so a write error that appears at that point still reaches
        // the fail() check.
        out.close();
        return !out.fail();
    }
    bool loadPersistentData(const std::string& path) override {
        loaded = readWholeFile(path);
        return true;
    }
    std::string contents = "KEPT-CONTENTS";
    bool failWrite = false;
    std::vector<std::string> savedTo;
    std::string loaded;
};

struct KeepingPort : CartridgePort {
    KeepingMapper& plugKeeping() {
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(load(CrtWriter().chip(0, 0x8000, std::vector<uint8_t>(8192, 1)), "keeper.crt"));
        auto owned = std::make_unique<KeepingMapper>();
        // Taken before the pointer is moved away. The reference is good until the cartridge drops
        // this mapper.
        KeepingMapper& mapper = *owned;
        cartridge.installMapper(std::move(owned));
        // Set by hand, as loading a generic image leaves the path empty.
        cartridge.persistencePath = persistFile();
        return mapper;
    }
    std::string persistFile() const { return dir.file("keeper.cartpersist"); }
};

TEST(CartridgePersistence, WrittenAtUnloadReloadAndDestruction) {
    {
        KeepingPort port;
        port.plugKeeping();
        port.cartridge.unload();
        EXPECT_EQ(port.cartridge.mapper, nullptr);
        EXPECT_EQ(readWholeFile(port.persistFile()), "KEPT-CONTENTS");
        EXPECT_TRUE(port.cartridge.persistencePath.empty());
        EXPECT_FALSE(std::filesystem::exists(port.persistFile() + ".tmp"));
    }
    {
        KeepingPort port;
        port.plugKeeping().contents = "BEFORE-RELOAD";
        ASSERT_TRUE(port.load(CrtWriter().chip(0, 0x8000, std::vector<uint8_t>(8192, 2)), "other.crt"));
        EXPECT_EQ(readWholeFile(port.persistFile()), "BEFORE-RELOAD");
        EXPECT_TRUE(port.cartridge.persistencePath.empty()) << "a generic image keeps no file";
    }
    {
        // Declared before the cartridge, so the folder still exists when the cartridge writes its
        // file, even if the test ends early.
        ScratchDir dir;
        auto cartridge = std::make_unique<Cartridge>();
        auto mapper = std::make_unique<KeepingMapper>();
        mapper->contents = "AT-EXIT";
        cartridge->mapper = std::move(mapper);
        cartridge->persistencePath = dir.file("exit.cartpersist");
        cartridge.reset();
        EXPECT_EQ(readWholeFile(dir.file("exit.cartpersist")), "AT-EXIT");
    }
}

TEST(CartridgePersistence, FailedWriteKeepsThePreviousFile) {
    KeepingPort port;
    KeepingMapper& mapper = port.plugKeeping();
    writeWholeFile(port.persistFile(), "OLD-FILE");
    mapper.failWrite = true;
    testing::internal::CaptureStderr();
    port.cartridge.savePersistentData();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readWholeFile(port.persistFile()), "OLD-FILE");
    EXPECT_FALSE(std::filesystem::exists(port.persistFile() + ".tmp"));
    ASSERT_EQ(mapper.savedTo.size(), 1u);
    EXPECT_EQ(mapper.savedTo[0], port.persistFile() + ".tmp");
    EXPECT_NE(err.find(port.persistFile()), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // The path is still set, so the port saves once more when it is destroyed; that save should
    // succeed quietly.
    mapper.failWrite = false;
}

TEST(CartridgePersistence, StateLoadSavesTheReplacedFileAndDropsItsPath) {
    KeepingPort port;
    port.plugKeeping().contents = "REPLACED";
    CartridgePort source;
    ASSERT_TRUE(source.load(CrtWriter().lines(0, 0).chip(0, 0x8000, std::vector<uint8_t>(16384, 3))));
    StateWriter w;
    w.beginFile();
    source.cartridge.saveState(w);
    StateReader r;
    r.loadBuffer(w.buffer());
    ChunkHeader header;
    ASSERT_TRUE(r.readHeader() && r.nextChunk(header));
    ASSERT_TRUE(port.cartridge.loadState(header, r));
    // The data belongs to the mapper being replaced, so it has to be written before that mapper
    // and its path go.
    EXPECT_EQ(readWholeFile(port.persistFile()), "REPLACED");
    EXPECT_TRUE(port.cartridge.persistencePath.empty()) << "another image's file must not be overwritten later";
}

TEST(CartridgePersistence, GenericImagesNeverTouchAFile) {
    CartridgePort port;
    ASSERT_TRUE(port.load(CrtWriter().chip(0, 0x8000, std::vector<uint8_t>(8192, 1)), "plain.crt"));
    EXPECT_TRUE(port.cartridge.persistencePath.empty());
    port.cartridge.unload();
    EXPECT_FALSE(std::filesystem::exists(port.dir.file("plain.cartpersist")));
}

}  // namespace
