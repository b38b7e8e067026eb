// A small tape writer for the tests: TAP blocks, TZX, CSW and PZX images, the firmware's own signal, Spectrum file
// headers, a BASIC loader, and files on disk (plain, gzip, ZIP).
#pragma once

#include <zip.h>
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

// The firmware's own signal for saved blocks, as lengths of stretches of alternating level, the first high (the
// line is low before it): pilot (8063 pulses for a header, 3223 for data), syncs, two pulses a bit, and after each
// block pause_ms of low level.
inline std::vector<uint32_t> rom_signal(const std::vector<Bytes>& blocks, unsigned pause_ms = 1000) {
    std::vector<uint32_t> out;
    for (const Bytes& b : blocks) {
        out.insert(out.end(), b[0] < 0x80 ? 8063 : 3223, 2168);
        out.push_back(667);
        out.push_back(735);
        for (uint8_t byte : b)
            for (int bit = 7; bit >= 0; bit--) out.insert(out.end(), 2, (byte >> bit) & 1 ? 1710 : 855);
        out.push_back(pause_ms * 3500);  // the last bit ends high: the pause is the next stretch, low
    }
    return out;
}

// Lengths in samples at a rate of stretches given in T-states, rounded from the running total (no drift).
inline std::vector<uint32_t> to_samples(const std::vector<uint32_t>& tstates, double rate) {
    std::vector<uint32_t> out;
    double t = 0;
    uint64_t done = 0;
    for (uint32_t len : tstates) {
        t += len;
        uint64_t edge = uint64_t(t * rate / 3500000.0 + 0.5);
        out.push_back(uint32_t(edge - done));
        done = edge;
    }
    return out;
}

// CSW run-length data of sample counts (a byte each, or 0 and a 32-bit count).
inline Bytes csw_rle(const std::vector<uint32_t>& samples) {
    ByteWriter w;
    for (uint32_t n : samples) {
        if (n >= 1 && n <= 255)
            w.u8(n);
        else
            w.u8(0).u32(n);
    }
    return w.b;
}

// A CSW file of version 1 (RLE) or 2 (RLE, or Z-RLE when zrle), starting high when high is set.
inline Bytes csw_file(int version, const std::vector<uint32_t>& samples, unsigned rate, bool high, bool zrle = false) {
    Bytes rle = csw_rle(samples);
    ByteWriter w;
    w.text("Compressed Square Wave").u8(0x1A).u8(version).u8(version == 1 ? 1 : 0);
    if (version == 1) {
        w.u16(rate).u8(1).u8(high ? 1 : 0).u8(0).u8(0).u8(0);
    } else {
        w.u32(rate).u32(unsigned(samples.size())).u8(zrle ? 2 : 1).u8(high ? 1 : 0).u8(0);
        w.text("quoril tests").add(Bytes(4, 0));
    }
    if (zrle) {
        Bytes z(compressBound(uLong(rle.size())));
        uLongf zlen = z.size();
        compress(z.data(), &zlen, rle.data(), uLong(rle.size()));
        z.resize(zlen);
        rle = z;
    }
    return w.add(rle).b;
}

// PZX image builder: the header block, then blocks appended by the caller.
struct PzxWriter : ByteWriterOf<PzxWriter> {
    explicit PzxWriter(int major = 1) { block("PZXT", ByteWriter().u8(major).u8(0).text("test").u8(0).b); }
    PzxWriter& block(const char* tag, const Bytes& body) {
        text(tag).u32(unsigned(body.size())).add(body);
        return *this;
    }
    // Pulses, each a (count, duration) entry.
    PzxWriter& pulses(const std::vector<std::pair<unsigned, unsigned>>& entries) {
        ByteWriter w;
        for (auto e : entries) {
            if (e.first > 1 || e.second >= 0x8000) w.u16(0x8000 | e.first);  // a long form must follow a count
            if (e.second >= 0x8000)
                w.u16(0x8000 | (e.second >> 16)).u16(e.second & 0xFFFF);
            else
                w.u16(e.second);
        }
        return block("PULS", w.b);
    }
    // Data bits with the pulses of a 0 and of a 1, starting at a level, with a tail pulse.
    PzxWriter& data(const Bytes& bytes, unsigned bits, bool high, const std::vector<unsigned>& s0,
                    const std::vector<unsigned>& s1, unsigned tail = 0) {
        ByteWriter w;
        w.u32(bits | (high ? 0x80000000u : 0)).u16(tail).u8(unsigned(s0.size())).u8(unsigned(s1.size()));
        for (unsigned v : s0) w.u16(v);
        for (unsigned v : s1) w.u16(v);
        return block("DATA", w.add(bytes).b);
    }
    PzxWriter& pause(unsigned tstates, bool high = false) {
        return block("PAUS", ByteWriter().u32(tstates | (high ? 0x80000000u : 0)).b);
    }
};

// Saved blocks as a PZX image: each a PULS leader that starts high, a DATA block of the firmware's bit pulses,
// and a PAUS of pause_ms.
inline Bytes pzx_of(const std::vector<Bytes>& blocks, unsigned pause_ms = 1000) {
    PzxWriter w;
    for (const Bytes& b : blocks) {
        w.pulses({{1, 0}, {b[0] < 0x80 ? 8063u : 3223u, 2168}, {1, 667}, {1, 735}});
        w.data(b, unsigned(b.size() * 8), false, {855, 855}, {1710, 1710});
        w.pause(pause_ms * 3500);
    }
    return w.b;
}

// A TZX direct recording (0x15) of stretches at tstates_per_sample, the first stretch high.
inline Bytes tzx_direct_of(const std::vector<uint32_t>& stretches, unsigned tstates_per_sample) {
    std::vector<uint32_t> samples = to_samples(stretches, 3500000.0 / tstates_per_sample);
    Bytes bits;
    size_t n = 0;
    bool level = true;
    for (uint32_t s : samples) {
        for (uint32_t i = 0; i < s; i++, n++) {
            if (n % 8 == 0) bits.push_back(0);
            if (level) bits.back() |= uint8_t(0x80 >> (n % 8));
        }
        level = !level;
    }
    unsigned used = n % 8 ? unsigned(n % 8) : 8;
    TzxWriter w;
    w.u8(0x15).u16(tstates_per_sample).u16(0).u8(used).u24(unsigned(bits.size())).add(bits);
    return w.b;
}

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

// Writes a ZIP archive holding the named entries; false on failure.
inline bool write_zip_file(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& entries) {
    int err = 0;
    std::remove(path.c_str());
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) return false;
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(za, e.second.data(), e.second.size(), 0);
        if (!src || zip_file_add(za, e.first.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(za);
            return false;
        }
    }
    return zip_close(za) == 0;
}

// Code that shows it ran: border red and a spin at start + 5; the rest of the block is a byte pattern.
inline Bytes test_code(size_t size) {
    Bytes code(size);
    for (size_t i = 0; i < size; i++) code[i] = uint8_t(i * 31 + (i >> 8) + 7);
    const uint8_t prog[] = {0xF3, 0x3E, 0x02, 0xD3, 0xFE, 0x18, 0xFE};  // DI; LD A,2; OUT (FE),A; JR $
    for (size_t i = 0; i < sizeof prog && i < size; i++) code[i] = prog[i];
    return code;
}
