// kaleiro <parameter file>: the stand-alone ray-tracer. Every failure has
// been reported where it happened; here it only becomes the exit status.

#include <exception>
#include <iostream>
#include <new>

#include "ProcessSignals.h"
#include "program/kaleiro_program.h"
#include "support/error_handling.h"

int main(int argc, const char** argv)
{
    quarno::ignoreFileSizeSignal();
    try {
        return quarno::kaleiroProgram(argc, argv);
    } catch (const quarno::VelmarError&) {
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "kaleiro: not enough memory" << std::endl;
        return 1;
    } catch (const std::exception& failure) {
        std::cerr << "kaleiro: " << failure.what() << std::endl;
        return 1;
    }
}
