/*
 * Hands the program arguments to RunKorvel and returns its exit code.
 */
#include "editor/qt/application.h"

int main(int argc, char** argv) {
    return RunKorvel(argc, argv);
}
