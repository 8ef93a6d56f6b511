/*
 * Loads small cartridge images into a port whose trace is switched on and checks what the
 * cartridge writes to the trace buffer. The fixture hands its own trace manager to the cartridge;
 * a test then drives the cartridge and searches the buffered text, or compares line counts taken
 * before and after a call. The counts are needed to prove silence, because a text search would
 * also find lines left by earlier steps.
 */
#include <gtest/gtest.h>

#include "cartridge/CartridgeTrace.h"
#include "diagnostics/TraceManager.h"
#include "tests/cartridge/CartridgePortSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

struct TracedPort : CartridgePort {
    TracedPort() {
        trace.setEnabled(true);
        trace.setAllCategories(true);
        trace.setCartDetails(true);
        // Set before any load, so the lines traced while an image is attached are buffered too.
        cartridge.traceManager = &trace;
    }
    TraceManager trace;
};

TEST(CartridgeTrace, LineChangesAreTracedOnlyWhenTheyChange) {
    TracedPort port;
    ASSERT_TRUE(port.load(CrtWriter().chip(0, 0x8000, Bytes(8192, 1))));
    ASSERT_TRUE(anyLineHas(port.trace.bufferedLines(), "[CART:LINE] EXROM=0 mapper=Generic 8K/16K"));
    const size_t count = port.trace.bufferedLineCount();
    port.cartridge.setExromLine(false);  // already low
    EXPECT_EQ(port.trace.bufferedLineCount(), count);
    port.cartridge.setGameLine(false);
    EXPECT_TRUE(anyLineHas(port.trace.bufferedLines(), "[CART:LINE] GAME=0 mapper=Generic 8K/16K"));
}

TEST(CartridgeTrace, MapChangesFollowTheWiring) {
    TracedPort ultimax;
    ASSERT_TRUE(ultimax.load(
        CrtWriter().hardwareType(14).lines(1, 0).chip(0, 0xE000, Bytes(8192, 1)).chip(1, 0xE000, Bytes(8192, 2))));
    // Counted after the load, so the attachment's own lines stay out of the two expected below.
    const size_t before = ultimax.trace.bufferedLineCount();
    ASSERT_TRUE(ultimax.cartridge.switchBank(1));
    EXPECT_EQ(ultimax.trace.bufferedLineCount(), before + 2);  // $8000-$9FFF and $E000-$FFFF

    TracedPort none;
    ASSERT_TRUE(none.load(CrtWriter().lines(1, 1).hardwareType(14).chip(0, 0xE000, Bytes(8192, 1))));
    CartridgeTrace(none.cartridge).mapChange("Bank Switch");
    EXPECT_TRUE(anyLineHas(none.trace.bufferedLines(), "CART map change (Bank Switch): Magic Formel"));

    // RAM accesses are recorded with offset and value; one past the end is not.
    none.cartridge.hasRam = true;
    // Sixteen bytes make $000F the last offset and $0010 the first past the end, which reads as
    // -1.
    none.cartridge.cartRam.assign(16, 0);
    none.cartridge.writeRam(0x000F, 0xAB);
    EXPECT_TRUE(anyLineHas(none.trace.bufferedLines(), "[CART:MEM] RAM write offset=$000F value=$AB"));
    const size_t count = none.trace.bufferedLineCount();
    EXPECT_EQ(none.cartridge.readRam(0x0010), -1);
    EXPECT_EQ(none.trace.bufferedLineCount(), count);
}

}  // namespace
