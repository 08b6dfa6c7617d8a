#pragma once
// WinSock-style error numbers and their one-line descriptions, so that the
// socket errors the user sees keep the numbers technicians know.
#include <QString>

// Maps a POSIX errno to the WinSock error code (10000 + n); unknown values
// map to 10000 + errno so the number is never lost.
int winsockErrorFromErrno(int err);
// The description of a WinSock error code; a generic text for unknown codes.
QString winsockErrorDescription(int wsaCode);
