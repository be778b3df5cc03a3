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
// Output goes out in chunks of bounded size, never held whole. Returns false
// when out reports a write error; errno then tells why.
bool write_listing(std::FILE* out, const std::int32_t* values, std::size_t count);
bool write_listing(std::FILE* out, const char* chars, std::size_t count);

#endif
