// Component object model stand-in: the binary conventions of the Windows
// component runtime (interface layout, identifiers, result codes, BSTR,
// VARIANT, SAFEARRAY) and the runtime functions that hosts and components
// call. Interfaces are structs of pure virtual functions in the standard
// vtable order, so any host written against plain COM conventions works.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(KCOM_BUILD)
#define KCOM_API extern "C" __attribute__((visibility("default")))
#else
#define KCOM_API extern "C"
#endif
#define STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT
#define STDMETHOD(name) virtual HRESULT STDMETHODCALLTYPE name
#define STDMETHOD_(type, name) virtual type STDMETHODCALLTYPE name

// ---------------------------------------------------------------- integers
typedef int32_t HRESULT;
typedef int32_t SCODE;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef int32_t BOOL;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef char CHAR;
typedef float FLOAT;
typedef double DOUBLE;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef double DATE;
typedef int16_t VARIANT_BOOL;
typedef uint16_t VARTYPE;
typedef uint32_t LCID;
typedef uint16_t LANGID;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef ULONG_PTR SIZE_T;

typedef char16_t WCHAR;
typedef char16_t OLECHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
typedef OLECHAR* BSTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

static_assert(sizeof(WCHAR) == 2, "WCHAR is 16-bit");
static_assert(sizeof(VARIANT_BOOL) == 2, "VARIANT_BOOL is 16-bit");

// ---------------------------------------------------------------- result codes
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define MAKE_HRESULT(sev, fac, code) \
    ((HRESULT)(((uint32_t)(sev) << 31) | ((uint32_t)(fac) << 16) | ((uint32_t)(code))))
#define HRESULT_FROM_WIN32(x) \
    ((HRESULT)(x) <= 0 ? (HRESULT)(x) : (HRESULT)(((uint32_t)(x)&0x0000FFFFu) | 0x80070000u))

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = (HRESULT)0x80004001u;
constexpr HRESULT E_NOINTERFACE = (HRESULT)0x80004002u;
constexpr HRESULT E_POINTER = (HRESULT)0x80004003u;
constexpr HRESULT E_ABORT = (HRESULT)0x80004004u;
constexpr HRESULT E_FAIL = (HRESULT)0x80004005u;
constexpr HRESULT E_PENDING = (HRESULT)0x8000000Au;
constexpr HRESULT E_UNEXPECTED = (HRESULT)0x8000FFFFu;
constexpr HRESULT E_ACCESSDENIED = (HRESULT)0x80070005u;
constexpr HRESULT E_HANDLE = (HRESULT)0x80070006u;
constexpr HRESULT E_OUTOFMEMORY = (HRESULT)0x8007000Eu;
constexpr HRESULT E_INVALIDARG = (HRESULT)0x80070057u;
constexpr HRESULT CLASS_E_NOAGGREGATION = (HRESULT)0x80040110u;
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = (HRESULT)0x80040111u;
constexpr HRESULT REGDB_E_READREGDB = (HRESULT)0x80040150u;
constexpr HRESULT REGDB_E_WRITEREGDB = (HRESULT)0x80040151u;
constexpr HRESULT REGDB_E_CLASSNOTREG = (HRESULT)0x80040154u;
constexpr HRESULT REGDB_E_IIDNOTREG = (HRESULT)0x80040155u;
constexpr HRESULT SELFREG_E_CLASS = (HRESULT)0x80040201u;
constexpr HRESULT CO_E_CLASSSTRING = (HRESULT)0x800401F3u;
constexpr HRESULT CO_E_DLLNOTFOUND = (HRESULT)0x800401F8u;
constexpr HRESULT CO_E_ERRORINDLL = (HRESULT)0x800401F9u;
constexpr HRESULT CONNECT_E_NOCONNECTION = (HRESULT)0x80040200u;
constexpr HRESULT CONNECT_E_ADVISELIMIT = (HRESULT)0x80040201u;
constexpr HRESULT CONNECT_E_CANNOTCONNECT = (HRESULT)0x80040202u;
constexpr HRESULT DISP_E_TYPEMISMATCH = (HRESULT)0x80020005u;
constexpr HRESULT DISP_E_PARAMNOTFOUND = (HRESULT)0x80020004u;
constexpr HRESULT DISP_E_BADVARTYPE = (HRESULT)0x80020008u;
constexpr HRESULT DISP_E_OVERFLOW = (HRESULT)0x8002000Au;
constexpr HRESULT DISP_E_BADINDEX = (HRESULT)0x8002000Bu;
constexpr HRESULT DISP_E_ARRAYISLOCKED = (HRESULT)0x8002000Du;
constexpr HRESULT STG_E_INVALIDFUNCTION = (HRESULT)0x80030001u;
constexpr HRESULT STG_E_READFAULT = (HRESULT)0x8003001Eu;
constexpr HRESULT STG_E_WRITEFAULT = (HRESULT)0x8003001Du;
constexpr HRESULT STG_E_MEDIUMFULL = (HRESULT)0x80030070u;
constexpr HRESULT STG_E_INVALIDPOINTER = (HRESULT)0x80030009u;
constexpr HRESULT STG_E_INVALIDPARAMETER = (HRESULT)0x80030057u;
constexpr HRESULT STG_E_SEEKERROR = (HRESULT)0x80030019u;
constexpr HRESULT STG_E_ACCESSDENIED = (HRESULT)0x80030005u;

// ---------------------------------------------------------------- identifiers
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
typedef GUID IID;
typedef GUID CLSID;
typedef GUID CATID;
typedef const GUID& REFCATID;
typedef GUID* LPGUID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) at
// compile time, so identifiers read in code as they are written everywhere.
namespace kcom_detail {
constexpr uint32_t hexval(char c) {
    return (c >= '0' && c <= '9')   ? uint32_t(c - '0')
           : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
           : (c >= 'A' && c <= 'F') ? uint32_t(c - 'A' + 10)
                                    : throw "bad hex digit in identifier";
}
constexpr uint32_t hexn(const char* s, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 4) | hexval(s[i]);
    return v;
}
constexpr GUID parse(const char* s) {
    if (s[0] == '{') ++s;
    GUID g{};
    g.Data1 = hexn(s, 8);
    g.Data2 = uint16_t(hexn(s + 9, 4));
    g.Data3 = uint16_t(hexn(s + 14, 4));
    g.Data4[0] = uint8_t(hexn(s + 19, 2));
    g.Data4[1] = uint8_t(hexn(s + 21, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(hexn(s + 24 + 2 * i, 2));
    return g;
}
}  // namespace kcom_detail
consteval GUID MakeGuid(const char* text) { return kcom_detail::parse(text); }

// Declares (or, with a definition, defines) a named identifier constant.
#define KCOM_DEFINE_GUID(name, text) inline constexpr GUID name = MakeGuid(text)

KCOM_DEFINE_GUID(GUID_NULL, "{00000000-0000-0000-0000-000000000000}");
#define CLSID_NULL GUID_NULL
#define IID_NULL GUID_NULL

// Binds an interface struct to its identifier: __uuidof-style lookup.
template <class T> struct KcomIID;
#define KCOM_INTERFACE_IID(Itf, text)                              \
    KCOM_DEFINE_GUID(IID_##Itf, text);                             \
    template <> struct KcomIID<struct Itf> {                       \
        static constexpr const GUID& value = IID_##Itf;            \
    }
#define KCOM_UUIDOF(Itf) (KcomIID<Itf>::value)

// ---------------------------------------------------------------- basic structs
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};
enum { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum { STGC_DEFAULT = 0 };

union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    } s;
    LONGLONG int64;
};
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};
static_assert(sizeof(DECIMAL) == 16, "DECIMAL is 16 bytes");

// ---------------------------------------------------------------- interfaces
KCOM_INTERFACE_IID(IUnknown, "{00000000-0000-0000-C000-000000000046}");
struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) = 0;
    STDMETHOD_(ULONG, AddRef)() = 0;
    STDMETHOD_(ULONG, Release)() = 0;
    template <class Q> HRESULT QueryInterface(Q** pp) { return QueryInterface(KCOM_UUIDOF(Q), (void**)pp); }
};
typedef IUnknown* LPUNKNOWN;

KCOM_INTERFACE_IID(IClassFactory, "{00000001-0000-0000-C000-000000000046}");
struct IClassFactory : IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) = 0;
    STDMETHOD(LockServer)(BOOL lock) = 0;
};

KCOM_INTERFACE_IID(ISequentialStream, "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
struct ISequentialStream : IUnknown {
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;
};

KCOM_INTERFACE_IID(IStream, "{0000000C-0000-0000-C000-000000000046}");
struct IStream : ISequentialStream {
    using KcomBase = ISequentialStream;
    STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) = 0;
    STDMETHOD(SetSize)(ULARGE_INTEGER newSize) = 0;
    STDMETHOD(CopyTo)(IStream* dest, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
    STDMETHOD(Commit)(DWORD flags) = 0;
    STDMETHOD(Revert)() = 0;
    STDMETHOD(LockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    STDMETHOD(Stat)(STATSTG* stat, DWORD flags) = 0;
    STDMETHOD(Clone)(IStream** clone) = 0;
};

KCOM_INTERFACE_IID(IPersist, "{0000010C-0000-0000-C000-000000000046}");
struct IPersist : IUnknown {
    STDMETHOD(GetClassID)(CLSID* clsid) = 0;
};

KCOM_INTERFACE_IID(IPersistStream, "{00000109-0000-0000-C000-000000000046}");
struct IPersistStream : IPersist {
    using KcomBase = IPersist;  // a query for IPersist is answered by this interface
    STDMETHOD(IsDirty)() = 0;
    STDMETHOD(Load)(IStream* stm) = 0;
    STDMETHOD(Save)(IStream* stm, BOOL clearDirty) = 0;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) = 0;
};

KCOM_INTERFACE_IID(ISupportErrorInfo, "{DF0B3D60-548F-101B-8E65-08002B2BD119}");
struct ISupportErrorInfo : IUnknown {
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) = 0;
};

KCOM_INTERFACE_IID(IErrorInfo, "{1CF2B120-547D-101B-8E65-08002B2BD119}");
struct IErrorInfo : IUnknown {
    STDMETHOD(GetGUID)(GUID* guid) = 0;
    STDMETHOD(GetSource)(BSTR* source) = 0;
    STDMETHOD(GetDescription)(BSTR* description) = 0;
    STDMETHOD(GetHelpFile)(BSTR* helpFile) = 0;
    STDMETHOD(GetHelpContext)(DWORD* helpContext) = 0;
};

KCOM_INTERFACE_IID(ICreateErrorInfo, "{22F03340-547D-101B-8E65-08002B2BD119}");
struct ICreateErrorInfo : IUnknown {
    STDMETHOD(SetGUID)(REFGUID guid) = 0;
    STDMETHOD(SetSource)(LPOLESTR source) = 0;
    STDMETHOD(SetDescription)(LPOLESTR description) = 0;
    STDMETHOD(SetHelpFile)(LPOLESTR helpFile) = 0;
    STDMETHOD(SetHelpContext)(DWORD helpContext) = 0;
};

struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
typedef LONG DISPID;
KCOM_INTERFACE_IID(IDispatch, "{00020400-0000-0000-C000-000000000046}");
struct IDispatch : IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* count) = 0;
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) = 0;
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, struct tagVARIANT* result,
                      EXCEPINFO* excep, UINT* argErr) = 0;
};

KCOM_INTERFACE_IID(IRunnableObject, "{00000126-0000-0000-C000-000000000046}");

// ---------------------------------------------------------------- SAFEARRAY
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};
enum : USHORT {
    FADF_AUTO = 0x1,
    FADF_STATIC = 0x2,
    FADF_EMBEDDED = 0x4,
    FADF_FIXEDSIZE = 0x10,
    FADF_RECORD = 0x20,
    FADF_HAVEIID = 0x40,
    FADF_HAVEVARTYPE = 0x80,
    FADF_BSTR = 0x100,
    FADF_UNKNOWN = 0x200,
    FADF_DISPATCH = 0x400,
    FADF_VARIANT = 0x800,
};

// ---------------------------------------------------------------- VARIANT
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0xFFF,
};

typedef struct tagVARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                struct tagVARIANT* pvarVal;
                void* byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                struct {
                    void* pvRecord;
                    void* pRecInfo;
                };
            };
        };
        DECIMAL decVal;
    };
} VARIANT;
typedef VARIANT VARIANTARG;
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on 64-bit");
#define V_VT(v) ((v)->vt)

// ---------------------------------------------------------------- modules
typedef void* HMODULE;  // a module's base address, as a module handle is
typedef HMODULE HINSTANCE;
typedef void* HANDLE;
typedef void* HGLOBAL;
typedef int (*FARPROC)();
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;
constexpr DWORD MAX_PATH = 260;

// class contexts
enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_INPROC = 0x3,
    CLSCTX_SERVER = 0x15,
    CLSCTX_ALL = 0x17,
};

// ---------------------------------------------------------------- interlocked
// Reference counts and the module lock are std::atomic; these keep the
// Windows names so call sites read as they would on the platform.
inline LONG InterlockedIncrement(std::atomic<LONG>* v) { return v->fetch_add(1) + 1; }
inline LONG InterlockedDecrement(std::atomic<LONG>* v) { return v->fetch_sub(1) - 1; }
inline ULONG InterlockedIncrement(std::atomic<ULONG>* v) { return v->fetch_add(1) + 1; }
inline ULONG InterlockedDecrement(std::atomic<ULONG>* v) { return v->fetch_sub(1) - 1; }

// ---------------------------------------------------------------- runtime API
// Strings (BSTR: 32-bit byte length before the text, NUL after it).
KCOM_API BSTR SysAllocString(const OLECHAR* text);
KCOM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT chars);
KCOM_API BSTR SysAllocStringByteLen(const char* bytes, UINT len);
KCOM_API INT SysReAllocString(BSTR* bstr, const OLECHAR* text);
KCOM_API INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT chars);
KCOM_API void SysFreeString(BSTR bstr);
KCOM_API UINT SysStringLen(BSTR bstr);
KCOM_API UINT SysStringByteLen(BSTR bstr);

// Variants.
KCOM_API void VariantInit(VARIANTARG* v);
KCOM_API HRESULT VariantClear(VARIANTARG* v);
KCOM_API HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
KCOM_API HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);

// Safe arrays.
KCOM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
KCOM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lbound, ULONG elements);
KCOM_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
KCOM_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);
KCOM_API HRESULT SafeArrayLock(SAFEARRAY* psa);
KCOM_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
KCOM_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** data);
KCOM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
KCOM_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* lbound);
KCOM_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* ubound);
KCOM_API UINT SafeArrayGetDim(SAFEARRAY* psa);
KCOM_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
KCOM_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
KCOM_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value);
KCOM_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value);
KCOM_API HRESULT SafeArrayRedim(SAFEARRAY* psa, SAFEARRAYBOUND* newBound);

// Task memory and the process heap. The heap stand-in can be told to fail
// (see KcomTestFailAllocationAfter) so out-of-memory paths can be tested.
KCOM_API void* CoTaskMemAlloc(SIZE_T cb);
KCOM_API void* CoTaskMemRealloc(void* pv, SIZE_T cb);
KCOM_API void CoTaskMemFree(void* pv);
constexpr DWORD HEAP_ZERO_MEMORY = 0x8;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x10;
KCOM_API HANDLE GetProcessHeap();
KCOM_API void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
KCOM_API void* HeapReAlloc(HANDLE heap, DWORD flags, void* mem, SIZE_T bytes);
KCOM_API BOOL HeapFree(HANDLE heap, DWORD flags, void* mem);
KCOM_API SIZE_T HeapSize(HANDLE heap, DWORD flags, const void* mem);

// Storage of component objects (the component bases allocate every object
// with it): blocks kept for the process on a free list per thread, so that
// making and freeing many small objects costs no heap call; a block may be
// freed on any thread. Null when memory is exhausted. Under AddressSanitizer
// every block is a plain heap block, so leaks and uses after free are found.
KCOM_API void* KcomObjectAlloc(SIZE_T bytes);
KCOM_API void KcomObjectFree(void* block);
// What that storage holds: blocks handed out and not freed (live), blocks
// kept free for reuse (kept), and whether blocks are kept at all (pooled).
struct KcomObjectPoolTotals {
    ULONGLONG live;
    ULONGLONG kept;
    BOOL pooled;
};
KCOM_API void KcomObjectPoolState(KcomObjectPoolTotals* totals);
// The allocation of a component base: every class derived from it is made
// and freed through KcomObjectAlloc (plain, nothrow and placement forms).
struct KcomPooledObject {
    static void* operator new(size_t bytes) {
        void* p = KcomObjectAlloc(bytes);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return KcomObjectAlloc(bytes); }
    static void* operator new(size_t, void* at) noexcept { return at; }
    static void operator delete(void* p) noexcept { KcomObjectFree(p); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { KcomObjectFree(p); }
    static void operator delete(void*, void*) noexcept {}
};

// Error information, one slot per thread.
KCOM_API HRESULT CreateErrorInfo(ICreateErrorInfo** out);
KCOM_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
KCOM_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);

// Streams on global memory. Only a null HGLOBAL (a new growable block) is
// supported; the stream owns its block.
KCOM_API HRESULT CreateStreamOnHGlobal(HGLOBAL hglobal, BOOL deleteOnRelease, IStream** out);

// Identifiers and ProgIDs.
KCOM_API INT StringFromGUID2(REFGUID guid, LPOLESTR buffer, INT chars);
KCOM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
KCOM_API HRESULT IIDFromString(LPCOLESTR text, IID* out);
KCOM_API HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
KCOM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);

// Class objects and instances.
KCOM_API HRESULT CoInitialize(void* reserved);
KCOM_API HRESULT CoInitializeEx(void* reserved, DWORD coinit);
KCOM_API void CoUninitialize();
KCOM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD ctx, void* server, REFIID riid, void** ppv);
KCOM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD ctx, REFIID riid, void** ppv);
KCOM_API void CoFreeUnusedLibraries();
KCOM_API HRESULT OleRun(IUnknown* unknown);
// Makes a live class object available to CoGetClassObject in this process.
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
KCOM_API HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* factory, DWORD ctx, DWORD flags, DWORD* cookie);
KCOM_API HRESULT CoRevokeClassObject(DWORD cookie);
// An in-process provider: a module whose DllGetClassObject is asked before
// the registry's InprocServer32 path (the component library itself, and the
// stand-ins of the suite's object model). Unregister before unloading.
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, void**);
KCOM_API HRESULT KcomRegisterProvider(LPFNGETCLASSOBJECT getClassObject, DWORD* cookie);
KCOM_API HRESULT KcomRevokeProvider(DWORD cookie);

// Modules: handles are base addresses; libraries are loaded with dlopen.
KCOM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD chars);
KCOM_API HMODULE LoadLibraryW(LPCWSTR path);
KCOM_API BOOL FreeLibrary(HMODULE module);
KCOM_API void* GetProcAddress(HMODULE module, const char* name);
KCOM_API BOOL DisableThreadLibraryCalls(HMODULE module);
KCOM_API HMODULE KcomModuleFromAddress(const void* address);
KCOM_API DWORD GetLastError();
KCOM_API void SetLastError(DWORD error);

// Test support: make the n-th following heap or task-memory allocation
// (1 = the next one) fail; 0 turns failing off. Returns the old setting.
// Counted are HeapAlloc, HeapReAlloc, CoTaskMemAlloc, CoTaskMemRealloc and
// SysAlloc* / SysReAlloc* calls, and the blocks that SAFEARRAYs and memory
// streams take for their descriptors and data.
KCOM_API LONG KcomTestFailAllocationAfter(LONG n);

// ---------------------------------------------------------------- helpers
// Windows-width length of a NUL-terminated UTF-16 text.
inline size_t wcslen16(const WCHAR* s) {
    size_t n = 0;
    if (s)
        while (s[n]) ++n;
    return n;
}
