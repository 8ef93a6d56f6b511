#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/StateReader.h"
#include "machine/StateManager.h"
#include "tests/machine/MachineTestSupport.h"

// A save-state file taken apart into its top-level chunks, so tests can damage one piece and put
// the file together again with consistent lengths.
struct StateFile {
    struct Chunk {
        std::string tag;
        std::vector<uint8_t> payload;
    };

    std::vector<uint8_t> header;  // "C64S" and the file version
    std::vector<Chunk> chunks;

    static StateFile parse(const std::vector<uint8_t>& bytes) {
        StateFile file;
        StateReader reader;
        reader.loadBuffer(bytes);
        if (!reader.readHeader()) return file;
        file.header.assign(bytes.begin(), bytes.begin() + 8);
        ChunkHeader chunk;
        while (reader.nextChunk(chunk)) {
            Chunk piece{chunk.tagText(), {}};
            const auto start = bytes.begin() + static_cast<std::ptrdiff_t>(chunk.payloadOffset);
            piece.payload.assign(start, start + chunk.length);
            file.chunks.push_back(std::move(piece));
            reader.skipChunk(chunk);
        }
        return file;
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> bytes = header;
        for (const Chunk& chunk : chunks) {
            bytes.insert(bytes.end(), chunk.tag.begin(), chunk.tag.end());
            appendU32(bytes, static_cast<uint32_t>(chunk.payload.size()));
            bytes.insert(bytes.end(), chunk.payload.begin(), chunk.payload.end());
        }
        return bytes;
    }

    std::vector<std::string> tags() const {
        std::vector<std::string> list;
        for (const Chunk& chunk : chunks) list.push_back(chunk.tag);
        return list;
    }

    int indexOf(std::string_view tag) const {
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (chunks[i].tag == tag) return static_cast<int>(i);
        }
        return -1;
    }

    // Byte offset in the built file of the length field of chunk `index`.
    size_t lengthFieldOffset(int index) const {
        size_t offset = header.size();
        for (int i = 0; i < index; ++i) offset += 8 + chunks[size_t(i)].payload.size();
        return offset + 4;
    }

    static void appendU32(std::vector<uint8_t>& bytes, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
};

// The tags of the chunks in which two saves differ, "" when none does.
inline std::string differingChunks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const StateFile left = StateFile::parse(a), right = StateFile::parse(b);
    if (left.tags() != right.tags()) return "the chunk lists";
    std::string tags;
    for (size_t i = 0; i < left.chunks.size(); ++i) {
        if (left.chunks[i].payload != right.chunks[i].payload) tags += left.chunks[i].tag + " ";
    }
    return tags;
}

// Where the fields of the "MED0" chunk's drive list begin: after the cartridge, tape and program
// records (their strings and the program image have lengths of their own).
inline size_t mediaDriveListAt(const std::vector<uint8_t>& payload) {
    StateReader reader;
    reader.loadBuffer(payload);
    uint32_t u32 = 0;
    bool flag = false, image = false;
    std::string text;
    std::vector<uint8_t> bytes;
    reader.readU32(u32);
    reader.readBool(flag), reader.readString(text), reader.readBool(flag), reader.readString(text);
    reader.readBool(flag), reader.readString(text), reader.readU32(u32), reader.readBool(flag), reader.readBool(image);
    if (image) reader.readByteVector(bytes);
    reader.readBool(flag), reader.readString(text);
    return reader.position();
}

// The media record names `path` as drive 8's disk (the first entry of its drive list).
inline void nameDiskOfDrive8(StateFile& file, const std::string& path) {
    std::vector<uint8_t>& payload = file.chunks.at(size_t(file.indexOf("MED0"))).payload;
    // After the list's first and last device: drive 8's presence, model and disk flag, then its path.
    const size_t at = mediaDriveListAt(payload) + 2 + 3;
    uint32_t length = 0;
    for (size_t i = 0; i < 4; ++i) length |= uint32_t(payload.at(at + i)) << (8 * i);
    payload.erase(payload.begin() + std::ptrdiff_t(at), payload.begin() + std::ptrdiff_t(at + 4 + length));
    std::vector<uint8_t> field;
    StateFile::appendU32(field, uint32_t(path.size()));
    field.insert(field.end(), path.begin(), path.end());
    payload.insert(payload.begin() + std::ptrdiff_t(at), field.begin(), field.end());
}

// The machine's own state manager (as the builder wired it), kept silent on standard error.
inline StateManager& stateManagerOf(Computer& computer) {
    StateManager& manager = *computer.components.stateManager;
    manager.errorStream = nullptr;
    return manager;
}

// Puts up to ten characters into the KERNAL's keyboard buffer, as if they had been typed.
inline void typeIntoKeyboardBuffer(Memory& memory, std::string_view petscii) {
    const size_t count = petscii.size() < 10 ? petscii.size() : 10;
    for (size_t i = 0; i < count; ++i) memory.pokeRam(uint16_t(0x0277 + i), static_cast<uint8_t>(petscii[i]));
    memory.pokeRam(0xC6, static_cast<uint8_t>(count));
}
