// Started by the launch tests: writes the numbers of the descriptors it was
// started with, one a line, to the file named by its argument. Written beside
// it and renamed into place, so a reader finds all of the list or nothing.
//
//   DescriptorLister <output file>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <dirent.h>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    DIR* listing = opendir ("/proc/self/fd");
    if (listing == nullptr)
        return 1;
    std::string text;
    while (const auto* entry = readdir (listing))
    {
        const std::string name (entry->d_name);
        // The listing's own descriptor is not one we were started with.
        if (name == "." || name == ".." || std::atoi (name.c_str()) == dirfd (listing))
            continue;
        text += name + "\n";
    }
    closedir (listing);

    const std::string partial = std::string (argv[1]) + ".partial";
    FILE* out = std::fopen (partial.c_str(), "w");
    if (out == nullptr)
        return 1;
    const bool written = std::fputs (text.c_str(), out) >= 0;
    if (std::fclose (out) != 0 || ! written)
        return 1;
    return std::rename (partial.c_str(), argv[1]) == 0 ? 0 : 1;
}
