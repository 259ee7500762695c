// SPDX-License-Identifier: MIT
// Enciphering or deciphering one long run on several threads at once.
//
// ECB blocks are independent: a run is cut into parts of whole blocks, the
// calling thread takes the first and helper threads the others, and the
// call returns when all are done. The bytes are those of encryptBuffer and
// decryptBuffer on the whole run. Runs shorter than SplitFrom are done on
// the calling thread alone: handing a part over costs a few microseconds.
// One object serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vza/codec/blowfish.h"
#include "vza/codec/helper_threads.h"

namespace vza {

class ParallelCipher {
public:
    static constexpr std::size_t SplitFrom = 128 << 10;

    // threads: how many run at once, the caller's included (1: the caller
    // alone). Helpers are started with the first run long enough to split.
    explicit ParallelCipher(unsigned threads);
    ~ParallelCipher();
    ParallelCipher(const ParallelCipher&) = delete;
    ParallelCipher& operator=(const ParallelCipher&) = delete;

    // As encryptBuffer(state, bytes, length) and decryptBuffer(state, bytes,
    // length).
    std::size_t encrypt(const CipherState& state, std::uint8_t* bytes, std::size_t length);
    void decrypt(const CipherState& state, std::uint8_t* bytes, std::size_t length);

private:
    void run(const CipherState& state, std::uint8_t* bytes, std::size_t length, bool encrypt);
    void work(const CipherState& state, std::uint8_t* bytes, std::size_t length, bool encrypt, unsigned part,
              unsigned parts) const;

    HelperThreads helpers_;
};

}  // namespace vza
