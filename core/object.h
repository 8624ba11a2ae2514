// Root of the program's own class family (two-stage release that runs once) and the growable
// pointer array with its queue, stack and most-recently-used cache.
#pragma once

#include <climits>

#include "platform/sys/types.h"

class IObject {
 public:
  IObject() = default;
  virtual ~IObject() { Close(); }
  IObject(const IObject&) = delete;
  IObject& operator=(const IObject&) = delete;

  // Releases resources; a derived Free ends with its base's.
  virtual BOOL Free() { return TRUE; }
  // Returns to the freshly constructed state; a derived Reset ends with its base's.
  virtual BOOL Reset() { return TRUE; }
  // Deletes the object (it must come from new).
  virtual void Destroy() { delete this; }

  // Free then Reset, exactly once; every destructor of the family calls it first, so the
  // most-derived Free and Reset run while the object is still of its own class.
  void Close();
  BOOL CallFree() { return Free(); }
  // Free and Reset (Reset only when Free succeeded); the object stays open and usable.
  BOOL Clear();
  void SetTag(DWORD value) { tag_ = value; }
  DWORD GetTag() const { return tag_; }
  bool IsOpen() const { return open_ != 0; }

 private:
  DWORD tag_ = 0;   // a free key of the owner
  DWORD open_ = 1;  // 0 once Close has run
};

class PtrArray;
// Elements are pointer-sized; objects are stored as IObject*, numbers cast through intptr_t.
typedef void* PtrElem;
// Called for every element that leaves the array; the array refuses changes meanwhile.
typedef void (*PtrReleaseFn)(PtrElem element, PtrArray* array);
// Search: key against the element at the address; 0 on a match (binary search: -1, 0, 1).
typedef int (*PtrKeyCompareFn)(PtrElem key, const PtrElem* element);
// Sort: two element addresses, negative, 0 or positive.
typedef int (*PtrSortCompareFn)(const PtrElem* a, const PtrElem* b);
// FindIf: 0 goes on, 1 found, anything else stops without a result.
typedef int (*PtrPredicateFn)(PtrElem element, PtrElem key, PtrArray* array);

class PtrArray : public IObject {
 public:
  PtrArray() = default;
  ~PtrArray() override { Close(); }

  BOOL Free() override;   // releases every element, keeps the storage zero-filled; 0 when busy
  BOOL Reset() override;  // drops the storage and the callback; 0 when busy

  BOOL IsBusy() const { return busy_; }
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  PtrElem* GetPtr(int i);
  PtrElem GetAt(int i) const;
  PtrElem ElementAt(int i) const { return storage_[i]; }  // caller has tested i
  void SetReleaseFunc(PtrReleaseFn fn) { release_ = fn; }

  int Add(PtrElem element);  // new index, -1 when busy or out of memory
  BOOL RemoveAt(int i);      // the callback runs after the element left the array
  PtrElem Take(int i);       // RemoveAt, returning the element (the callback has run on it)
  BOOL Swap(int i, int j);
  int Move(int to, int from);  // final index, -1 when refused
  int InsertAt(PtrElem element, int position);  // Add, then Move to the position; -1 refused
  BOOL Reserve(int n);
  BOOL EnsureCapacity(int n);
  BOOL ClampRange(int* outFrom, int* outTo, int from, int to) const;
  void ReleaseOne(PtrElem element);
  void ReleaseRange(int from, int to);

  int Find(PtrElem value) const;
  int FindIf(PtrElem key, PtrPredicateFn pred, int from = 0, int to = INT_MAX);
  int LFind(PtrElem key, PtrKeyCompareFn cmp, int from = 0, int to = INT_MAX) const;
  int BSearch(PtrElem key, PtrKeyCompareFn cmp, int from = 0, int to = INT_MAX) const;
  int Sort(PtrSortCompareFn cmp, int from = 0, int to = INT_MAX);  // 1, -1 busy, 0 nothing to sort
  int SortInts(int from = 0, int to = INT_MAX);
  int BubbleUp(int i, PtrSortCompareFn cmp);
  int BubbleDown(int i, PtrSortCompareFn cmp);
  BOOL Renumber(int from = 0, int to = INT_MAX);  // tag := index on every object of the range
  BOOL CopyFrom(const PtrArray& other);

  // Element callbacks and comparators offered with the array.
  static void ReleaseDelete(PtrElem element, PtrArray* array);   // ::operator delete, no destructor
  static void ReleaseDestroy(PtrElem element, PtrArray* array);  // IObject::Destroy
  static int CompareEqual(PtrElem key, const PtrElem* element);
  static int CompareTagEqual(PtrElem key, const PtrElem* element);
  static int CompareInt(PtrElem key, const PtrElem* element);
  static int CompareTag(PtrElem key, const PtrElem* element);
  static int CompareInts(const PtrElem* a, const PtrElem* b);
  static int CompareTags(const PtrElem* a, const PtrElem* b);

 private:
  PtrElem* storage_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  PtrReleaseFn release_ = nullptr;
  BOOL busy_ = FALSE;
};

class PtrQueueBase : public PtrArray {
 public:
  virtual PtrElem Peek() = 0;
  virtual PtrElem Pop() = 0;
};

// First in, first out (Add appends at the back).
class PtrQueue : public PtrQueueBase {
 public:
  ~PtrQueue() override { Close(); }
  PtrElem Peek() override { return GetAt(0); }
  PtrElem Pop() override { return GetCount() > 0 ? Take(0) : nullptr; }
};

// Last in, first out.
class PtrStack : public PtrQueueBase {
 public:
  ~PtrStack() override { Close(); }
  PtrElem Peek() override { return GetAt(GetCount() - 1); }
  PtrElem Pop() override { return GetCount() > 0 ? Take(GetCount() - 1) : nullptr; }
};

class MruCache;
typedef BOOL (*MruCreateFn)(PtrElem* out, PtrElem key1, PtrElem key2, MruCache* cache);
typedef BOOL (*MruMatchFn)(PtrElem element, PtrElem key1, PtrElem key2, MruCache* cache);

// Keeps the most recently looked-up element first; with a limit, the oldest fall out.
class MruCache : public PtrArray {
 public:
  MruCache() = default;
  explicit MruCache(int limit);  // MruCacheWithCapacity
  ~MruCache() override { Close(); }

  BOOL Reset() override;
  BOOL SetCapacity(int n);
  PtrElem Lookup(PtrElem key1, PtrElem key2);
  void SetCreateFunc(MruCreateFn fn) { create_ = fn; }
  void SetMatchFunc(MruMatchFn fn) { match_ = fn ? fn : DefaultMatch; }
  int GetLimit() const { return limit_; }

  static BOOL DefaultMatch(PtrElem element, PtrElem key1, PtrElem key2, MruCache* cache);

 private:
  int limit_ = 0;  // 0: unbounded
  MruCreateFn create_ = nullptr;
  MruMatchFn match_ = DefaultMatch;
};
