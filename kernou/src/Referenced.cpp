/*
 * Counts references atomically and ends an object with delete this, so counted objects must come
 * from new.
 */
#include "kernou/Referenced.h"

namespace qel {

CReferenced::~CReferenced() = default;

void CReferenced::Ref() const { ++m_refCount; }

void CReferenced::Unref() const {
    // A count of 0 drops to -1 and also deletes.
    if (--m_refCount <= 0) delete this;
}

void CReferenced::UnrefNoDelete() const { --m_refCount; }

}  // namespace qel
