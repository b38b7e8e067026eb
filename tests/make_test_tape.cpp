// make-test-tape: writes the tests' loader-and-code tape (TAP, or TZX for a .tzx name; gzip for .gz) for scripts.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/tape_images.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make-test-tape OUT.tap|OUT.tzx[.gz] CODE_BYTES\n");
        return 2;
    }
    std::string out = argv[1];
    bool gzip = out.size() > 3 && out.compare(out.size() - 3, 3, ".gz") == 0;
    std::string name = gzip ? out.substr(0, out.size() - 3) : out;
    std::vector<Bytes> blocks = loader_blocks(test_code(size_t(atoi(argv[2]))), 25000, true);
    Bytes image;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tzx") == 0) {
        TzxWriter w;
        for (const Bytes& b : blocks) w.standard(b);
        image = w.b;
    } else {
        image = tap_image(blocks);
    }
    if (write_tape_file(out, image, gzip)) return 0;
    fprintf(stderr, "make-test-tape: cannot write %s\n", argv[1]);
    return 1;
}
