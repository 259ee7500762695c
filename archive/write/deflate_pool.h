// SPDX-License-Identifier: MIT
// Pieces of entries compressed on worker threads and handed back in the
// order they were given, for the writer of compressed archives.
//
// The writer reads each entry in pieces (see BlockDeflater) and submits
// them; workers compress whichever piece is next; take() returns the oldest
// piece once it is done. What a piece becomes depends only on its bytes, so
// the archive is the same however many threads there are.
//
// Small pieces (the whole of a small file, say) are handed to the workers
// in batches of up to BatchBytes, compressed one after the other by one
// worker: a thread hand-off per file would cost more than compressing it.
// Such a piece may also be handed over unread: the worker reads it first
// through the pool's reader, so that opening and reading many small files
// is spread over the threads too instead of holding up the one submitting.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vza/archive/format/archive_error.h"

namespace vza {

class BlockDeflater;

struct DeflatePiece {
    std::size_t entry = 0;
    bool first = false;                  // the entry's first piece
    bool last = false;                   // its last: closes the stream
    std::vector<std::uint8_t> input;     // the bytes, when read from a file
    const std::uint8_t* data = nullptr;  // the bytes: input.data(), or the caller's memory
    std::size_t length = 0;
    std::vector<std::uint8_t> dictionary;  // up to 32 KiB of the entry just before it
    std::vector<std::uint8_t> output;      // the compressed piece
    std::uint32_t checksum = 0;            // Adler-32 of the bytes
    bool ok = false;                       // compressed without error
    // unread: the bytes are still in file number file, for the reader to
    // put in input (and data, length); readError and systemError say why
    // it could not (ok is then false). The pool clears it once its batch
    // reader has been at the piece.
    bool unread = false;
    std::size_t file = 0;
    ArchiveError readError = ArchiveError::None;
    int systemError = 0;
};

class DeflatePool {
public:
    // A batch is handed to the workers once it holds this many bytes or
    // MaxBatchPieces pieces (or when the writer waits for it).
    static constexpr std::size_t BatchBytes = std::size_t{256} << 10;
    static constexpr std::size_t MaxBatchPieces = 512;
    // A worker with a batch reader reads up to this many pieces at a time,
    // then compresses them.
    static constexpr std::size_t ReadRun = 64;

    // threads: how many pieces may be compressed at once; with 1 no thread
    // is started and take() compresses on the calling thread. level: the
    // deflater's (see BlockDeflater).
    explicit DeflatePool(unsigned threads, int level = -1);
    ~DeflatePool();  // waits for the pieces being compressed, drops the rest
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    // Reads an unread piece on the thread about to compress it, several
    // threads at once: true when its bytes are in place. Set before the
    // first submit().
    using Reader = std::function<bool(DeflatePiece& piece)>;
    void setReader(Reader reader) { reader_ = std::move(reader); }
    // Reads the unread pieces of a batch together, on the thread about to
    // compress them, setting each one's bytes or its readError (and
    // systemError). Where set, the workers use it instead of the Reader
    // (which a pool without threads still uses).
    // run: how many pieces it is given at most (1 to ReadRun), each of
    // which it may hold a descriptor for.
    using BatchReader = std::function<void(DeflatePiece* const* pieces, std::size_t count)>;
    void setBatchReader(BatchReader reader, std::size_t run = ReadRun)
    {
        batchReader_ = std::move(reader);
        readRun_ = std::clamp<std::size_t>(run, 1, ReadRun);
    }

    // A piece to fill: a used one with its buffers kept, or a new one.
    std::unique_ptr<DeflatePiece> spare();
    void recycle(std::unique_ptr<DeflatePiece> piece);

    void submit(std::unique_ptr<DeflatePiece> piece);
    // The oldest piece submitted, once compressed; nullptr when none is left.
    std::unique_ptr<DeflatePiece> take();
    // Batches submitted and not yet taken whole (a piece counts as one
    // without threads): what the writer bounds its read-ahead by.
    std::size_t pending() const;

private:
    struct Batch {
        std::vector<std::unique_ptr<DeflatePiece>> pieces;
        std::size_t bytes = 0;
        std::size_t taken = 0;  // pieces handed back so far
        bool done = false;
    };
    void work();
    void readAll(std::vector<std::unique_ptr<DeflatePiece>>& pieces, std::size_t from, std::size_t to) const;
    void prepare(BlockDeflater& deflater, DeflatePiece& piece) const;
    void release();  // hands the batch being filled to the workers; mutex held

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_;              // workers wait here for a batch
    std::condition_variable ready_;             // take() waits here for the oldest batch
    std::deque<std::unique_ptr<Batch>> queue_;  // handed to the workers, in order submitted
    std::size_t unstarted_ = 0;                 // batches at the queue's end nobody has taken up
    std::unique_ptr<Batch> filling_;            // after the queue, not handed over yet
    bool stopping_ = false;
    std::vector<std::unique_ptr<DeflatePiece>> spares_;
    std::vector<std::unique_ptr<Batch>> spareBatches_;
    std::deque<std::unique_ptr<DeflatePiece>> here_;  // without threads
    std::unique_ptr<BlockDeflater> deflater_;         // without threads
    int level_;
    Reader reader_;
    BatchReader batchReader_;
    std::size_t readRun_ = ReadRun;
};

}  // namespace vza
