// SAFEARRAY: descriptors, element data, locks and element access.
#include <cstddef>

#include "internal.h"

namespace kcom {
namespace {

// Our descriptors sit behind a 16-byte prefix that marks them as ours and,
// as on the platform, keeps the element type in the four bytes right
// before the descriptor (FADF_HAVEVARTYPE).
struct Prefix {
    uint32_t tag;
    // Pads the prefix to 16 bytes and keeps vt directly in front of the descriptor.
    uint32_t reserved[2];
    DWORD vt;
};
static_assert(sizeof(Prefix) == 16, "prefix keeps the descriptor aligned");
constexpr uint32_t kTag = 0x6B636F73u;
// With one of these flags set, the descriptor and data memory belong to someone else, so
// destroying the array must not free them.
constexpr USHORT kNotOwned = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED;
constexpr USHORT kElementKinds = FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;

// Plain pointer arithmetic, with no check that a prefix is really there. Callers look at the
// feature flags or the tag before relying on what they read.
Prefix* PrefixOf(SAFEARRAY* psa) {
    return reinterpret_cast<Prefix*>(psa) - 1;
}

size_t DescriptorSize(UINT dims) {
    // Counting starts at the offset of the bounds, because the structure already declares one
    // bound and its full size would count that twice. Three dimensions add three 8-byte bounds to
    // the offset.
    return offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
}

// Gives back a zeroed descriptor with only the tag and the dimension count set. The caller fills
// in features, element size and bounds before the array is used.
SAFEARRAY* NewDescriptor(UINT dims) {
    auto* p = static_cast<Prefix*>(Alloc(sizeof(Prefix) + DescriptorSize(dims), true));
    if (!p) return nullptr;
    p->tag = kTag;
    auto* psa = reinterpret_cast<SAFEARRAY*>(p + 1);
    psa->cDims = USHORT(dims);
    return psa;
}

void FreeDescriptor(SAFEARRAY* psa) {
    if (psa->fFeatures & kNotOwned) return;
    Prefix* p = PrefixOf(psa);
    // A descriptor without our tag did not come from NewDescriptor, so it is left alone.
    if (p->tag != kTag) return;
    p->tag = 0;
    Free(p);
}

// Elements in all dimensions; false when the count or its size overflows.
bool ElementCount(const SAFEARRAYBOUND* bounds, UINT dims, ULONG elemSize, size_t& count) {
    count = 1;
    for (UINT i = 0; i < dims; ++i) {
        if (__builtin_mul_overflow(count, size_t(bounds[i].cElements), &count)) return false;
    }
    // The byte size is computed only to detect overflow. Once this has succeeded, the caller can
    // multiply count by the element size without another check. Bounds 3 and 4 with 8-byte
    // elements give count 12 and 96 bytes.
    size_t bytes;
    return !__builtin_mul_overflow(count, size_t(elemSize), &bytes);
}

size_t ElementCount(const SAFEARRAY* psa) {
    size_t count = 0;
    ElementCount(psa->rgsabound, psa->cDims, psa->cbElements, count);
    return count;
}

BYTE* ElementAt(const SAFEARRAY* psa, size_t index) {
    return static_cast<BYTE*>(psa->pvData) + index * psa->cbElements;
}

// Frees what count elements from index on hold, and zeroes them.
void ReleaseElements(SAFEARRAY* psa, size_t index, size_t count) {
    // The feature flags choose how an element is released; elements of plain types hold nothing
    // and are just zeroed below.
    for (size_t i = index; i < index + count; ++i) {
        BYTE* e = ElementAt(psa, i);
        if (psa->fFeatures & FADF_BSTR) {
            SysFreeString(*reinterpret_cast<BSTR*>(e));
        } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
            if (auto* unk = *reinterpret_cast<IUnknown**>(e)) unk->Release();
        } else if (psa->fFeatures & FADF_VARIANT) {
            VariantClear(reinterpret_cast<VARIANT*>(e));
        }
    }
    // Zeroing leaves null pointers and empty variants behind, so a later release or copy into
    // these cells finds nothing to free twice.
    if (count) std::memset(ElementAt(psa, index), 0, count * psa->cbElements);
}

// Copies one element into zeroed (or released) storage.
HRESULT CopyElement(USHORT features, ULONG size, const BYTE* from, BYTE* to) {
    if (features & FADF_BSTR) {
        BSTR s = *reinterpret_cast<const BSTR*>(from);
        BSTR copy = nullptr;
        // Copying by byte length keeps embedded NULs and odd lengths. A null string stays null and
        // is not taken for a failed allocation.
        if (s && !(copy = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s))))
            return E_OUTOFMEMORY;
        *reinterpret_cast<BSTR*>(to) = copy;
    } else if (features & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* unk = *reinterpret_cast<IUnknown* const*>(from);
        if (unk) unk->AddRef();
        *reinterpret_cast<IUnknown**>(to) = unk;
    } else if (features & FADF_VARIANT) {
        // VariantCopy clears its destination first, which is why the target must already be a
        // valid, possibly empty, variant.
        return VariantCopy(reinterpret_cast<VARIANT*>(to), reinterpret_cast<const VARIANT*>(from));
    } else {
        std::memcpy(to, from, size);
    }
    return S_OK;
}

// The cell of the given indices (indices[0] is the first dimension, which
// varies fastest; the descriptor keeps its bounds last).
bool CellOf(const SAFEARRAY* psa, const LONG* indices, size_t& cell) {
    // Example with sizes 2 and 3 and both lower bounds 1: indices {2, 3} give offsets 1 and 2,
    // strides 1 and 2, and so cell 1 + 2 * 2 = 5, the last of six.
    cell = 0;
    size_t stride = 1;
    for (UINT d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - 1 - d];
        // The subtraction is done in 64 bits, since the distance between two LONG values can
        // exceed 32 bits.
        int64_t offset = int64_t(indices[d]) - b.lLbound;
        if (offset < 0 || offset >= int64_t(b.cElements)) return false;
        cell += size_t(offset) * stride;
        stride *= b.cElements;
    }
    return true;
}

// cLocks is a plain field of a public structure, so atomic access has to be layered on top. The
// lock, unlock, destroy and redim paths reach the count through here.
std::atomic_ref<ULONG> Locks(SAFEARRAY* psa) {
    return std::atomic_ref<ULONG>(psa->cLocks);
}

// Holds a lock for the length of one element access.
class Locked {
public:
    // The result of the lock call is ignored, so psa must be checked for null beforehand. The
    // destructor undoes the lock on every return path of the element functions.
    explicit Locked(SAFEARRAY* psa) : psa_(psa) { SafeArrayLock(psa); }
    ~Locked() { SafeArrayUnlock(psa_); }

private:
    SAFEARRAY* psa_;
};

}  // namespace
}  // namespace kcom

using namespace kcom;

// Returns null for an unsupported type, missing bounds, a dimension count outside 1 to 65535, an
// overflowing size or lack of memory; the caller can't tell these apart.
KCOM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
    ULONG size = ValueSize(vt);
    size_t count;
    if (!size || !bounds || dims == 0 || dims > 0xFFFF || !ElementCount(bounds, dims, size, count)) return nullptr;
    SAFEARRAY* psa = NewDescriptor(dims);
    if (!psa) return nullptr;
    PrefixOf(psa)->vt = vt;
    psa->fFeatures = FADF_HAVEVARTYPE | (vt == VT_BSTR       ? FADF_BSTR
                                         : vt == VT_UNKNOWN  ? FADF_UNKNOWN
                                         : vt == VT_DISPATCH ? FADF_DISPATCH
                                         : vt == VT_VARIANT  ? FADF_VARIANT
                                                             : 0);
    psa->cbElements = size;
    // Callers list the first dimension first, while the descriptor stores it last, so the order is
    // reversed here. CellOf and the bound getters rely on that.
    for (UINT i = 0; i < dims; ++i) psa->rgsabound[i] = bounds[dims - 1 - i];
    // An array with no elements is valid and keeps a null pvData.
    if (count && !(psa->pvData = Alloc(count * size, true))) {
        FreeDescriptor(psa);
        return nullptr;
    }
    return psa;
}

KCOM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG elements) {
    SAFEARRAYBOUND bound{elements, lbound};
    return SafeArrayCreate(vt, 1, &bound);
}

// A null array counts as destroyed. Locked arrays are refused, because someone may still hold a
// pointer into their data.
KCOM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    if (Locks(psa).load()) return DISP_E_ARRAYISLOCKED;
    if (psa->pvData) {
        ReleaseElements(psa, 0, ElementCount(psa));
        // Elements are released even when the memory is not ours; only the freeing of the block is
        // skipped. Such a descriptor survives this call, so pvData is cleared to keep it from
        // pointing at released contents.
        if (!(psa->fFeatures & kNotOwned)) Free(psa->pvData);
        psa->pvData = nullptr;
    }
    FreeDescriptor(psa);
    return S_OK;
}

// Makes a deep copy: strings are duplicated, interfaces get another reference and variants go
// through VariantCopy. Copying a null array succeeds with a null result.
KCOM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (!psa) return S_OK;
    SAFEARRAY* copy = NewDescriptor(psa->cDims);
    if (!copy) return E_OUTOFMEMORY;
    // The copy lives in memory allocated here, so the not-owned flags must go, or destroying it
    // would leak both blocks. The lock count is not copied either.
    copy->fFeatures = psa->fFeatures & ~kNotOwned;
    copy->cbElements = psa->cbElements;
    // Without the flag the four bytes before the source descriptor have no defined meaning, so
    // they are not read.
    if (psa->fFeatures & FADF_HAVEVARTYPE) PrefixOf(copy)->vt = PrefixOf(psa)->vt;
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    size_t count = ElementCount(psa);
    if (count && psa->pvData) {
        if (!(copy->pvData = Alloc(count * psa->cbElements, true))) {
            FreeDescriptor(copy);
            return E_OUTOFMEMORY;
        }
        for (size_t i = 0; i < count; ++i) {
            HRESULT hr = CopyElement(psa->fFeatures, psa->cbElements, ElementAt(psa, i), ElementAt(copy, i));
            if (FAILED(hr)) {
                // Cells not yet reached are still zero, so destroying the partial copy releases
                // just the elements already copied.
                SafeArrayDestroy(copy);
                return hr;
            }
        }
    }
    *out = copy;
    return S_OK;
}

KCOM_API HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    Locks(psa).fetch_add(1);
    return S_OK;
}

KCOM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (!psa) return E_INVALIDARG;
    auto locks = Locks(psa);
    ULONG n = locks.load();
    // The exchange loop keeps the count from dropping below zero when several threads unlock at
    // once. A failed exchange reloads n, and an unlock without a matching lock ends in
    // E_UNEXPECTED.
    while (n > 0) {
        if (locks.compare_exchange_weak(n, n - 1)) return S_OK;
    }
    return E_UNEXPECTED;
}

// The lock stays until SafeArrayUnaccessData. Until then destroy and redim refuse the array, which
// keeps the returned pointer valid. For an empty array that pointer is null.
KCOM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data) {
    if (!psa || !data) return E_INVALIDARG;
    SafeArrayLock(psa);
    *data = psa->pvData;
    return S_OK;
}

KCOM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) {
    return SafeArrayUnlock(psa);
}

KCOM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* lbound) {
    if (!psa || !lbound) return E_INVALIDARG;
    // Dimensions are numbered from 1 and stored in reverse, so dimension 1 of 3 is at index 2.
    if (dim == 0 || dim > psa->cDims) return DISP_E_BADINDEX;
    *lbound = psa->rgsabound[psa->cDims - dim].lLbound;
    return S_OK;
}

// The upper bound is inclusive: lower bound 1 with 5 elements gives 5, and an empty dimension
// gives one less than its lower bound.
KCOM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* ubound) {
    if (!psa || !ubound) return E_INVALIDARG;
    if (dim == 0 || dim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - dim];
    *ubound = LONG(int64_t(b.lLbound) + int64_t(b.cElements) - 1);
    return S_OK;
}

KCOM_API UINT SafeArrayGetDim(SAFEARRAY* psa) {
    return psa ? psa->cDims : 0;
}

KCOM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa) {
    return psa ? psa->cbElements : 0;
}

KCOM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt) {
    if (!psa || !vt) return E_INVALIDARG;
    // The recorded type comes first because the flags below can tell only strings, interfaces and
    // variants apart. A plain array without a recorded type therefore fails.
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        *vt = VARTYPE(PrefixOf(psa)->vt);
    } else if (psa->fFeatures & FADF_BSTR) {
        *vt = VT_BSTR;
    } else if (psa->fFeatures & FADF_DISPATCH) {
        *vt = VT_DISPATCH;
    } else if (psa->fFeatures & (FADF_UNKNOWN | FADF_HAVEIID)) {
        *vt = VT_UNKNOWN;
    } else if (psa->fFeatures & FADF_VARIANT) {
        *vt = VT_VARIANT;
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

// The caller receives its own copy and must free the string, interface or variant. Whatever the
// buffer held before is overwritten without being released.
KCOM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value) {
    if (!psa || !indices || !value) return E_INVALIDARG;
    Locked lock(psa);
    size_t cell;
    if (!CellOf(psa, indices, cell)) return DISP_E_BADINDEX;
    auto* to = static_cast<BYTE*>(value);
    // The caller's buffer may be uninitialized, and VariantCopy would try to clear whatever it
    // seems to hold.
    if (psa->fFeatures & FADF_VARIANT) VariantInit(reinterpret_cast<VARIANT*>(to));
    return CopyElement(psa->fFeatures, psa->cbElements, ElementAt(psa, cell), to);
}

KCOM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value) {
    // BSTR and interface elements are passed as the pointer itself, the
    // others by address; a null string or interface is a valid element.
    bool pointerKind = psa && (psa->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH));
    if (!psa || !indices || (!value && !pointerKind)) return E_INVALIDARG;
    Locked lock(psa);
    size_t cell;
    if (!CellOf(psa, indices, cell)) return DISP_E_BADINDEX;
    BYTE* to = ElementAt(psa, cell);
    if (psa->fFeatures & FADF_VARIANT)
        return VariantCopy(reinterpret_cast<VARIANT*>(to), static_cast<const VARIANT*>(value));
    if (!pointerKind) {
        std::memcpy(to, value, psa->cbElements);
        return S_OK;
    }
    BYTE fresh[sizeof(void*)];
    // CopyElement expects the address of a slot holding the pointer, hence the address of value.
    // Copying before the old element is released leaves the cell intact on failure and lets an
    // element be stored over itself.
    HRESULT hr = CopyElement(psa->fFeatures, psa->cbElements, reinterpret_cast<const BYTE*>(&value), fresh);
    if (FAILED(hr)) return hr;
    ReleaseElements(psa, cell, 1);
    std::memcpy(to, fresh, sizeof(void*));
    return S_OK;
}

// Replaces the bounds of the last dimension only, including its lower bound. Failures return
// before the descriptor changes.
KCOM_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* newBound) {
    if (!psa || !newBound || (psa->fFeatures & FADF_FIXEDSIZE)) return E_INVALIDARG;
    if (Locks(psa).load()) return DISP_E_ARRAYISLOCKED;
    // The last dimension is the slowest-varying one: its elements are whole
    // blocks at the end of the data, so only those change.
    size_t rest = 1, now = ElementCount(psa), wanted, bytes;
    // Index 0 holds the last dimension, so the product of the others starts at 1. For a 2 by 5
    // array cut to 2 by 3, rest is 2, now is 10 and wanted is 6, so elements 6 to 9 are released.
    for (UINT i = 1; i < psa->cDims; ++i) {
        if (__builtin_mul_overflow(rest, size_t(psa->rgsabound[i].cElements), &rest)) return E_OUTOFMEMORY;
    }
    if (__builtin_mul_overflow(rest, size_t(newBound->cElements), &wanted) ||
        __builtin_mul_overflow(wanted, size_t(psa->cbElements), &bytes))
        return E_OUTOFMEMORY;
    if (wanted > now && (psa->fFeatures & kNotOwned)) return E_INVALIDARG;  // not our block to grow
    if (wanted < now) {
        ReleaseElements(psa, wanted, now - wanted);  // the block keeps its size
    } else if (wanted > now) {
        // Growing may move the block; the lock check above ensures nobody holds a counted pointer
        // into it.
        void* grown = Realloc(psa->pvData, bytes, true);
        if (!grown) return E_OUTOFMEMORY;
        psa->pvData = grown;
    }
    psa->rgsabound[0] = *newBound;
    return S_OK;
}
