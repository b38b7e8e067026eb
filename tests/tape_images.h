// A small tape writer for the tests: TAP blocks, TZX blocks, Spectrum file headers, a BASIC loader and files on disk.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Appends little-endian fields and byte strings; each call returns the writer for chaining.
template <class Self>
struct ByteWriterOf {
    Bytes b;
    Self& self() { return static_cast<Self&>(*this); }
    Self& u8(unsigned v) {
        b.push_back(uint8_t(v));
        return self();
    }
    Self& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Self& u24(unsigned v) { return u16(v).u8(v >> 16); }
    Self& u32(unsigned v) { return u16(v).u16(v >> 16); }
    Self& add(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return self();
    }
    Self& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return self();
    }
};
struct ByteWriter : ByteWriterOf<ByteWriter> {};

// What the save routine writes: flag byte, data, checksum (XOR of all).
inline Bytes saved_block(uint8_t flag, const Bytes& data) {
    Bytes out{flag};
    uint8_t sum = flag;
    for (uint8_t d : data) {
        out.push_back(d);
        sum ^= d;
    }
    out.push_back(sum);
    return out;
}

// A TAP block: 16-bit length, then the saved bytes.
inline Bytes tap_block(const Bytes& saved) { return ByteWriter().u16(unsigned(saved.size())).add(saved).b; }

// The 17 data bytes of a header block: type, ten-character name, length, two parameters.
inline Bytes file_header(uint8_t type, const std::string& name, unsigned length, unsigned p1, unsigned p2) {
    std::string n = (name + "          ").substr(0, 10);
    return ByteWriter().u8(type).text(n).u16(length).u16(p1).u16(p2).b;
}

// A number in a BASIC line: its digits, then the hidden five-byte integer form.
inline Bytes basic_number(unsigned v) {
    return ByteWriter().text(std::to_string(v)).u8(0x0E).u8(0).u8(0).u16(v).u8(0).b;
}

// The BASIC program 10 LOAD ""CODE (: RANDOMIZE USR start when run_code): a loader for one code block.
inline Bytes basic_loader(bool run_code, unsigned start) {
    enum { LOAD = 0xEF, CODE = 0xAF, RANDOMIZE = 0xF9, USR = 0xC0 };
    ByteWriter line;
    line.u8(LOAD).text("\"\"").u8(CODE);
    if (run_code) line.text(":").u8(RANDOMIZE).u8(USR).add(basic_number(start));
    line.u8(0x0D);
    return ByteWriter().u8(0).u8(10).u16(unsigned(line.b.size())).add(line.b).b;
}

// The four saved blocks of a program that loads and (optionally) runs a code block at start.
inline std::vector<Bytes> loader_blocks(const Bytes& code, unsigned start, bool run_code) {
    Bytes program = basic_loader(run_code, start);
    unsigned n = unsigned(program.size());
    return {saved_block(0x00, file_header(0, "loader", n, 10, n)), saved_block(0xFF, program),
            saved_block(0x00, file_header(3, "code", unsigned(code.size()), start, 32768)), saved_block(0xFF, code)};
}

// A TAP image of saved blocks.
inline Bytes tap_image(const std::vector<Bytes>& blocks) {
    ByteWriter w;
    for (const Bytes& s : blocks) w.add(tap_block(s));
    return w.b;
}

// TZX image builder: the header, then blocks appended by the caller.
struct TzxWriter : ByteWriterOf<TzxWriter> {
    explicit TzxWriter(int major = 1, bool marker = true) {
        text("ZXTape!");
        u8(marker ? 0x1A : 0x1B).u8(major).u8(20);
    }
    // Standard speed data block.
    TzxWriter& standard(const Bytes& saved, unsigned pause_ms = 1000) {
        u8(0x10).u16(pause_ms).u16(unsigned(saved.size())).add(saved);
        return *this;
    }
    // Turbo speed data block with the ROM's own timing unless told otherwise.
    TzxWriter& turbo(const Bytes& saved, unsigned pilot_pulses, unsigned used_bits = 8, unsigned pause_ms = 1000,
                     unsigned pilot = 2168, unsigned zero = 855, unsigned one = 1710) {
        u8(0x11).u16(pilot).u16(667).u16(735).u16(zero).u16(one).u16(pilot_pulses).u8(used_bits).u16(pause_ms);
        u24(unsigned(saved.size())).add(saved);
        return *this;
    }
    TzxWriter& tone(unsigned len, unsigned count) {
        u8(0x12).u16(len).u16(count);
        return *this;
    }
    TzxWriter& pulses(const std::vector<unsigned>& lens) {
        u8(0x13).u8(unsigned(lens.size()));
        for (unsigned l : lens) u16(l);
        return *this;
    }
    TzxWriter& pure_data(const Bytes& data, unsigned used_bits = 8, unsigned pause_ms = 0, unsigned zero = 855,
                         unsigned one = 1710) {
        u8(0x14).u16(zero).u16(one).u8(used_bits).u16(pause_ms).u24(unsigned(data.size())).add(data);
        return *this;
    }
    TzxWriter& pause(unsigned ms) {
        u8(0x20).u16(ms);
        return *this;
    }
};

// Writes bytes to a file, gzip-compressed when gzip is set; false on failure.
inline bool write_tape_file(const std::string& path, const Bytes& bytes, bool gzip = false) {
    if (gzip) {
        gzFile f = gzopen(path.c_str(), "wb9");
        if (!f) return false;
        bool ok = bytes.empty() || gzwrite(f, bytes.data(), unsigned(bytes.size())) == int(bytes.size());
        return gzclose(f) == Z_OK && ok;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Code that shows it ran: border red and a spin at start + 5; the rest of the block is a byte pattern.
inline Bytes test_code(size_t size) {
    Bytes code(size);
    for (size_t i = 0; i < size; i++) code[i] = uint8_t(i * 31 + (i >> 8) + 7);
    const uint8_t prog[] = {0xF3, 0x3E, 0x02, 0xD3, 0xFE, 0x18, 0xFE};  // DI; LD A,2; OUT (FE),A; JR $
    for (size_t i = 0; i < sizeof prog && i < size; i++) code[i] = prog[i];
    return code;
}
