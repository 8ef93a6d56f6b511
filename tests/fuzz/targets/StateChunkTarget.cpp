// Every top-level save-state chunk read by the component that owns it, alone: no machine, no file
// framing beyond the chunks themselves. The input is a run of chunks as a file holds them after its
// header (tag, little-endian length, payload). A chunk a component took must come back from that
// component's own save and be taken again: what a reader accepts, its writer must be able to write.
// A new chunk reader is one row of kRows. Built for both programs' cores.
#include <cstring>
#include <filesystem>
#include <memory>

#include "board/CIA1.h"
#include "board/CIA2.h"
#include "board/Cassette.h"
#include "board/Memory.h"
#include "board/PLA.h"
#include "board/TAP.h"
#include "cartridge/Cartridge.h"
#include "cartridge/REU.h"
#include "cpu/CPU.h"
#include "diagnostics/StateReader.h"
#include "diagnostics/StateWriter.h"
#include "frontend/InputManager.h"
#include "iec/IECBUS.h"
#include "machine/MediaManager.h"
#include "sound/SID.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/fuzz/LoneParts.h"
#include "tests/support/TestData.h"
#include "video/Vic.h"

namespace fuzz {

namespace {

// The components that read top-level chunks, each made when a chunk first asks for it and kept for
// the inputs after (building a video chip or a memory for every input would cost more than reading
// the chunk): a reader must take its chunk whatever state its component was left in.
class LoneComponents {
public:
    CPU& cpu() { return make(cpu_); }
    CIA1& cia1() { return make(cia1_); }
    CIA2& cia2() { return make(cia2_); }
    Vic& vic() { return make(vic_, VideoMode::PAL); }
    SID& sid() { return make(sid_, 44100.0); }
    PLA& pla() { return make(pla_); }
    Memory& memory() {
        if (!memory_) {
            make(memory_);
            memory_->pla = &pla();
        }
        return *memory_;
    }
    IECBUS& iecBus() { return make(iecBus_); }
    InputManager& input() { return make(input_); }
    MediaManager& media() {
        if (!media_) {
            media_ = std::make_unique<MediaManager>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, "", "", "", "",
                                                    std::function<void()>{}, std::function<void()>{});
        }
        return *media_;
    }
    Cartridge& cartridge() {
        if (!cartridge_) {
            make(cartridge_);
            cartridge_->memory = &board_;
        }
        return *cartridge_;
    }
    Cassette& cassette() { return make(cassette_); }
    REU& reu() { return make(reu_); }
    // The tape position's reader needs a tape: the project's own, read once.
    TAP& tape() {
        static const TAP loaded = [] {
            TAP tape;
            if (!tape.load(TestData::path("media/testtape-c64-pal-normal.tap"), VideoMode::PAL))
                fault("the test tape did not load");
            return tape;
        }();
        if (!tape_) tape_ = std::make_unique<TAP>(loaded);
        return *tape_;
    }

    ~LoneComponents() {
        // A cartridge state names no file of its own; nothing is written at the end.
        if (cartridge_) cartridge_->persistencePath.clear();
    }

private:
    template <typename T, typename... Args>
    static T& make(std::unique_ptr<T>& part, Args... args) {
        if (!part) part = std::make_unique<T>(args...);
        return *part;
    }

    std::unique_ptr<CPU> cpu_;
    std::unique_ptr<CIA1> cia1_;
    std::unique_ptr<CIA2> cia2_;
    std::unique_ptr<Vic> vic_;
    std::unique_ptr<SID> sid_;
    std::unique_ptr<PLA> pla_;
    std::unique_ptr<Memory> memory_;
    std::unique_ptr<IECBUS> iecBus_;
    std::unique_ptr<InputManager> input_;
    std::unique_ptr<MediaManager> media_;
    BareBoard board_;
    std::unique_ptr<Cartridge> cartridge_;
    std::unique_ptr<Cassette> cassette_;
    std::unique_ptr<REU> reu_;
    std::unique_ptr<TAP> tape_;
};

template <typename T>
concept ReadsChunks = requires(T& part, const ChunkHeader& chunk, StateReader& reader) {
    { part.loadState(chunk, reader) } -> std::convertible_to<bool>;
};

// One chunk reader: the tag and the component that owns it. A core whose component reads no chunks
// takes the chunk unread, as its state manager does.
struct Row {
    const char* tag;
    bool (*read)(LoneComponents& parts, const ChunkHeader& chunk, StateReader& reader);
    void (*write)(LoneComponents& parts, StateWriter& writer);
};

template <auto Get>
bool readInto(LoneComponents& parts, const ChunkHeader& chunk, StateReader& reader) {
    auto& part = (parts.*Get)();
    if constexpr (ReadsChunks<std::remove_reference_t<decltype(part)>>) {
        return part.loadState(chunk, reader);
    } else {
        return true;
    }
}

template <auto Get>
void writeFrom(LoneComponents& parts, StateWriter& writer) {
    auto& part = (parts.*Get)();
    if constexpr (ReadsChunks<std::remove_reference_t<decltype(part)>>) part.saveState(writer);
}

template <auto Get>
constexpr Row row(const char* tag) {
    return {tag, readInto<Get>, writeFrom<Get>};
}

// The input holds what its chunk says until the load is taken; here every chunk read is taken.
bool readInput(LoneComponents& parts, const ChunkHeader& chunk, StateReader& reader) {
    if (!parts.input().loadState(chunk, reader)) return false;
    parts.input().applyLoaded();
    return true;
}

using L = LoneComponents;
const Row kRows[] = {
    row<&L::cpu>("CPU0"),     row<&L::cpu>("CPUX"),     row<&L::cia1>("CIA1"),         row<&L::cia1>("CI1X"),
    row<&L::cia2>("CIA2"),    row<&L::cia2>("CI2X"),    row<&L::vic>("VIC0"),          row<&L::vic>("VICX"),
    row<&L::sid>("SID0"),     row<&L::sid>("SIDX"),     row<&L::pla>("PLA0"),          row<&L::memory>("MEM0"),
    row<&L::iecBus>("IEC0"),  {"INPT", readInput, writeFrom<&L::input>}, row<&L::media>("MED0"),        row<&L::cartridge>("CART"),
    row<&L::cassette>("CASS"), row<&L::tape>("TAP0"),   row<&L::reu>("REU0"),
};

const Row* rowOf(const ChunkHeader& chunk) {
    for (const Row& candidate : kRows) {
        if (chunk.tagIs(candidate.tag)) return &candidate;
    }
    return nullptr;
}

// The chunks after a file's header, in `file` (whose buffer every input reuses).
void frame(Input chunks, std::vector<uint8_t>& file) {
    static const std::vector<uint8_t> header = [] {
        StateWriter writer;
        writer.beginFile();
        return writer.buffer();
    }();
    file.assign(header.begin(), header.end());
    file.insert(file.end(), chunks.begin(), chunks.end());
}

// Hands every chunk of `file` to its reader; the rows that took a chunk are marked in `took`.
// Throws nothing: a reader that throws has refused.
void readChunks(LoneComponents& parts, StateReader& reader, std::span<const uint8_t> file,
                std::vector<const Row*>& took, std::vector<const Row*>& refused) {
    reader.loadBytes(file);
    if (!reader.readHeader()) fault("a framed input lost its header");
    ChunkHeader chunk;
    for (int count = 0; count < 64 && reader.findNextChunk(chunk) == ChunkStatus::Found; ++count) {
        const Row* owner = rowOf(chunk);
        if (owner == nullptr) {
            reader.skipChunk(chunk);
            continue;
        }
        bool ok = false;
        try {
            reader.enterChunk(chunk);
            ok = owner->read(parts, chunk, reader);
        } catch (const std::exception&) {
            ok = false;
        }
        reader.leaveChunk(chunk);
        (ok ? took : refused).push_back(owner);
    }
}

}  // namespace

void runStateChunks(Input input) {
    quietStandardStreams();
    static LoneComponents parts;
    static LoneComponents others;
    // The buffers every input reuses: a whole state's chunks run to a few hundred kilobytes.
    static std::vector<uint8_t> file;
    static StateReader reader;
    static StateWriter writer;
    std::vector<const Row*> took, refused;
    frame(input, file);
    readChunks(parts, reader, file, took, refused);
    // What was taken, saved by its component and read by another, is taken again.
    for (const Row* owner : took) {
        writer.beginFile();
        owner->write(parts, writer);
        std::vector<const Row*> again, lost;
        readChunks(others, reader, writer.buffer(), again, lost);
        if (!lost.empty())
            fault(std::string("the ") + owner->tag + " chunk was taken, but its own save of " + lost.front()->tag +
                  " is refused");
    }
}

void seedStateChunks(const std::string& folder) {
    // The chunks of the whole-machine target's seed files: each chunk alone, and each file's chunks whole.
    for (const auto& [name, whole] : stateSeedFiles()) {
        StateReader reader;
        reader.loadBuffer(whole);
        if (!reader.readHeader()) continue;
        const std::string stem = folder + "/" + name;
        writeBytes(stem + ".chunks", Input(whole).subspan(reader.position()));
        ChunkHeader chunk;
        while (reader.findNextChunk(chunk) == ChunkStatus::Found) {
            const size_t start = size_t(chunk.payloadOffset) - 8;
            writeBytes(stem + "-" + chunk.tagText() + ".chunk", Input(whole).subspan(start, chunk.length + 8));
            reader.skipChunk(chunk);
        }
    }
}

}  // namespace fuzz
