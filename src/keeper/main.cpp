// lumaread-keeper PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with its arguments (in the working folder and with the
// descriptors and environment it was given) below itself, as a child
// subreaper, so that nothing the program starts outlives the run: when the
// program ends, or the keeper is told to end (SIGTERM, SIGINT, SIGHUP, and
// SIGTERM when the thread that started it dies), it kills the program's
// process group and every process left below it, also those that left the
// group (setsid) or were orphaned on the way, and then exits as the program
// did: with its exit code, or killed by the same signal.
//
// The module starts it where its own child set-up cannot stay behind to do
// this (see childgroups::keptStart). Plain POSIX, no Qt: it starts for every
// run of the program.

#include "engine/childkeeper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: lumaread-keeper PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // Told to end, not killed, when the starting thread dies (also when it
    // was started without the module's set-up): the signal waits, blocked,
    // until the run is there to be ended with the keeper.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    sigset_t waitSet;
    const pid_t run = lumaread::childkeeper::startRun(&waitSet);
    if (run < 0) {
        std::fprintf(stderr, "lumaread-keeper: cannot start %s: %s\n", argv[1], std::strerror(errno));
        return 127;
    }
    if (run == 0) {
        ::execv(argv[1], argv + 1);
        std::fprintf(stderr, "lumaread-keeper: cannot start %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    lumaread::childkeeper::keepRun(run, waitSet, 1);
}
