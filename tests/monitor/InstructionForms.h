#pragma once

#include <string>
#include <vector>

// The instruction forms the tests write in acme's syntax: documented mnemonics by addressing mode,
// and the undocumented ones under acme's 6510 names. Kept apart from the monitor's own opcode table
// so that the tests check that table rather than restate it.
struct InstructionForm {
    const char* mode;       // imp acc imm zp zpx zpy abs abx aby ind izx izy rel
    const char* mnemonics;  // blank-separated, acme's spelling
};

inline const std::vector<InstructionForm>& documentedForms() {
    static const std::vector<InstructionForm> forms = {
        {"imp", "brk clc cld cli clv dex dey inx iny nop pha php pla plp rti rts sec sed sei tax tay tsx txa txs tya"},
        {"acc", "asl lsr rol ror"},
        {"imm", "adc and cmp cpx cpy eor lda ldx ldy ora sbc"},
        {"zp", "adc and asl bit cmp cpx cpy dec eor inc lda ldx ldy lsr ora rol ror sbc sta stx sty"},
        {"zpx", "adc and asl cmp dec eor inc lda ldy lsr ora rol ror sbc sta sty"},
        {"zpy", "ldx stx"},
        {"abs", "adc and asl bit cmp cpx cpy dec eor inc jmp jsr lda ldx ldy lsr ora rol ror sbc sta stx sty"},
        {"abx", "adc and asl cmp dec eor inc lda ldy lsr ora rol ror sbc sta"},
        {"aby", "adc and cmp eor lda ldx ora sbc sta"},
        {"ind", "jmp"},
        {"izx", "adc and cmp eor lda ora sbc sta"},
        {"izy", "adc and cmp eor lda ora sbc sta"},
        {"rel", "bcc bcs beq bmi bne bpl bvc bvs"},
    };
    return forms;
}

inline const std::vector<InstructionForm>& undocumentedForms() {
    static const std::vector<InstructionForm> forms = {
        {"imp", "jam"},
        {"imm", "anc asr arr sbx ane lxa nop"},
        {"zp", "slo rla sre rra sax lax dcp isc nop"},
        {"zpx", "slo rla sre rra dcp isc nop"},
        {"zpy", "sax lax"},
        {"abs", "slo rla sre rra sax lax dcp isc nop"},
        {"abx", "slo rla sre rra dcp isc shy nop"},
        {"aby", "slo rla sre rra lax dcp isc las tas sha shx"},
        {"izx", "slo rla sre rra sax lax dcp isc"},
        {"izy", "slo rla sre rra lax dcp isc sha"},
    };
    return forms;
}

inline std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text + " ") {
        if (c == ' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// The operand text of a mode for a given zero-page and absolute value, in acme's syntax (which the
// monitor's assembler reads too). A relative operand is the target address.
inline std::string operandFor(const std::string& mode, const std::string& zp, const std::string& abs,
                              const std::string& target) {
    if (mode == "imm") return "#$" + zp;
    if (mode == "zp") return "$" + zp;
    if (mode == "zpx") return "$" + zp + ",x";
    if (mode == "zpy") return "$" + zp + ",y";
    if (mode == "abs") return "$" + abs;
    if (mode == "abx") return "$" + abs + ",x";
    if (mode == "aby") return "$" + abs + ",y";
    if (mode == "ind") return "($" + abs + ")";
    if (mode == "izx") return "($" + zp + ",x)";
    if (mode == "izy") return "($" + zp + "),y";
    if (mode == "rel") return "$" + target;
    return "";
}
