// SPDX-License-Identifier: MIT
#include "vza/codec/parallel_cipher.h"

#include <algorithm>

namespace vza {

ParallelCipher::ParallelCipher(unsigned threads) : helpers_(threads) {}

ParallelCipher::~ParallelCipher() = default;

std::size_t ParallelCipher::encrypt(const CipherState& state, std::uint8_t* bytes, std::size_t length)
{
    // The zero padding of a last partial block, as encryptBuffer does it,
    // leaves every part whole blocks.
    const std::size_t whole = length & ~std::size_t{7};
    if (whole != length) {
        std::fill(bytes + length, bytes + whole + 8, 0);
        run(state, bytes, whole + 8, true);
        return whole + 8;
    }
    run(state, bytes, length, true);
    return length;
}

void ParallelCipher::decrypt(const CipherState& state, std::uint8_t* bytes, std::size_t length)
{
    run(state, bytes, length & ~std::size_t{7}, false);
}

// Part part of parts equal parts of whole blocks; the last takes the rest.
void ParallelCipher::work(const CipherState& state, std::uint8_t* bytes, std::size_t length, bool encrypt,
                          unsigned part, unsigned parts) const
{
    const std::size_t share = (length / 8 / parts) * 8;
    const std::size_t from = share * part;
    const std::size_t to = part + 1 == parts ? length : from + share;
    if (encrypt)
        encryptBuffer(state, bytes + from, to - from);
    else
        decryptBuffer(state, bytes + from, to - from);
}

void ParallelCipher::run(const CipherState& state, std::uint8_t* bytes, std::size_t length, bool encrypt)
{
    // Fewer helpers than asked for (no more threads): fewer, larger parts.
    if (length < SplitFrom || !helpers_.start()) {
        work(state, bytes, length, encrypt, 0, 1);
        return;
    }
    const unsigned parts = helpers_.count();
    helpers_.run([&](unsigned part) { work(state, bytes, length, encrypt, part, parts); });
}

}  // namespace vza
