// Advice to the operating system on how to back large arrays with memory.
#pragma once

#include <cstddef>

namespace suite {

// Asks for large pages (2 MiB on x86-64) behind the whole large-page windows of an array that
// is about to be filled throughout: one page fault then brings in 512 small pages' worth. Only
// advice: where the system has no large pages to give, or on systems without the advice,
// nothing changes. Memory already touched keeps its pages.
void adviseLargePages(void* data, size_t bytes);

// Brings in, in one request, the memory behind the whole pages of an array that is about to be
// written throughout, instead of one page fault per page as the writes first touch them. Only
// advice: nothing changes where the system cannot.
void prepareForWriting(void* data, size_t bytes);

}  // namespace suite
