#pragma once

#include <cstdint>

// The frames between the module and lumaread-recognizer. Numbers are
// 32-bit, in the byte order of the machine (both ends run on it).
//
// The control socket (the helper's standard input and output), one per
// helper and shared by every recognition of the process:
//   helper -> module, once, after loading the languages:
//     reply frame with id 0: status Ok; or Failed with the reason as text,
//     a NUL, and the language folder Tesseract looked in
//   module -> helper, a connection for one recognition: one byte that
//     carries one end of a new stream socket pair (SCM_RIGHTS)
//
// Each connection, for the pieces of one recognition:
//   module -> helper, a piece to read:
//     u32 id (1 and up), u32 length, sent with one descriptor
//     (SCM_RIGHTS): a file in memory (memfd) whose first length bytes are
//     a picture file (BMP). The helper hands the same frame and file on to
//     the worker that reads the piece.
//   helper -> module, the answer for one piece, in any order:
//     u32 id, u32 status, u32 length, length bytes (TSV, or the reason)
//   A piece frame with id 0 (length 0, no descriptor) asks whether the
//   helper still serves: it answers at once, id 0 and status Ok, without a
//   worker. With id 0 and a length N (no descriptor) it says that N pieces
//   are coming: the helper forks workers for those no free one waits for
//   (up to --workers in all), and answers nothing.
//   The module closes its end when the recognition is over, read, failed or
//   cancelled: the helper then drops the connection's waiting pieces and
//   ends the workers reading its pieces; other connections go on.
//
// The helper reads up to --workers pieces at once, of all connections
// together, in the order they come.
namespace lumaread::recognizerprotocol {

enum Status : std::uint32_t {
    Ok = 0,      // the payload is Tesseract's TSV, header line included
    Failed = 1,  // the piece could not be read; the payload says why
    Crashed = 2, // the worker reading it died; the payload says how
};

// Neither a piece nor an answer is ever this large: a full-HD piece scaled
// up three times is about 56 MB as BMP, a dense page's TSV about 100 KB.
constexpr std::uint32_t kMaxFrameBytes = 128u * 1024u * 1024u;

} // namespace lumaread::recognizerprotocol
