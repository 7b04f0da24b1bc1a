// Runs a fuzz target once on each file given, without libFuzzer: how a build
// with any compiler runs the inputs kept in tests/fuzz/regressions/.
//
//   Vorq<Name>Fuzzer <file>...

#include "FuzzSupport.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <input file>...\n", argv[0]);
        return 2;
    }

    LLVMFuzzerInitialize (&argc, &argv);

    for (int i = 1; i < argc; ++i)
    {
        std::ifstream file (argv[i], std::ios::binary);
        if (! file)
        {
            std::fprintf (stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        const std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
        std::printf ("Running %s (%zu bytes)\n", argv[i], bytes.size());
        std::fflush (stdout);
        LLVMFuzzerTestOneInput (bytes.data(), bytes.size());
    }
    std::printf ("Ran %d inputs\n", argc - 1);
    return 0;
}
