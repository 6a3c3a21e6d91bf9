// Stands in for Homebrew in the scan tests. Given "cleanup --prune=all -n" it
// prints a dry run whose estimate is $FAKE_BREW_ESTIMATE (default "19.1MB"),
// or the estimate given as "--estimate=<text>" after those arguments; with
// FAKE_BREW_STATUS set it exits with that status after printing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[1], "cleanup") != 0 || std::strcmp(argv[2], "--prune=all") != 0 ||
        std::strcmp(argv[3], "-n") != 0) {
        std::fprintf(stderr, "fake brew: unexpected arguments\n");
        return 2;
    }
    std::string estimate = "19.1MB";
    if (const char* e = std::getenv("FAKE_BREW_ESTIMATE")) estimate = e;
    for (int i = 4; i < argc; ++i)
        if (std::strncmp(argv[i], "--estimate=", 11) == 0) estimate = argv[i] + 11;
    std::printf("Would remove: /opt/homebrew/Cellar/node/21.1.0 (2,214 files, 61.3MB)\n");
    std::fprintf(stderr, "Warning: a message on the other stream\n");
    std::printf("==> This operation would free approximately %s of disk space.\n", estimate.c_str());
    const char* status = std::getenv("FAKE_BREW_STATUS");
    return status ? std::atoi(status) : 0;
}
