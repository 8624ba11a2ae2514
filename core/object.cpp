// Object root and pointer containers. Every mutating array operation refuses while the release
// callback runs, so a callback can never change the array that calls it.
#include "core/object.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// Runs the two-stage release of the object family and builds on it an array of pointer-sized
// elements and a cache that keeps its latest hit in front. Close clears open_ before calling Free
// and Reset, so the Close calls of the base destructors that follow return at once. For an array,
// Free hands the elements to the release callback and has to precede Reset, which frees the block
// without calling back. Storage is resized through Reserve, and range operations clip their bounds
// with ClampRange.
void IObject::Close() {
  if (!open_) return;
  open_ = 0;
  Free();
  Reset();
}

// For an array, Reset also drops the release callback, so it must be set again before the array is
// reused.
BOOL IObject::Clear() {
  if (!Free()) return FALSE;
  return Reset() ? TRUE : FALSE;
}

// ---- PtrArray

BOOL PtrArray::Free() {
  if (busy_) return FALSE;
  // Must run while count_ still covers the elements, because ClampRange clips the range to count_.
  ReleaseRange(0, count_);
  if (storage_) std::memset(storage_, 0, sizeof(PtrElem) * static_cast<size_t>(capacity_));
  count_ = 0;
  return TRUE;
}

BOOL PtrArray::Reset() {
  if (busy_) return FALSE;
  std::free(storage_);
  storage_ = nullptr;
  count_ = 0;
  capacity_ = 0;
  release_ = nullptr;
  return TRUE;
}

PtrElem* PtrArray::GetPtr(int i) { return (i >= 0 && i < count_) ? &storage_[i] : nullptr; }

PtrElem PtrArray::GetAt(int i) const { return (i >= 0 && i < count_) ? storage_[i] : nullptr; }

// Sets the capacity rather than a minimum: a request above count_ gets 16 spare slots, so
// Reserve(1) on an empty array allocates 17, while one at or below count_ is taken exactly. With
// 20 elements, Reserve(5) releases elements 5 to 19.
BOOL PtrArray::Reserve(int n) {
  if (busy_ || n < 0) return FALSE;
  if (n > count_) {
    if (n > INT_MAX - 16) return FALSE;
    n += 16;  // a growing array keeps spare slots beyond the request
  }
  if (n == capacity_) return TRUE;
  size_t bytes = sizeof(PtrElem) * static_cast<size_t>(n);
  if (capacity_ < n) {
    void* grown = std::realloc(storage_, bytes);
    // A refused realloc leaves the old block valid, so the code below can still copy from it.
    if (grown) {
      storage_ = static_cast<PtrElem*>(grown);
      std::memset(storage_ + capacity_, 0, sizeof(PtrElem) * static_cast<size_t>(n - capacity_));
      capacity_ = n;
      return TRUE;
    }
  }
  // Shrinking, or growth that realloc refused: a fresh block.
  PtrElem* fresh = nullptr;
  if (n > 0) {
    fresh = static_cast<PtrElem*>(std::calloc(static_cast<size_t>(n), sizeof(PtrElem)));
    if (!fresh) return FALSE;
  }
  if (storage_) {
    if (count_ > n) {
      // count_ is lowered only afterwards, since ReleaseRange would otherwise clip these elements
      // away.
      ReleaseRange(n, count_);
      count_ = n;
    }
    if (count_ > 0) std::memcpy(fresh, storage_, sizeof(PtrElem) * static_cast<size_t>(count_));
    std::free(storage_);
  }
  storage_ = fresh;
  capacity_ = n;
  return TRUE;
}

// Unlike Reserve, this never shrinks the array.
BOOL PtrArray::EnsureCapacity(int n) { return n > capacity_ ? Reserve(n) : TRUE; }

int PtrArray::Add(PtrElem element) {
  if (busy_ || count_ == INT_MAX) return -1;
  if (count_ >= capacity_ && !Reserve(count_ + 1)) return -1;
  storage_[count_] = element;
  return count_++;
}

BOOL PtrArray::RemoveAt(int i) {
  if (busy_ || i < 0 || i >= count_) return FALSE;
  PtrElem element = storage_[i];
  // The gap is closed and the freed last slot cleared before the callback runs, so the callback
  // sees a consistent array without the element.
  --count_;
  std::memmove(storage_ + i, storage_ + i + 1, sizeof(PtrElem) * static_cast<size_t>(count_ - i));
  storage_[count_] = nullptr;
  ReleaseOne(element);
  return TRUE;
}

PtrElem PtrArray::Take(int i) {
  // Read first, because RemoveAt overwrites the slot.
  PtrElem element = GetAt(i);
  return RemoveAt(i) ? element : nullptr;
}

BOOL PtrArray::Swap(int i, int j) {
  if (busy_ || i < 0 || i >= count_ || j < 0 || j >= count_) return FALSE;
  std::swap(storage_[i], storage_[j]);
  return TRUE;
}

int PtrArray::Move(int to, int from) {
  if (busy_ || from < 0 || from >= count_) return -1;
  // The target is an index in the finished order. With a b c d e, Move(3, 1) shifts c and d down
  // and gives a c d b e; Move(0, 3) shifts a, b and c up and gives d a b c e.
  int t = std::clamp(to, 0, count_ - 1);
  PtrElem element = storage_[from];
  if (t >= from)
    std::memmove(storage_ + from, storage_ + from + 1, sizeof(PtrElem) * static_cast<size_t>(t - from));
  else
    std::memmove(storage_ + t + 1, storage_ + t, sizeof(PtrElem) * static_cast<size_t>(from - t));
  storage_[t] = element;
  return t;
}

int PtrArray::InsertAt(PtrElem element, int position) {
  int i = Add(element);
  // Move clamps the position, so one past the end leaves the element last and a negative one puts
  // it first.
  return i < 0 ? i : Move(position, i);
}

// The lower bound is inclusive and the upper exclusive: with 5 elements, 2 to INT_MAX becomes 2 to
// 5. An empty array gives FALSE.
BOOL PtrArray::ClampRange(int* outFrom, int* outTo, int from, int to) const {
  if (count_ <= 0) {
    *outFrom = *outTo = 0;
    return FALSE;
  }
  *outFrom = std::clamp(from, 0, count_ - 1);
  *outTo = std::clamp(to, 0, count_);
  return *outFrom < *outTo;
}

void PtrArray::ReleaseOne(PtrElem element) {
  if (!release_) return;
  // Restoring the old value instead of clearing it keeps the array busy for an outer callback when
  // calls nest.
  BOOL was = busy_;
  busy_ = TRUE;
  release_(element, this);
  busy_ = was;
}

void PtrArray::ReleaseRange(int from, int to) {
  int f, t;
  if (!release_ || !ClampRange(&f, &t, from, to)) return;
  BOOL was = busy_;
  busy_ = TRUE;
  for (int i = f; i < t; ++i) release_(storage_[i], this);
  busy_ = was;
}

int PtrArray::Find(PtrElem value) const {
  for (int i = 0; i < count_; ++i)
    if (storage_[i] == value) return i;
  return -1;
}

int PtrArray::FindIf(PtrElem key, PtrPredicateFn pred, int from, int to) {
  int f, t;
  if (busy_ || !pred || !ClampRange(&f, &t, from, to)) return -1;
  for (int i = f; i < t; ++i) {
    int r = pred(storage_[i], key, this);
    if (r == 1) return i;
    if (r != 0) return -1;
  }
  return -1;
}

int PtrArray::LFind(PtrElem key, PtrKeyCompareFn cmp, int from, int to) const {
  int f, t;
  if (busy_ || !cmp || !storage_ || !ClampRange(&f, &t, from, to)) return -1;
  for (int i = f; i < t; ++i)
    if (cmp(key, &storage_[i]) == 0) return i;
  return -1;
}

// The range must already ascend in the order of cmp. Among equal elements the first one probed
// wins: searching 10 20 20 20 for 20 returns index 2, not 1.
int PtrArray::BSearch(PtrElem key, PtrKeyCompareFn cmp, int from, int to) const {
  int lo, hi;
  if (busy_ || !cmp || !storage_ || !ClampRange(&lo, &hi, from, to)) return -1;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int r = cmp(key, &storage_[mid]);
    if (r == 0) return mid;
    if (r < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return -1;
}

int PtrArray::Sort(PtrSortCompareFn cmp, int from, int to) {
  if (busy_) return -1;
  int f, t;
  if (!cmp || !storage_ || !ClampRange(&f, &t, from, to)) return 0;
  if (t - f < 2) return 1;
  // A merge sort stays inside the range even when the comparator is inconsistent.
  std::stable_sort(storage_ + f, storage_ + t,
                   [cmp](const PtrElem& a, const PtrElem& b) { return cmp(&a, &b) < 0; });
  return 1;
}

int PtrArray::SortInts(int from, int to) { return Sort(CompareInts, from, to); }

// Repairs the order after the element at i became smaller, provided the elements before it are
// sorted: 10 30 40 20 with i = 3 becomes 10 20 30 40 and returns 1. Equal neighbours are not
// swapped.
int PtrArray::BubbleUp(int i, PtrSortCompareFn cmp) {
  if (busy_ || !cmp || i < 1 || i >= count_) return -1;
  while (i > 0 && cmp(&storage_[i - 1], &storage_[i]) >= 1) {
    std::swap(storage_[i - 1], storage_[i]);
    --i;
  }
  return i;
}

int PtrArray::BubbleDown(int i, PtrSortCompareFn cmp) {
  if (busy_ || !cmp || i < 0 || i >= count_ - 1) return -1;
  while (i < count_ - 1 && cmp(&storage_[i], &storage_[i + 1]) >= 1) {
    std::swap(storage_[i], storage_[i + 1]);
    ++i;
  }
  return i;
}

// Every non-null element must be an IObject. Null slots are skipped but still use up an index.
BOOL PtrArray::Renumber(int from, int to) {
  int f, t;
  if (busy_ || !ClampRange(&f, &t, from, to)) return FALSE;
  for (int i = f; i < t; ++i)
    if (storage_[i]) static_cast<IObject*>(storage_[i])->SetTag(static_cast<DWORD>(i));
  return TRUE;
}

BOOL PtrArray::CopyFrom(const PtrArray& other) {
  if (busy_) return FALSE;
  if (&other == this) return TRUE;  // clearing first would empty both sides
  // Clear also removes this array's release callback, and the other's is not taken over, so the
  // copy shares the elements without releasing them.
  if (!Clear()) return FALSE;
  if (other.count_ == 0) return TRUE;
  if (!EnsureCapacity(other.count_)) return FALSE;
  std::memcpy(storage_, other.storage_, sizeof(PtrElem) * static_cast<size_t>(other.count_));
  count_ = other.count_;
  return TRUE;
}

void PtrArray::ReleaseDelete(PtrElem element, PtrArray*) {
  if (element) ::operator delete(element);
}

void PtrArray::ReleaseDestroy(PtrElem element, PtrArray*) {
  if (element) static_cast<IObject*>(element)->Destroy();
}

int PtrArray::CompareEqual(PtrElem key, const PtrElem* element) { return *element == key ? 0 : 1; }

int PtrArray::CompareTagEqual(PtrElem key, const PtrElem* element) {
  if (!*element) return 1;
  return static_cast<const IObject*>(*element)->GetTag() == static_cast<DWORD>(reinterpret_cast<uintptr_t>(key))
             ? 0
             : 1;
}

namespace {
// Compares instead of subtracting, which could overflow or lose high bits in the int result.
int Order(intptr_t a, intptr_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
intptr_t AsInt(PtrElem e) { return reinterpret_cast<intptr_t>(e); }
// A null element ranks as tag 0x7fffffff, behind all smaller tags, so sorting by tag never
// dereferences it.
intptr_t TagOf(PtrElem e) { return e ? static_cast<const IObject*>(e)->GetTag() : 0x7fffffff; }
}  // namespace

int PtrArray::CompareInt(PtrElem key, const PtrElem* element) { return Order(AsInt(key), AsInt(*element)); }

int PtrArray::CompareTag(PtrElem key, const PtrElem* element) {
  // The mask drops a sign extension: a key cast from -1 still equals the tag 0xFFFFFFFF where
  // pointers have 64 bits.
  return Order(static_cast<intptr_t>(reinterpret_cast<uintptr_t>(key) & 0xFFFFFFFFu), TagOf(*element));
}

int PtrArray::CompareInts(const PtrElem* a, const PtrElem* b) { return Order(AsInt(*a), AsInt(*b)); }

int PtrArray::CompareTags(const PtrElem* a, const PtrElem* b) { return Order(TagOf(*a), TagOf(*b)); }

// ---- MruCache

MruCache::MruCache(int limit) {
  if (limit >= 1) {
    limit_ = limit;
    Reserve(limit);
  }
}

// Afterwards the cache is unbounded and stores key1 itself until a limit and a create function are
// set again.
BOOL MruCache::Reset() {
  BOOL ok = PtrArray::Reset();
  create_ = nullptr;
  match_ = DefaultMatch;
  limit_ = 0;
  return ok;
}

BOOL MruCache::SetCapacity(int n) {
  if (n < 0) return FALSE;
  // Elements are ordered by last use, so cutting the tail drops the oldest: with 10 elements, a
  // limit of 4 releases 4 to 9. A limit of 0 releases nothing.
  if (n > 0 && n < GetCount()) Reserve(n);
  limit_ = n;
  return TRUE;
}

BOOL MruCache::DefaultMatch(PtrElem element, PtrElem key1, PtrElem, MruCache*) { return element == key1; }

PtrElem MruCache::Lookup(PtrElem key1, PtrElem key2) {
  if (IsBusy()) return nullptr;
  for (int i = 0; i < GetCount(); ++i) {
    if (match_(ElementAt(i), key1, key2, this)) {
      // The elements that were ahead of the hit each move back one place and keep their order.
      Move(0, i);
      return ElementAt(0);
    }
  }
  if (limit_ > 0) {
    int failures = 0;
    // Makes room before the new element is created, so a failing create_ still costs the evicted
    // one. Ten refused removals end the loop instead of letting it spin.
    while (GetCount() >= limit_) {
      if (!RemoveAt(GetCount() - 1) && ++failures >= 10) return nullptr;
    }
  }
  PtrElem element = key1;
  if (create_ && !create_(&element, key1, key2, this)) return nullptr;
  int at = Add(element);
  if (at < 0) return nullptr;
  Move(0, at);
  return element;
}
