/*
 * Runs serial devices against each other or with hand-set lines and checks the timing, framing and
 * wiring of their characters. A queued byte is shifted out over TXD as tick advances, reaches the
 * peer's RXD, and lands in the peer's receive queue once its stop bit is sampled. Bit lengths come
 * from the clock divided by the baud rate, so cycle counts here are usually derived from
 * cyclesPerBit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "board/RS232Device.h"

namespace {

// Two devices joined both ways. Each holds a pointer to the other member, so a copy of the pair
// would stay wired to the original.
struct LinkedPair {
    LinkedPair() {
        a.peer = &b;
        b.peer = &a;
    }
    // Device a runs first, so b can see a level in the same step in which a drives it.
    void tick(uint32_t cycles) {
        a.tick(cycles);
        b.tick(cycles);
    }
    RS232Device a;
    RS232Device b;
};

TEST(RS232Device, QueuedByteArrivesNineAndAHalfBitTimesAfterItsStartEdge) {
    for (uint8_t value : {uint8_t{0x5A}, uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x81}}) {
        SCOPED_TRACE(static_cast<int>(value));
        LinkedPair link;
        link.a.queueTransmitByte(value);
        long startEdge = -1;
        long arrival = -1;
        // At the default 300 baud a bit lasts 1022727 / 300 = 3409.09 cycles, so arrival is due
        // about 32386 cycles after the edge. The limit of 40000 leaves room and ends the loop if
        // nothing arrives.
        for (long cycle = 1; cycle < 40000 && arrival < 0; ++cycle) {
            link.tick(1);
            if (startEdge < 0 && link.b.rxState != RS232RxState::Idle) startEdge = cycle;
            if (link.b.hasReceivedByte()) arrival = cycle;
        }
        ASSERT_GE(startEdge, 0);
        ASSERT_GE(arrival, 0);
        // One start bit, eight data bits and half a stop bit, which is sampled in its middle. The
        // tolerance of one cycle covers the fractional bit length.
        const double expected = 9.5 * link.b.cyclesPerBit;
        EXPECT_LE(std::fabs(static_cast<double>(arrival - startEdge) - expected), 1.0);
        uint8_t received = 0;
        EXPECT_TRUE(link.b.readReceivedByte(received));
        EXPECT_EQ(received, value);
        EXPECT_FALSE(link.b.readReceivedByte(received));
        EXPECT_TRUE(link.a.txd) << "the stop bit leaves the line at mark";
    }
}

TEST(RS232Device, BothDirectionsAndLongTicksDeliverEveryByte) {
    LinkedPair link;
    RS232Settings fast;
    fast.baud = 9600;
    link.a.configure(fast);
    link.b.configure(fast);
    const uint8_t fromA[] = {0x41, 0x42, 0xC3};
    const uint8_t fromB[] = {0x10, 0xEF};
    for (uint8_t v : fromA) link.a.queueTransmitByte(v);
    for (uint8_t v : fromB) link.b.queueTransmitByte(v);
    for (int i = 0; i < 2000 && !(link.a.isTransmitIdle() && link.b.isTransmitIdle()); ++i) link.tick(17);
    // A receiver may still be finishing when the transmitters go idle. At 9600 baud a bit is about
    // 106.5 cycles, so this adds nearly two bit times.
    link.tick(200);
    ASSERT_EQ(link.b.rxQueue.size(), 3u);
    ASSERT_EQ(link.a.rxQueue.size(), 2u);
    for (uint8_t v : fromA) {
        uint8_t got = 0;
        link.b.readReceivedByte(got);
        EXPECT_EQ(got, v);
    }
    for (uint8_t v : fromB) {
        uint8_t got = 0;
        link.a.readReceivedByte(got);
        EXPECT_EQ(got, v);
    }
}

TEST(RS232Device, ConfigureCorrectsInvalidSettings) {
    struct Case {
        RS232Settings in;
        uint32_t baud;
        uint8_t dataBits;
        uint8_t stopBits;
    };
    // Zero baud becomes 300, which also keeps it out of the bit-length division. Data bit counts
    // of 0 and 9 become 8, while 1 is accepted, and zero stop bits become 1.
    const Case cases[] = {
        {{0, 0, 0}, 300, 8, 1},
        {{9600, 9, 2}, 9600, 8, 2},
        {{1200, 5, 1}, 1200, 5, 1},
        {{2400, 1, 0}, 2400, 1, 1},
    };
    for (const Case& c : cases) {
        RS232Device device;
        device.configure(c.in);
        EXPECT_EQ(device.baud, c.baud);
        EXPECT_EQ(device.dataBits, c.dataBits);
        EXPECT_EQ(device.stopBits, c.stopBits);
        EXPECT_DOUBLE_EQ(device.cyclesPerBit, 1022727.0 / c.baud);
    }
    RS232Device pal;
    pal.setClock(985248.0);
    // setClock must recompute the bit length at the default baud: 985248 / 300 = 3284.16.
    EXPECT_NEAR(pal.cyclesPerBit, 3284.16, 0.005);
}

TEST(RS232Device, SevenDataBitsTwoStopBits) {
    LinkedPair link;
    RS232Settings settings{1200, 7, 2};
    link.a.configure(settings);
    link.b.configure(settings);
    link.a.queueTransmitByte(0xFF);  // only the low seven bits travel
    for (int i = 0; i < 12000 && !link.b.hasReceivedByte(); ++i) link.tick(1);
    uint8_t got = 0;
    ASSERT_TRUE(link.b.readReceivedByte(got));
    EXPECT_EQ(got, 0x7F);
}

TEST(RS232Device, IdleTransmitterLeavesTxdAsSet) {
    RS232Device peer;
    RS232Device device;
    device.peer = &peer;
    device.setTXD(false);
    // With nothing queued, tick must not pull TXD back to mark, or a level set through setTXD
    // would be lost.
    device.tick(100);
    EXPECT_FALSE(device.txd);
    EXPECT_FALSE(peer.rxd);
    device.setTXD(true);
    device.tick(100);
    EXPECT_TRUE(device.txd);
}

// RTS feeds the peer's CTS, and DTR feeds both its DSR and DCD. RI is not wired, and a's own CTS
// follows b's RTS, which is still high.
TEST(RS232Device, NullModemWiring) {
    LinkedPair link;
    link.a.setRTS(false);
    link.a.setDTR(false);
    EXPECT_FALSE(link.b.cts);
    EXPECT_FALSE(link.b.dsr);
    EXPECT_FALSE(link.b.dcd);
    EXPECT_TRUE(link.b.ri);
    EXPECT_TRUE(link.a.cts);
}

TEST(RS232Device, ReceiverEdgesAndFramingErrors) {
    RS232Device device;
    device.rxd = false;
    device.tick(0);
    EXPECT_TRUE(device.previousRxd) << "tick(0) changes nothing";
    EXPECT_EQ(device.rxState, RS232RxState::Idle);
    device.tick(1);
    EXPECT_EQ(device.rxState, RS232RxState::DataBits) << "a new device takes a low RXD as a start edge";
    // About 30681 cycles: past the last data sample at 8.5 bit times (28977) but short of the stop
    // sample at 9.5 (32386), which the next tick reaches.
    device.tick(static_cast<uint32_t>(9 * device.cyclesPerBit));  // one catch-up pass samples all data bits
    EXPECT_EQ(device.rxState, RS232RxState::StopBit);
    EXPECT_EQ(device.rxBitIndex, 8u);
    device.tick(static_cast<uint32_t>(device.cyclesPerBit));
    EXPECT_EQ(device.rxState, RS232RxState::Idle);
    EXPECT_FALSE(device.hasReceivedByte()) << "a low stop bit drops the character";
}

TEST(RS232Device, ReportTexts) {
    RS232Device device;
    EXPECT_EQ(device.describe(),
              "RS232 Device:\n"
              "  Outputs: TXD=H DTR=H RTS=H\n"
              "  Inputs:  RXD=H DSR=H CTS=H DCD=H RI=H\n"
              "  Peer: none\n"
              "  TX Engine: state=Idle bit=0 shift=$0 queued=0\n"
              "  RX Engine: state=Idle bit=0 shift=$0 queued=0 baud=300\n");
    RS232Device peer;
    device.peer = &peer;
    device.queueTransmitByte(0xAB);
    device.queueTransmitByte(0x01);
    device.tick(1);
    // One bit time plus a cycle ends the start bit and puts out bit 0 of $AB, a 1, so TXD is high.
    // The lowest bit goes first, leaving $AB >> 1 = $55 in the shifter, with the second byte still
    // queued.
    device.tick(static_cast<uint32_t>(device.cyclesPerBit) + 1);
    EXPECT_EQ(device.describe(),
              "RS232 Device:\n"
              "  Outputs: TXD=H DTR=H RTS=H\n"
              "  Inputs:  RXD=H DSR=H CTS=H DCD=H RI=H\n"
              "  Peer: attached\n"
              "  TX Engine: state=DataBits bit=1 shift=$55 queued=1\n"
              "  RX Engine: state=Idle bit=0 shift=$0 queued=0 baud=300\n");
}

}  // namespace
