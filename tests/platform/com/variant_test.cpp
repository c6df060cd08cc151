// VARIANT clearing, copying and type conversion.
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "com_test_util.h"

namespace {

// Value makers for the conversion table.
VARIANT Of(VARTYPE vt, std::function<void(VARIANT&)> set = nullptr) {
    // The zeroed start matters: Same compares all 64 value bits, so bytes a narrower type does not
    // use must be zero. The type is written last, whatever the setter touched.
    VARIANT v{};
    if (set) set(v);
    v.vt = vt;
    return v;
}
VARIANT I4(LONG x) {
    return Of(VT_I4, [=](VARIANT& v) { v.lVal = x; });
}
VARIANT I8(LONGLONG x) {
    return Of(VT_I8, [=](VARIANT& v) { v.llVal = x; });
}
VARIANT UI8(ULONGLONG x) {
    return Of(VT_UI8, [=](VARIANT& v) { v.ullVal = x; });
}
VARIANT R8(double x) {
    return Of(VT_R8, [=](VARIANT& v) { v.dblVal = x; });
}
VARIANT R4(float x) {
    return Of(VT_R4, [=](VARIANT& v) { v.fltVal = x; });
}
VARIANT Date(double x) {
    return Of(VT_DATE, [=](VARIANT& v) { v.date = x; });
}
// True is stored as VARIANT_TRUE, which is -1 in 16 bits, not 1.
VARIANT Bool(bool x) {
    return Of(VT_BOOL, [=](VARIANT& v) { v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; });
}
// A currency value counts ten-thousandths, so 15000 units are 1.5.
VARIANT Cy(LONGLONG units) {
    return Of(VT_CY, [=](VARIANT& v) { v.cyVal.int64 = units; });
}
// The value is the 96-bit integer made of hi and lo, divided by ten to the power of scale:
// Dec(1234500, 4) is 123.45. A DECIMAL overlays the whole VARIANT and its first word shares
// storage with vt, so the fields are set one by one and the type is set last.
VARIANT Dec(ULONGLONG lo, BYTE scale, bool neg = false, ULONG hi = 0) {
    VARIANT v{};
    v.decVal.Lo64 = lo;
    v.decVal.Hi32 = hi;
    v.decVal.scale = scale;
    v.decVal.sign = neg ? 0x80 : 0;
    v.vt = VT_DECIMAL;
    return v;
}
// Copies just the bytes of T to the start of the value and leaves the rest zero. T must have the
// width of the type named by vt: -4 as a SHORT sets two bytes, but as an int it would set four and
// Same would no longer match.
template <class T>
VARIANT Small(VARTYPE vt, T x) {
    VARIANT v{};
    std::memcpy(&v.llVal, &x, sizeof x);
    v.vt = vt;
    return v;
}
// A text variant; the table frees it.
VARIANT Str(const char16_t* text) {
    return Of(VT_BSTR, [=](VARIANT& v) { v.bstrVal = SysAllocString(text); });
}

// Text for failure messages. Strings are taken by their stored length, and decimals field by
// field. Anything else is shown as raw bits and again read as a double, which means something only
// for types that hold one; 17 digits are enough to tell any two doubles apart.
std::string Describe(const VARIANT& v) {
    if (v.vt == VT_BSTR) return "BSTR \"" + Narrow(std::u16string(v.bstrVal, SysStringLen(v.bstrVal))) + "\"";
    char buf[96];
    if (v.vt == VT_DECIMAL)
        snprintf(buf, sizeof buf, "DECIMAL sign %x scale %u hi %u lo %llu", v.decVal.sign, v.decVal.scale,
                 v.decVal.Hi32, (unsigned long long)v.decVal.Lo64);
    else
        snprintf(buf, sizeof buf, "vt %u bits %016llx (%.17g)", v.vt, (unsigned long long)v.ullVal, v.dblVal);
    return buf;
}

// Compares representation, not numeric value. Decimals 1.5 with scale 1 and 1.50 with scale 2
// differ, and so do 0.0 and -0.0, since doubles are compared by their bits. Strings are compared
// by content and length, so the pointers may differ.
bool Same(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) return false;
    if (a.vt == VT_BSTR)
        return std::u16string(a.bstrVal, SysStringLen(a.bstrVal)) == std::u16string(b.bstrVal, SysStringLen(b.bstrVal));
    if (a.vt == VT_DECIMAL)
        return a.decVal.scale == b.decVal.scale && a.decVal.sign == b.decVal.sign && a.decVal.Hi32 == b.decVal.Hi32 &&
               a.decVal.Lo64 == b.decVal.Lo64;
    return a.ullVal == b.ullVal;
}

// One table row. It holds plain VARIANTs, so any strings in it stay allocated until RunTable
// clears them.
struct Conversion {
    VARIANT from;
    VARTYPE to;
    HRESULT hr;
    // Rows that expect an error leave this as {}, a zeroed VT_EMPTY, which can be cleared like the
    // others.
    VARIANT want;  // checked when hr succeeds
};

// Runs each row twice, once into an empty destination and once with source and destination the
// same, because the in-place case must not lose the source before the conversion has succeeded.
// The rows are cleared on the way, so a table can be run only once.
void RunTable(std::vector<Conversion>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
        Conversion& row = rows[i];
        // The trace names the row in every failure below it, as the checks themselves are shared
        // by the whole table.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + Describe(row.from) + " -> vt " + std::to_string(row.to));
        Var out;
        EXPECT_EQ(VariantChangeType(&out, &row.from, 0, row.to), row.hr);
        if (SUCCEEDED(row.hr))
            EXPECT_TRUE(Same(out, row.want)) << "got " << Describe(out) << ", want " << Describe(row.want);
        else
            EXPECT_EQ(out.vt, VT_EMPTY);  // a failed conversion leaves the destination alone

        // The same conversion in place.
        Var self;
        // Works on a copy, so that row.from is still there to compare with when the conversion
        // fails. If this copy fails, the remaining rows are not run.
        ASSERT_EQ(VariantCopy(&self, &row.from), S_OK);
        EXPECT_EQ(VariantChangeType(&self, &self, 0, row.to), row.hr);
        if (SUCCEEDED(row.hr))
            EXPECT_TRUE(Same(self, row.want)) << "in place: got " << Describe(self);
        else
            EXPECT_TRUE(Same(self, row.from)) << "in place failure changed the source";
        // Cleared only now, because the checks above still read both values.
        VariantClear(&row.from);
        VariantClear(&row.want);
    }
}

TEST(ComVariantChangeType, NumbersAndText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row is source, target type, expected result and expected value. Halves go to the even
    // neighbour: 1.5 and 2.5 both give 2, 3.5 gives 4 and -0.5 gives 0. Several rows sit at a
    // limit: 2^31 is one too many for VT_I4 but fits VT_UINT. Text too small for a double becomes
    // 0, while text too large overflows. As text the float 0.1f is "0.1", but as a double it keeps
    // the float's exact value.
    std::vector<Conversion> rows = {
        {I4(42), VT_BSTR, S_OK, Str(u"42")},
        {I4(-7), VT_R8, S_OK, R8(-7)},
        {R8(0.1), VT_BSTR, S_OK, Str(u"0.1")},
        {R8(-2.5), VT_BSTR, S_OK, Str(u"-2.5")},
        {R8(1e20), VT_BSTR, S_OK, Str(u"1E+20")},
        {R8(1.0 / 3), VT_BSTR, S_OK, Str(u"0.3333333333333333")},
        {R4(0.1f), VT_BSTR, S_OK, Str(u"0.1")},
        {R4(0.1f), VT_R8, S_OK, R8(double(0.1f))},
        {I8(std::numeric_limits<LONGLONG>::min()), VT_BSTR, S_OK, Str(u"-9223372036854775808")},
        {UI8(std::numeric_limits<ULONGLONG>::max()), VT_BSTR, S_OK, Str(u"18446744073709551615")},
        {Date(45000.5), VT_BSTR, S_OK, Str(u"45000.5")},
        {R8(45000.25), VT_DATE, S_OK, Date(45000.25)},
        {Str(u"45000.25"), VT_DATE, S_OK, Date(45000.25)},
        // text to numbers: trimmed, signed, with exponents; rounding half to even
        {Str(u" 12 "), VT_I4, S_OK, I4(12)},
        {Str(u"+12"), VT_I2, S_OK, Small<SHORT>(VT_I2, 12)},
        {Str(u"1.5"), VT_I4, S_OK, I4(2)},
        {Str(u"2.5"), VT_I4, S_OK, I4(2)},
        {Str(u"-2.5"), VT_I4, S_OK, I4(-2)},
        {Str(u"1e3"), VT_I4, S_OK, I4(1000)},
        {Str(u"0.1"), VT_R8, S_OK, R8(0.1)},
        {Str(u".5"), VT_R4, S_OK, R4(0.5f)},
        {Str(u"9223372036854775807"), VT_I8, S_OK, I8(std::numeric_limits<LONGLONG>::max())},
        {Str(u"18446744073709551615"), VT_UI8, S_OK, UI8(std::numeric_limits<ULONGLONG>::max())},
        {Str(u"1e-400"), VT_R8, S_OK, R8(0)},
        {Str(u"1e400"), VT_R8, DISP_E_OVERFLOW, {}},
        {Str(u"-1"), VT_UI4, DISP_E_OVERFLOW, {}},
        {Str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(u"12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Str(u""), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {Str(u"nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {Str(u"true"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        // ranges
        {I4(127), VT_I1, S_OK, Small<CHAR>(VT_I1, 127)},
        {I4(-129), VT_I1, DISP_E_OVERFLOW, {}},
        {I4(300), VT_UI1, DISP_E_OVERFLOW, {}},
        {I4(-1), VT_UI1, DISP_E_OVERFLOW, {}},
        {I4(65535), VT_UI2, S_OK, Small<USHORT>(VT_UI2, 65535)},
        {UI8(1ull << 31), VT_I4, DISP_E_OVERFLOW, {}},
        {UI8(1ull << 31), VT_UINT, S_OK, Small<UINT>(VT_UINT, 1u << 31)},
        {R8(2.5), VT_I4, S_OK, I4(2)},
        {R8(3.5), VT_I4, S_OK, I4(4)},
        {R8(-0.5), VT_I4, S_OK, I4(0)},
        {R8(1e10), VT_I4, DISP_E_OVERFLOW, {}},
        {R8(9.3e18), VT_I8, DISP_E_OVERFLOW, {}},
        {R8(nan), VT_I4, DISP_E_OVERFLOW, {}},
        {R8(1e39), VT_R4, DISP_E_OVERFLOW, {}},
        {R8(-1), VT_UI8, DISP_E_OVERFLOW, {}},
    };
    RunTable(rows);
}

TEST(ComVariantChangeType, BooleansEmptyAndNull) {
    // True is -1, so it becomes 255 or 65535 in an unsigned target, where the number -1 would
    // overflow. Text becomes a boolean either as the word, in any case and with blanks around it,
    // or as a number: "-2.5" is not zero, so it is true. Empty acts as zero or an empty string,
    // but null converts only to null. A real type without a conversion gives DISP_E_TYPEMISMATCH;
    // one that cannot be a target at all gives DISP_E_BADVARTYPE.
    std::vector<Conversion> rows = {
        {Bool(true), VT_BSTR, S_OK, Str(u"True")},
        {Bool(false), VT_BSTR, S_OK, Str(u"False")},
        {Bool(true), VT_I4, S_OK, I4(-1)},
        {Bool(true), VT_R8, S_OK, R8(-1)},
        // true sets every bit of an unsigned target
        {Bool(true), VT_UI1, S_OK, Small<BYTE>(VT_UI1, 255)},
        {Bool(true), VT_UI2, S_OK, Small<USHORT>(VT_UI2, 65535)},
        {I4(2), VT_BOOL, S_OK, Bool(true)},
        {R8(0), VT_BOOL, S_OK, Bool(false)},
        {Str(u"TRUE"), VT_BOOL, S_OK, Bool(true)},
        {Str(u"false"), VT_BOOL, S_OK, Bool(false)},
        {Str(u" False "), VT_BOOL, S_OK, Bool(false)},
        {Str(u"0"), VT_BOOL, S_OK, Bool(false)},
        {Str(u"-2.5"), VT_BOOL, S_OK, Bool(true)},
        {Str(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {Of(VT_EMPTY), VT_I4, S_OK, I4(0)},
        {Of(VT_EMPTY), VT_R8, S_OK, R8(0)},
        {Of(VT_EMPTY), VT_BOOL, S_OK, Bool(false)},
        {Of(VT_EMPTY), VT_BSTR, S_OK, Str(u"")},
        {Of(VT_EMPTY), VT_NULL, S_OK, Of(VT_NULL)},
        {Of(VT_NULL), VT_NULL, S_OK, Of(VT_NULL)},
        {Of(VT_NULL), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {Of(VT_NULL), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {Of(VT_NULL), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {I4(5), VT_EMPTY, S_OK, Of(VT_EMPTY)},
        {I4(5), VT_NULL, DISP_E_TYPEMISMATCH, {}},
        {Of(VT_ERROR, [](VARIANT& v) { v.scode = E_FAIL; }), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {I4(5), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
        {I4(5), VT_UNKNOWN, DISP_E_TYPEMISMATCH, {}},
        // types that do not exist, or cannot be a target
        {I4(5), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, {}},
        {I4(5), 15, DISP_E_BADVARTYPE, {}},
        {I4(5), VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {I4(5), 0x7F, DISP_E_BADVARTYPE, {}},
    };
    RunTable(rows);
}

TEST(ComVariantChangeType, CurrencyAndDecimal) {
    // Currency is scaled by 10000 before it is rounded: 1.23456 gives 12345.6 and so 12346,
    // 0.00005 gives 0.5 and so 0, 0.00015 gives 1.5 and so 2. The largest currency value is 2^63 -
    // 1 units, and one unit more overflows. Text to decimal keeps trailing zeros, so "123.4500"
    // has scale 4, while decimal to text drops them. A decimal source whose scale is above 28 is
    // an invalid argument, not an overflow.
    std::vector<Conversion> rows = {
        {R8(1.23456), VT_CY, S_OK, Cy(12346)},
        {R8(0.00005), VT_CY, S_OK, Cy(0)},  // half to even
        {R8(0.00015), VT_CY, S_OK, Cy(2)},
        {Cy(15000), VT_BSTR, S_OK, Str(u"1.5")},
        {Cy(-25000), VT_I4, S_OK, I4(-2)},
        {Cy(35000), VT_I4, S_OK, I4(4)},
        {Cy(12345), VT_R8, S_OK, R8(1.2345)},
        {Str(u"922337203685477.5807"), VT_CY, S_OK, Cy(std::numeric_limits<LONGLONG>::max())},
        {Str(u"922337203685477.5808"), VT_CY, DISP_E_OVERFLOW, {}},
        {I8(std::numeric_limits<LONGLONG>::max()), VT_CY, DISP_E_OVERFLOW, {}},
        {Str(u"123.4500"), VT_DECIMAL, S_OK, Dec(1234500, 4)},
        {Dec(1234500, 4), VT_BSTR, S_OK, Str(u"123.45")},
        {Dec(1234500, 4, true), VT_R8, S_OK, R8(-123.45)},
        {Dec(25, 1), VT_I4, S_OK, I4(2)},
        {Dec(35, 1, true), VT_I2, S_OK, Small<SHORT>(VT_I2, -4)},
        {I8(-42), VT_DECIMAL, S_OK, Dec(42, 0, true)},
        {R8(0.1), VT_DECIMAL, S_OK, Dec(1, 1)},
        {Cy(15000), VT_DECIMAL, S_OK, Dec(15000, 4)},
        {Dec(15, 1), VT_CY, S_OK, Cy(15000)},
        // 2^96 - 1 is the largest magnitude; more decimals than 28 are rounded off
        {Str(u"79228162514264337593543950335"), VT_DECIMAL, S_OK, Dec(~0ull, 0, false, ~0u)},
        {Str(u"79228162514264337593543950336"), VT_DECIMAL, DISP_E_OVERFLOW, {}},
        {Str(u"0.00000000000000000000000000015"), VT_DECIMAL, S_OK, Dec(2, 28)},
        {Str(u"1e30"), VT_DECIMAL, DISP_E_OVERFLOW, {}},
        {Dec(1, 29), VT_I4, E_INVALIDARG, {}},
    };
    RunTable(rows);
}

TEST(ComVariantChangeType, ByReferenceSourcesAreRead) {
    // The variant only points at x and owns nothing, so it is a plain VARIANT that is never
    // cleared.
    LONG x = 7;
    VARIANT ref{};
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &x;
    Var out;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Narrow(std::u16string(out.bstrVal, SysStringLen(out.bstrVal))), "7");

    Var inner;
    inner.vt = VT_BSTR;
    inner.bstrVal = SysAllocString(u"33");
    // Borrows inner through a pointer, so inner must stay alive for both conversions, and only
    // inner frees the string.
    VARIANT viaVariant{};
    viaVariant.vt = VT_VARIANT | VT_BYREF;
    viaVariant.pvarVal = &inner;
    Var number;
    ASSERT_EQ(VariantChangeType(&number, &viaVariant, 0, VT_I4), S_OK);
    EXPECT_EQ(number.vt, VT_I4);
    EXPECT_EQ(number.lVal, 33);
    // The same type through a reference is a copy of the text.
    Var text;
    ASSERT_EQ(VariantChangeType(&text, &viaVariant, 0, VT_BSTR), S_OK);
    // With a shared pointer, both variants would free the same string at the end of the test.
    EXPECT_NE(text.bstrVal, inner.bstrVal);
}

TEST(ComVariantChangeType, InterfacesConvertByQuery) {
    // The object starts with one reference, its own. The block below adds one for unk and one for
    // copy, which makes 3, and the end of the block must bring it back to 1.
    Counted object;
    {
        Var unk;
        unk.vt = VT_UNKNOWN;
        unk.punkVal = &object;
        // The variant releases its pointer when it goes, so it needs a reference of its own;
        // assigning punkVal does not take one.
        object.AddRef();
        Var disp;
        EXPECT_EQ(VariantChangeType(&disp, &unk, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);  // no IDispatch
        Var copy;
        ASSERT_EQ(VariantChangeType(&copy, &unk, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(copy.punkVal, static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.refs, 3u);
    }
    EXPECT_EQ(object.refs, 1u);
}

TEST(ComVariant, CopyIsDeepAndClearReleases) {
    Counted object;
    Var text;
    text.vt = VT_BSTR;
    // Made with an explicit length because the text has a zero inside; a copy that stopped there
    // would have length 1 instead of 3.
    text.bstrVal = SysAllocStringLen(u"a\0b", 3);
    Var copy;
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    ASSERT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    EXPECT_EQ(SysStringLen(copy.bstrVal), 3u);
    // Three characters of two bytes each.
    EXPECT_EQ(std::memcmp(copy.bstrVal, text.bstrVal, 6), 0);

    // Copying over a value frees the old one; an interface gains a reference.
    Var unk;
    unk.vt = VT_UNKNOWN;
    unk.punkVal = &object;
    // The count goes from 1 to 2 here, to 3 with the copy, back to 2 when the copy is cleared and
    // to 1 when unk is.
    object.AddRef();
    ASSERT_EQ(VariantCopy(&copy, &unk), S_OK);
    EXPECT_EQ(object.refs, 3u);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
    EXPECT_EQ(object.refs, 2u);
    // Copying a variant onto itself must neither drop nor add a reference, so the count stays at
    // 2.
    EXPECT_EQ(VariantCopy(&unk, &unk), S_OK);
    EXPECT_EQ(object.refs, 2u);
    VariantClear(&unk);
    EXPECT_EQ(object.refs, 1u);

    // A null string copies as a null string.
    Var nullText;
    // A null BSTR is a valid empty string, so the copy must keep both the type and the null
    // pointer.
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    ASSERT_EQ(VariantCopy(&copy, &nullText), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_EQ(copy.bstrVal, nullptr);
}

TEST(ComVariant, ArraysAreCopiedAndDestroyed) {
    Var array;
    array.vt = VT_ARRAY | VT_BSTR;
    // Two elements with lower bound 0. Only index 1 is filled; element 0 stays a null string,
    // which the copy has to cope with too.
    array.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    LONG i = 1;
    Bstr two(SysAllocString(u"two"));
    // The array stores its own copy of the string, so two still owns the one it was made with.
    ASSERT_EQ(SafeArrayPutElement(array.parray, &i, two.get()), S_OK);
    Var copy;
    ASSERT_EQ(VariantCopy(&copy, &array), S_OK);
    EXPECT_NE(copy.parray, array.parray);
    BSTR got = nullptr;
    // Returns a fresh copy of the element that belongs to the caller, hence the SysFreeString
    // below.
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &i, &got), S_OK);
    EXPECT_EQ(std::u16string(got, SysStringLen(got)), u"two");
    SysFreeString(got);

    // A locked array cannot go: the variant keeps it.
    SafeArrayLock(array.parray);
    EXPECT_EQ(VariantClear(&array), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(array.vt, VT_ARRAY | VT_BSTR);
    // Unlocked again so that the variant can destroy its array at the end of the test.
    SafeArrayUnlock(array.parray);
}

TEST(ComVariant, FailedCopyLeavesTheDestination) {
    Var text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"source");
    Var dest;
    dest.vt = VT_I4;
    dest.lVal = 9;
    // Armed after the source string has been made, so the allocation that fails is the one for the
    // copy.
    KcomTestFailAllocationAfter(1);
    EXPECT_EQ(VariantCopy(&dest, &text), E_OUTOFMEMORY);
    EXPECT_EQ(dest.vt, VT_I4);
    EXPECT_EQ(dest.lVal, 9);
    KcomTestFailAllocationAfter(1);
    // In place, the number may be replaced only once the new string exists; otherwise a failed
    // allocation would lose the 9.
    EXPECT_EQ(VariantChangeType(&dest, &dest, 0, VT_BSTR), E_OUTOFMEMORY);
    EXPECT_EQ(dest.vt, VT_I4);
    EXPECT_EQ(KcomTestFailAllocationAfter(0), 0);
}

TEST(ComVariant, BadTypesAreRefused) {
    VARIANT bad{};
    // 15 lies in a gap of the type numbers, between VT_DECIMAL at 14 and VT_I1 at 16.
    bad.vt = 15;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    Var dest;
    EXPECT_EQ(VariantCopy(&dest, &bad), DISP_E_BADVARTYPE);
    bad.vt = VT_VARIANT;  // only by reference or in an array
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(nullptr, &dest), E_INVALIDARG);
}

}  // namespace
