// quelvano: the search window.
#include "QuelvanoApplication.h"

int main(int argc, char** argv) {
    return quelvano::RunQuelvano(argc, argv);
}
