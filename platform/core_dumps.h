#pragma once
// The window and veltra hold pass phrases and keys in memory: a core dump
// or another process of the same user reading that memory must not carry
// them off.

// Turns core dumps off for this process (limit 0) and makes it not dumpable,
// which also keeps other processes of the user from attaching to it.
void keepSecretsOutOfCoreDumps();
