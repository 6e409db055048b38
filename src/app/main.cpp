#include <cstdio>

#include "Version.h"

int main() {
    std::printf("Quillmar %d.%d\n", quillmar::kVersionMajor, quillmar::kVersionMinor);
    return 0;
}
