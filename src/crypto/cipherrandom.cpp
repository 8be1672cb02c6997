/*
 * Keeps one Qt generator per thread, so seeding one thread leaves the byte sequence of the others
 * unchanged.
 */
#include "crypto/cipherrandom.h"

#include <QRandomGenerator>

namespace {

QRandomGenerator &threadGenerator()
{
    thread_local QRandomGenerator generator;
    return generator;
}

} // namespace

void seedCipherRandom(quint32 seed)
{
    threadGenerator().seed(seed);
}

quint8 nextCipherRandomByte()
{
    return static_cast<quint8>(threadGenerator().generate() & 0xFF);
}
