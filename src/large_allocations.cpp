// The program's allocation functions: the standard ones, except that large
// blocks, and the heap as it grows, are marked for transparent huge pages
// where the system offers them on request.
//
// Big models and clip sets live in a few large buffers (vertex pools, output
// text of hundreds of megabytes) that are written once from start to end.
// With 4 KiB pages every first touch of a page is a fault, and on some
// machines faults cost more than the work itself; a 2 MiB page takes one
// fault for 512 of them. Only the advice differs: the memory, its contents
// and every result stay the same, and where the advice is not available (or
// under the sanitizers, which bring their own allocator) nothing is done.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__) && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define T3DI_ADVISE_HUGE_PAGES 1
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#ifdef T3DI_ADVISE_HUGE_PAGES
namespace {

constexpr std::size_t kLargeBlock = std::size_t{4} << 20;  // below this, advice gains little
constexpr std::uintptr_t kPage = 4096;

void advise_huge_pages(void* block, std::size_t size) {
  // The advice covers whole pages inside the block only.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Small blocks come from the heap, which grows at its top; each stretch it
// grows by is advised once. The heap grows in steps of 64 MiB and is not
// given back while the program runs (a command's memory peaks once), so
// the stretches are long and few.
std::uintptr_t heap_advised_to = 0;

void advise_heap_growth() {
  const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(sbrk(0));
  if (top == static_cast<std::uintptr_t>(-1) || top <= heap_advised_to) return;
  if (heap_advised_to == 0) {
    heap_advised_to = top;  // the heap before the first allocation stays as it is
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return;
  }
  advise_huge_pages(reinterpret_cast<void*>(heap_advised_to), top - heap_advised_to);
  heap_advised_to = top;
}

void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (heap_advised_to == 0) advise_heap_growth();
    if (void* block = std::malloc(size)) {
      if (size >= kLargeBlock) advise_huge_pages(block, size);
      advise_heap_growth();
      return block;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif
