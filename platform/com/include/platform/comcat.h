// Component categories manager of the component runtime stand-in
// (class CLSID_StdComponentCategoriesMgr, created through CoCreateInstance).
// Categories live in the registry: HKCR\Component Categories\{catid} and
// HKCR\CLSID\{clsid}\Implemented Categories\{catid}.
#pragma once
#include "platform/com.h"

// Declares the contract for recording which categories a class implements or requires and for
// finding classes by category. A client creates the manager through its class identifier, writes
// through ICatRegister and asks through ICatInformation, both offered by the same object. Class
// and category lists come back as an IEnumGUID, which the client steps through and releases.
KCOM_DEFINE_GUID(CLSID_StdComponentCategoriesMgr, "{0002E005-0000-0000-C000-000000000046}");
KCOM_DEFINE_GUID(CATID_Programmable, "{40FC6ED5-2438-11CF-A3DB-080036F12502}");

struct CATEGORYINFO {
    CATID catid;
    LCID lcid;
    // Need not end in a null: the manager reads up to the first null or all 128 units, whichever
    // comes first.
    OLECHAR szDescription[128];
};

KCOM_INTERFACE_IID(IEnumGUID, "{0002E000-0000-0000-C000-000000000046}");
struct IEnumGUID : IUnknown {
    STDMETHOD(Next)(ULONG celt, GUID* rgelt, ULONG* fetched) = 0;
    STDMETHOD(Skip)(ULONG celt) = 0;
    STDMETHOD(Reset)() = 0;
    STDMETHOD(Clone)(IEnumGUID** out) = 0;
};
typedef IEnumGUID IEnumCLSID;

KCOM_INTERFACE_IID(ICatRegister, "{0002E012-0000-0000-C000-000000000046}");
struct ICatRegister : IUnknown {
    STDMETHOD(RegisterCategories)(ULONG count, CATEGORYINFO* infos) = 0;
    STDMETHOD(UnRegisterCategories)(ULONG count, CATID* catids) = 0;
    STDMETHOD(RegisterClassImplCategories)(REFCLSID clsid, ULONG count, CATID* catids) = 0;
    STDMETHOD(UnRegisterClassImplCategories)(REFCLSID clsid, ULONG count, CATID* catids) = 0;
    STDMETHOD(RegisterClassReqCategories)(REFCLSID clsid, ULONG count, CATID* catids) = 0;
    STDMETHOD(UnRegisterClassReqCategories)(REFCLSID clsid, ULONG count, CATID* catids) = 0;
};

KCOM_INTERFACE_IID(ICatInformation, "{0002E013-0000-0000-C000-000000000046}");
struct ICatInformation : IUnknown {
    // Only the operation the core library's category walk needs is offered;
    // the others answer E_NOTIMPL.
    STDMETHOD(EnumCategories)(LCID lcid, IUnknown** enumCategoryInfo) = 0;
    STDMETHOD(GetCategoryDesc)(REFCATID catid, LCID lcid, LPWSTR* desc) = 0;
    // Here and in IsClassOfCategories a count of ULONG(-1) switches off that half of the test and
    // its array may be null. A cImplemented of 0 is refused, while a cRequired of 0 admits only
    // classes that list no required category.
    STDMETHOD(EnumClassesOfCategories)(ULONG cImplemented, const CATID* implemented, ULONG cRequired,
                                       const CATID* required, IEnumGUID** out) = 0;
    STDMETHOD(IsClassOfCategories)(REFCLSID clsid, ULONG cImplemented, const CATID* implemented,
                                   ULONG cRequired, const CATID* required) = 0;
    STDMETHOD(EnumImplCategoriesOfClass)(REFCLSID clsid, IEnumGUID** out) = 0;
    STDMETHOD(EnumReqCategoriesOfClass)(REFCLSID clsid, IEnumGUID** out) = 0;
};
