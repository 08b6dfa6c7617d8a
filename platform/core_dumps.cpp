#include "core_dumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

void keepSecretsOutOfCoreDumps()
{
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers' leak check attaches to the process from a helper of
    // its own, which a non-dumpable process refuses; their builds keep only
    // the zero limit.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}
