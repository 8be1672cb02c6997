#pragma once

#include <QtGlobal>

// The cipher's pseudo-random generator: one per thread, reseeded by every
// TokenCipher from the millisecond clock. Its bytes only vary the enciphered
// output; they are no secret.
void seedCipherRandom(quint32 seed);

// The low 8 bits of the generator's next number.
quint8 nextCipherRandomByte();
