// SAFEARRAY descriptors, bounds, locks, element access and copies.
#include "com_test_util.h"

namespace {

// Destroys an array at the end of a scope.
struct Array {
    // Owned by this holder. It may be null after a failed creation, since destroying null also
    // returns S_OK.
    SAFEARRAY* psa;
    explicit Array(SAFEARRAY* p) : psa(p) {}
    Array(const Array&) = delete;
    Array& operator=(const Array&) = delete;
    // Destroying a locked array fails, so this check also catches a test that leaves a lock
    // behind.
    ~Array() { EXPECT_EQ(SafeArrayDestroy(psa), S_OK); }
};

TEST(ComSafeArray, BoundsOfEveryDimension) {
    // Each pair is the element count, then the lower bound.
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};  // dimension 1: 1..3, dimension 2: -1..0
    Array a(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_NE(a.psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a.psa), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(a.psa), 4u);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(a.psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(a.psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(SafeArrayGetLBound(a.psa, 2, &lo), S_OK);
    // The upper bound is lower bound plus count minus 1: here -1 + 2 - 1 = 0.
    EXPECT_EQ(SafeArrayGetUBound(a.psa, 2, &hi), S_OK);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 0);
    // Dimensions are numbered from 1, so with two of them both 0 and 3 are out of range.
    EXPECT_EQ(SafeArrayGetLBound(a.psa, 0, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.psa, 3, &hi), DISP_E_BADINDEX);
    // The descriptor keeps the bounds last dimension first, as the platform does.
    EXPECT_EQ(a.psa->rgsabound[0].cElements, 2u);
    EXPECT_EQ(a.psa->rgsabound[1].lLbound, 1);

    // The element type: a feature bit, and the four bytes before the descriptor.
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(a.psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);
    EXPECT_TRUE(a.psa->fFeatures & FADF_HAVEVARTYPE);
    DWORD stored;
    std::memcpy(&stored, reinterpret_cast<const BYTE*>(a.psa) - 4, 4);
    EXPECT_EQ(stored, DWORD(VT_I4));
}

TEST(ComSafeArray, ElementsLieFirstDimensionFastest) {
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};
    Array a(SafeArrayCreate(VT_I4, 2, bounds));
    for (LONG j = -1; j <= 0; ++j) {
        for (LONG i = 1; i <= 3; ++i) {
            LONG idx[2] = {i, j};
            // Encodes both indices in the value, so each element tells where it was put: {1, -1}
            // holds 9 and {3, 0} holds 30.
            LONG value = 10 * i + j;
            ASSERT_EQ(SafeArrayPutElement(a.psa, idx, &value), S_OK);
        }
    }
    LONG* data = nullptr;
    // Takes a lock along with the pointer; without the matching unaccess call the destructor's
    // destroy would be refused.
    ASSERT_EQ(SafeArrayAccessData(a.psa, reinterpret_cast<void**>(&data)), S_OK);
    // The offset is (i - 1) + 3 * (j + 1). Index {2, 0} gives 1 + 3 = 4, and data[4] is 20.
    EXPECT_EQ(std::vector<LONG>(data, data + 6), (std::vector<LONG>{9, 19, 29, 10, 20, 30}));
    EXPECT_EQ(SafeArrayUnaccessData(a.psa), S_OK);

    LONG idx[2] = {2, 0}, got = 0;
    EXPECT_EQ(SafeArrayGetElement(a.psa, idx, &got), S_OK);
    EXPECT_EQ(got, 20);
    // Each pair is one step outside one dimension. {0, 0} would compute to offset 2, which lies
    // inside the data, so a check of the final offset alone would miss it; every index must be
    // tested against its own bounds.
    LONG outside[][2] = {{0, 0}, {4, 0}, {1, -2}, {1, 1}};
    for (auto& bad : outside) {
        EXPECT_EQ(SafeArrayGetElement(a.psa, bad, &got), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPutElement(a.psa, bad, &got), DISP_E_BADINDEX);
    }
    EXPECT_EQ(a.psa->cLocks, 0u);  // element access does not leave a lock behind
}

// Uses a bare pointer instead of the holder because the test destroys the array itself, once in
// vain and once for good.
TEST(ComSafeArray, LocksGuardDestroyAndRedim) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 0, 4);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayLock(psa), S_OK);
    void* data = nullptr;
    EXPECT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    // Locks are counted, and Lock and AccessData raise the same count, so two releases are needed
    // before the array can be resized or destroyed.
    EXPECT_EQ(psa->cLocks, 2u);
    SAFEARRAYBOUND bigger{8, 0};
    EXPECT_EQ(SafeArrayRedim(psa, &bigger), DISP_E_ARRAYISLOCKED);
    // A refused destroy must leave the array whole, as the calls below go on using it.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayUnlock(psa), S_OK);
    // The count is already 0 and must not wrap below it.
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(ComSafeArray, StringsAreCopiedInAndOut) {
    Array a(SafeArrayCreateVector(VT_BSTR, 5, 2));
    EXPECT_TRUE(a.psa->fFeatures & FADF_BSTR);
    Bstr text(SysAllocString(u"alpha"));
    LONG i = 5;
    // A string element is passed as the BSTR itself, not as its address, unlike the LONG values
    // above. Index 5 is the lower bound, so this is the first slot.
    ASSERT_EQ(SafeArrayPutElement(a.psa, &i, text.get()), S_OK);
    ASSERT_EQ(SafeArrayPutElement(a.psa, &i, text.get()), S_OK);  // replaces (and frees) the first copy
    BSTR stored = static_cast<BSTR*>(a.psa->pvData)[0];
    EXPECT_NE(stored, text.get());
    Bstr got;
    // Reading does take the address of a BSTR, and the caller owns the copy it receives.
    ASSERT_EQ(SafeArrayGetElement(a.psa, &i, &got), S_OK);
    EXPECT_EQ(got.text(), u"alpha");
    EXPECT_NE(got.get(), stored);
    i = 6;
    ASSERT_EQ(SafeArrayPutElement(a.psa, &i, nullptr), S_OK);  // a null string is an element too

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(a.psa, &copy), S_OK);
    // Takes over the copy, so both arrays are destroyed separately and must not share a string.
    Array c(copy);
    EXPECT_NE(static_cast<BSTR*>(copy->pvData)[0], stored);
    // A null element stays null in the copy and does not become an allocated empty string.
    EXPECT_EQ(static_cast<BSTR*>(copy->pvData)[1], nullptr);
    VARTYPE vt;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
}

// Follows one reference count through put, copy, get and destroy; each array element or variant
// that holds the object accounts for exactly one reference.
TEST(ComSafeArray, InterfacesAndVariantsHoldReferences) {
    Counted object;
    {
        Array units(SafeArrayCreateVector(VT_UNKNOWN, 0, 1));
        LONG i = 0;
        // Like a BSTR, an interface pointer is passed directly and not by address. The array adds
        // its own reference: 1 becomes 2.
        ASSERT_EQ(SafeArrayPutElement(units.psa, &i, static_cast<IUnknown*>(&object)), S_OK);
        EXPECT_EQ(object.refs, 2u);
        SAFEARRAY* copy = nullptr;
        ASSERT_EQ(SafeArrayCopy(units.psa, &copy), S_OK);
        EXPECT_EQ(object.refs, 3u);
        EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
        EXPECT_EQ(object.refs, 2u);

        Array variants(SafeArrayCreateVector(VT_VARIANT, 0, 2));
        Var v;
        v.vt = VT_UNKNOWN;
        v.punkVal = &object;
        // The variant needs a reference of its own because its destructor releases one. This makes
        // 3, the put below makes 4 and the get makes 5.
        object.AddRef();
        ASSERT_EQ(SafeArrayPutElement(variants.psa, &i, &v), S_OK);
        EXPECT_EQ(object.refs, 4u);
        Var back;
        ASSERT_EQ(SafeArrayGetElement(variants.psa, &i, &back), S_OK);
        EXPECT_EQ(back.punkVal, static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.refs, 5u);
    }
    // Leaving the block released four references: those of back, v, the variant array and the
    // unknown array, 5 down to 1.
    EXPECT_EQ(object.refs, 1u);
}

TEST(ComSafeArray, RedimChangesTheLastDimension) {
    Array a(SafeArrayCreateVector(VT_BSTR, 0, 3));
    for (LONG i = 0; i < 3; ++i) {
        Bstr s(SysAllocString(i == 0 ? u"a" : i == 1 ? u"b" : u"c"));
        ASSERT_EQ(SafeArrayPutElement(a.psa, &i, s.get()), S_OK);
    }
    // Growing keeps the existing strings and sets the new slots to null, which for a BSTR array
    // means empty elements that can be freed or replaced.
    SAFEARRAYBOUND grown{5, 0};
    ASSERT_EQ(SafeArrayRedim(a.psa, &grown), S_OK);
    auto* items = static_cast<BSTR*>(a.psa->pvData);
    EXPECT_EQ(std::u16string(items[2]), u"c");
    EXPECT_EQ(items[3], nullptr);
    EXPECT_EQ(items[4], nullptr);
    // Elements are kept by position, not by index: the first string, once at index 0, is now at
    // index 10, the only one left.
    SAFEARRAYBOUND shrunk{1, 10};  // the dropped strings are freed
    ASSERT_EQ(SafeArrayRedim(a.psa, &shrunk), S_OK);
    LONG lo, hi;
    SafeArrayGetLBound(a.psa, 1, &lo);
    SafeArrayGetUBound(a.psa, 1, &hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 10);
    EXPECT_EQ(std::u16string(static_cast<BSTR*>(a.psa->pvData)[0]), u"a");

    // Dimension 1 is 0..1 and dimension 2 is 0..0. The resize below applies to dimension 2, which
    // becomes 0..2, while dimension 1 must stay as it was.
    SAFEARRAYBOUND bounds[2] = {{2, 0}, {1, 0}};
    Array m(SafeArrayCreate(VT_I2, 2, bounds));
    SAFEARRAYBOUND rows{3, 0};
    ASSERT_EQ(SafeArrayRedim(m.psa, &rows), S_OK);
    SafeArrayGetUBound(m.psa, 2, &hi);
    EXPECT_EQ(hi, 2);
    SafeArrayGetUBound(m.psa, 1, &hi);
    EXPECT_EQ(hi, 1);
    // The last element of the new shape: offset 1 + 2 * 2 = 5 of 6, beyond the two elements first
    // allocated.
    LONG last[2] = {1, 2};
    SHORT value = 77;
    EXPECT_EQ(SafeArrayPutElement(m.psa, last, &value), S_OK);

    // Marks the array as fixed in size by hand, only for the refusal check. The flag is removed
    // again so that the holder destroys the array with its original features.
    m.psa->fFeatures |= FADF_FIXEDSIZE;
    EXPECT_EQ(SafeArrayRedim(m.psa, &rows), E_INVALIDARG);
    m.psa->fFeatures &= ~FADF_FIXEDSIZE;
}

TEST(ComSafeArray, RefusedShapesAndMissingArguments) {
    SAFEARRAYBOUND bound{2, 0};
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // The two counts multiplied still just fit in 64 bits, but times the size of a VARIANT they
    // overflow. Creation must notice this and not allocate a wrapped, smaller size.
    SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayGetDim(nullptr), 0u);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    // The non-null start value shows that copying a null array succeeds and writes null.
    SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    VARTYPE vt;
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);

    // A count of zero is a valid shape with a real descriptor; its upper bound is 0 + 0 - 1 = -1,
    // one below the lower bound.
    Array empty(SafeArrayCreateVector(VT_R8, 0, 0));
    ASSERT_NE(empty.psa, nullptr);
    LONG hi = 0;
    EXPECT_EQ(SafeArrayGetUBound(empty.psa, 1, &hi), S_OK);
    EXPECT_EQ(hi, -1);
}

TEST(ComSafeArray, AllocationFailuresLeaveNothingBehind) {
    // The descriptor, then the data.
    for (LONG n : {1, 2}) {
        // With n = 1 the first allocation fails, with n = 2 the first succeeds and the second
        // fails.
        KcomTestFailAllocationAfter(n);
        EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 3), nullptr);
    }
    Array a(SafeArrayCreateVector(VT_BSTR, 0, 3));
    for (LONG i = 0; i < 3; ++i) {
        Bstr s(SysAllocString(u"text"));
        SafeArrayPutElement(a.psa, &i, s.get());
    }
    // Descriptor, data, and then each string of the copy in turn.
    for (LONG n = 1; n <= 5; ++n) {
        // The copy makes 2 + 3 = 5 allocations, so n = 3 to 5 fail at the first, second and third
        // string, the later ones with part of the copy already filled.
        SCOPED_TRACE(n);
        // Reset to a non-null value each round, so that null afterwards shows the failed copy
        // cleared its output.
        SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(1);
        KcomTestFailAllocationAfter(n);
        EXPECT_EQ(SafeArrayCopy(a.psa, &copy), E_OUTOFMEMORY);
        EXPECT_EQ(copy, nullptr);
    }
    SAFEARRAY* copy = nullptr;
    // With no failure set the same source copies normally, so the five failed attempts did not
    // damage it.
    EXPECT_EQ(SafeArrayCopy(a.psa, &copy), S_OK);
    SafeArrayDestroy(copy);
    EXPECT_EQ(KcomTestFailAllocationAfter(0), 0);
}

}  // namespace
