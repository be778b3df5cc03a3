#ifndef BMOVE_DEMO_LISTING_H
#define BMOVE_DEMO_LISTING_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes count elements to out in index order, each right-aligned in a field
// of 4 characters (wider values are written in full), followed by a line
// break after every tenth element and a space after every other one.
// Integers are written in decimal, characters as themselves.
//
// Output goes out in chunks of bounded size, never held whole: each chunk
// but the last in one write of 32 KiB or more, straight to out's descriptor
// (out flushed first); the last into out, to go out with whatever follows.
// A stream without a descriptor takes every chunk. Returns false when a
// write fails; errno then tells why. The chunk is laid out in one buffer of
// the program's: two threads must not write listings at once.
bool write_listing(std::FILE* out, const std::int32_t* values, std::size_t count);
bool write_listing(std::FILE* out, const char* chars, std::size_t count);

// A stream buffer of this size takes the last chunk of a listing whole, with
// room to spare for what follows; a smaller one passes it on in pieces.
inline constexpr std::size_t listing_buffer_size = std::size_t{1} << 18;

#endif
