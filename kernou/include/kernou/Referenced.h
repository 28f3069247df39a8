// Intrusive reference counting for the objects of the sibling libraries.
// An object made with new starts with no reference; the last Unref deletes it.
#pragma once

#include <atomic>
#include <utility>

#include "kernou/KernouExport.h"

namespace qel {

class KERNOU_API CReferenced {
public:
    CReferenced() : m_refCount(0) {}
    CReferenced(const CReferenced&) : m_refCount(0) {}
    CReferenced& operator=(const CReferenced&) { return *this; }

    virtual void Ref() const;
    // Drops one reference and deletes the object with the last one.
    virtual void Unref() const;
    // Drops one reference without ever deleting.
    virtual void UnrefNoDelete() const;

    int GetRefCount() const { return m_refCount.load(); }

protected:
    virtual ~CReferenced();

private:
    mutable std::atomic<int> m_refCount;
};

template <class T>
class CRefPtr {
public:
    CRefPtr() : m_ptr(nullptr) {}
    CRefPtr(T* p) : m_ptr(p) { if (m_ptr) m_ptr->Ref(); }
    CRefPtr(const CRefPtr& o) : m_ptr(o.m_ptr) { if (m_ptr) m_ptr->Ref(); }
    CRefPtr(CRefPtr&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }
    template <class U>
    CRefPtr(const CRefPtr<U>& o) : m_ptr(o.get()) { if (m_ptr) m_ptr->Ref(); }
    ~CRefPtr() { release(); }

    CRefPtr& operator=(const CRefPtr& o) { assign(o.m_ptr); return *this; }
    CRefPtr& operator=(CRefPtr&& o) noexcept {
        if (this != &o) {
            release();
            m_ptr = o.m_ptr;
            o.m_ptr = nullptr;
        }
        return *this;
    }
    CRefPtr& operator=(T* p) { assign(p); return *this; }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }
    bool valid() const { return m_ptr != nullptr; }

    // Unrefs the held object and clears the pointer.
    void release() {
        T* p = m_ptr;
        m_ptr = nullptr;
        if (p) p->Unref();
    }

    bool operator==(const CRefPtr& o) const { return m_ptr == o.m_ptr; }
    bool operator!=(const CRefPtr& o) const { return m_ptr != o.m_ptr; }
    bool operator==(const T* p) const { return m_ptr == p; }
    bool operator!=(const T* p) const { return m_ptr != p; }
    bool operator<(const CRefPtr& o) const { return m_ptr < o.m_ptr; }

private:
    void assign(T* p) {
        if (p == m_ptr) return;
        T* old = m_ptr;
        m_ptr = p;
        if (m_ptr) m_ptr->Ref();
        if (old) old->Unref();
    }

    T* m_ptr;
};

}  // namespace qel
