#pragma once
// Checks and conversions for dotted IPv4 address texts (byte strings,
// positions from 1). The checks raise VeltraError with a message naming the
// first broken rule.
#include <QByteArray>
#include <QtGlobal>

// Field n (from 1) of the text split at the delimiter, untrimmed; empty when
// the text has fewer than n fields or n < 1.
QByteArray GetToken(const QByteArray &text, int n, char delimiter);

int CountChar(const QByteArray &text, char c);

// Copy of the text without any byte that occurs in chars.
QByteArray RemoveChars(const QByteArray &text, const QByteArray &chars);

// True when every byte is 0..9; true for an empty text.
bool IsAllDigits(const QByteArray &text);

// Checks the dotted shape (length, three dots, four pieces of 1 to 3
// characters without a leading zero) and gives the twelve-digit form with
// each piece padded to three places (10.0.0.200 gives 010000000200).
QByteArray IPStrToFixed(const QByteArray &dotted);

// Checks the twelve-digit form: length, digits only, each group 0..255.
// dotted is the text it came from, named in the messages.
void CheckFixedIP(const QByteArray &fixed, const QByteArray &dotted);

// Passes only a strict dotted IPv4 address such as 192.168.1.10.
void CheckIPString(const QByteArray &dotted);

// Checks as CheckIPString, then gives octet n for n = 1 to 4; 0 for any other n.
int GetIPOctet(const QByteArray &dotted, quint8 n);
