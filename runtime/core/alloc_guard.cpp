// Guarded allocations for C libraries that do not check their own (see alloc_guard.h): the
// library's relocation slots for the allocation functions are pointed at ours, which fall back
// on a reserve when the C library refuses a request.
#include "core/alloc_guard.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

thread_local bool refusedHere = false;

// A reserve: blocks laid out one after another from its start, each behind a head; a freed
// block is merged with free neighbours and taken again first-fit, and the last ones give their
// room back. Its pages cost nothing until a refusal writes them. What a library leaks there
// stays lost, as it would in the heap.
constexpr size_t reserveBytes = size_t{4} << 20;
constexpr size_t none = ~size_t{0};
struct Head {
  size_t cap;   // bytes after the head, a multiple of 16
  size_t size;  // bytes asked for
  size_t prev;  // offset of the block before, or none
  size_t free;  // 1 when free
};

class Reserve {
 public:
  bool holds(const void *p) const {
    auto *c = static_cast<const unsigned char *>(p);
    return c >= bytes_ && c < bytes_ + reserveBytes;
  }

  void *take(size_t n) {
    std::lock_guard<std::mutex> lock(mu_);
    if (n > reserveBytes) return nullptr;
    size_t cap = std::max<size_t>(16, (n + 15) & ~size_t{15});
    for (size_t off = 0; off < top_; off = nextOf(headAt(off))) {
      Head *h = headAt(off);
      if (h->free == 0 || h->cap < cap) continue;
      // The rest of a roomy block becomes a free block of its own.
      if (h->cap >= cap + sizeof(Head) + 64) {
        size_t rest = off + sizeof(Head) + cap;
        *headAt(rest) = {h->cap - cap - sizeof(Head), 0, off, 1};
        size_t after = nextOf(headAt(rest));
        if (after < top_) headAt(after)->prev = rest;
        else last_ = rest;
        h->cap = cap;
      }
      h->free = 0;
      h->size = n;
      return h + 1;
    }
    if (reserveBytes - top_ < sizeof(Head) + cap) return nullptr;
    Head *h = headAt(top_);
    *h = {cap, n, last_, 0};
    last_ = top_;
    top_ += sizeof(Head) + cap;
    return h + 1;
  }

  void give(void *p) {
    std::lock_guard<std::mutex> lock(mu_);
    Head *h = static_cast<Head *>(p) - 1;
    h->free = 1;
    size_t next = nextOf(h);
    if (next < top_ && headAt(next)->free != 0) {
      h->cap += sizeof(Head) + headAt(next)->cap;
      size_t after = nextOf(h);
      if (after < top_) headAt(after)->prev = offsetOf(h);
      else last_ = offsetOf(h);
    }
    if (h->prev != none && headAt(h->prev)->free != 0) {
      Head *before = headAt(h->prev);
      before->cap += sizeof(Head) + h->cap;
      size_t after = nextOf(before);
      if (after < top_) headAt(after)->prev = h->prev;
      else last_ = h->prev;
      h = before;
    }
    if (nextOf(h) == top_) {
      top_ = offsetOf(h);
      last_ = h->prev;
    }
  }

  static size_t sizeOf(const void *p) { return (static_cast<const Head *>(p) - 1)->size; }

 private:
  Head *headAt(size_t off) { return reinterpret_cast<Head *>(bytes_ + off); }
  size_t offsetOf(const Head *h) const {
    return static_cast<size_t>(reinterpret_cast<const unsigned char *>(h) - bytes_);
  }
  size_t nextOf(const Head *h) const { return offsetOf(h) + sizeof(Head) + h->cap; }

  alignas(64) unsigned char bytes_[reserveBytes];
  std::mutex mu_;       // guards the heads and the two below
  size_t top_ = 0;      // where the next new block goes
  size_t last_ = none;  // offset of the last block
};

// The libraries whose slots lead here share one; the users of allocGuardMalloc (Dear ImGui,
// whose font atlas can leave all it took there for good) have their own.
Reserve libraryReserve, userReserve;

Reserve *ownerOf(const void *p) {
  return libraryReserve.holds(p) ? &libraryReserve : userReserve.holds(p) ? &userReserve : nullptr;
}

void *refused(Reserve &r, size_t n) {
  refusedHere = true;
  return r.take(n);
}

void *takeFrom(Reserve &r, size_t n) {
  void *p = std::malloc(n);
  return p != nullptr ? p : refused(r, n);
}

void *guardMalloc(size_t n) { return takeFrom(libraryReserve, n); }

void *guardCalloc(size_t k, size_t n) {
  void *p = std::calloc(k, n);
  if (p != nullptr) return p;
  size_t total;
  // A size past any memory is the caller's mistake, not a want of memory.
  if (__builtin_mul_overflow(k, n, &total)) return nullptr;
  p = refused(libraryReserve, total);
  if (p != nullptr) std::memset(p, 0, total);
  return p;
}

void guardFree(void *p) {
  if (Reserve *r = p != nullptr ? ownerOf(p) : nullptr) r->give(p);
  else std::free(p);
}

void *guardRealloc(void *p, size_t n) {
  if (p == nullptr) return guardMalloc(n);
  if (n == 0) {
    guardFree(p);
    return nullptr;
  }
  void *q;
  size_t had;
  if (ownerOf(p) == nullptr) {
    q = std::realloc(p, n);
    if (q != nullptr) return q;
    q = refused(libraryReserve, n);
    had = malloc_usable_size(p);
  } else {
    q = guardMalloc(n);
    had = Reserve::sizeOf(p);
  }
  // On failure the block stays as it was, as realloc leaves it.
  if (q != nullptr) {
    std::memcpy(q, p, std::min(had, n));
    guardFree(p);
  }
  return q;
}

struct Replacement {
  const char *name;
  void *to;
};
const Replacement replacements[] = {
    {"malloc", reinterpret_cast<void *>(guardMalloc)},
    {"calloc", reinterpret_cast<void *>(guardCalloc)},
    {"realloc", reinterpret_cast<void *>(guardRealloc)},
    {"free", reinterpret_cast<void *>(guardFree)},
};

#if defined(__x86_64__)
constexpr uint32_t relocSlot = R_X86_64_JUMP_SLOT, relocData = R_X86_64_GLOB_DAT;
#elif defined(__aarch64__)
constexpr uint32_t relocSlot = R_AARCH64_JUMP_SLOT, relocData = R_AARCH64_GLOB_DAT;
#else
constexpr uint32_t relocSlot = 0, relocData = 0;
#endif

// The part of a library that the loader makes read-only once it is relocated.
struct Relro {
  ElfW(Addr) base;
  uintptr_t from = 0, to = 0;
};
int findRelro(dl_phdr_info *info, size_t, void *data) {
  auto *r = static_cast<Relro *>(data);
  if (info->dlpi_addr != r->base) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr) &ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_GNU_RELRO) continue;
    r->from = info->dlpi_addr + ph.p_vaddr;
    r->to = r->from + ph.p_memsz;
  }
  return 1;
}

// The loader has relocated the dynamic section's addresses in place; an offset still below the
// base is not yet.
uintptr_t dynAddr(const link_map *lm, ElfW(Addr) v) { return v < lm->l_addr ? lm->l_addr + v : v; }

bool patchSlots(const link_map *lm) {
  const ElfW(Sym) *symtab = nullptr;
  const char *strtab = nullptr;
  const ElfW(Rela) * tables[2] = {nullptr, nullptr};
  size_t sizes[2] = {0, 0};
  for (const ElfW(Dyn) *d = lm->l_ld; d->d_tag != DT_NULL; ++d) {
    switch (d->d_tag) {
      case DT_SYMTAB:
        symtab = reinterpret_cast<const ElfW(Sym) *>(dynAddr(lm, d->d_un.d_ptr));
        break;
      case DT_STRTAB:
        strtab = reinterpret_cast<const char *>(dynAddr(lm, d->d_un.d_ptr));
        break;
      case DT_JMPREL:
        tables[0] = reinterpret_cast<const ElfW(Rela) *>(dynAddr(lm, d->d_un.d_ptr));
        break;
      case DT_PLTRELSZ:
        sizes[0] = d->d_un.d_val;
        break;
      case DT_RELA:
        tables[1] = reinterpret_cast<const ElfW(Rela) *>(dynAddr(lm, d->d_un.d_ptr));
        break;
      case DT_RELASZ:
        sizes[1] = d->d_un.d_val;
        break;
      default:
        break;
    }
  }
  if (symtab == nullptr || strtab == nullptr) return false;
  Relro relro{lm->l_addr};
  dl_iterate_phdr(findRelro, &relro);
  long page = sysconf(_SC_PAGESIZE);
  uintptr_t lo = relro.from & ~static_cast<uintptr_t>(page - 1);
  bool opened = relro.to > relro.from &&
                mprotect(reinterpret_cast<void *>(lo), relro.to - lo, PROT_READ | PROT_WRITE) == 0;
  bool any = false;
  for (int t = 0; t < 2; ++t) {
    for (size_t i = 0; tables[t] != nullptr && i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
      const ElfW(Rela) &r = tables[t][i];
      uint32_t type = ELF64_R_TYPE(r.r_info);
      if (type == 0 || (type != relocSlot && type != relocData)) continue;
      const char *name = strtab + symtab[ELF64_R_SYM(r.r_info)].st_name;
      for (const Replacement &rep : replacements) {
        if (std::strcmp(name, rep.name) != 0) continue;
        uintptr_t slot = lm->l_addr + r.r_offset;
        if (slot >= relro.from && slot < relro.to && !opened) continue;
        *reinterpret_cast<void **>(slot) = rep.to;
        any = true;
      }
    }
  }
  if (opened) mprotect(reinterpret_cast<void *>(lo), relro.to - lo, PROT_READ);
  return any;
}

}  // namespace

bool allocGuardInstall(const char *soname) noexcept {
  if (relocSlot == 0) return false;
  void *h = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (h == nullptr) return false;
  link_map *lm = nullptr;
  bool ok = dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm != nullptr && patchSlots(lm);
  dlclose(h);
  return ok;
}

void allocGuardBegin() noexcept { refusedHere = false; }

bool allocGuardFailed() noexcept { return refusedHere; }

void *allocGuardMalloc(size_t n) noexcept { return takeFrom(userReserve, n); }

void allocGuardFree(void *p) noexcept { guardFree(p); }
