// Instance creation and the walk over a component category's classes.
#include "internal.h"
#include "platform/comcat.h"

HRESULT TsCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // An aggregated object can only be asked for its inner unknown, which
    // the factory checks itself: nothing to run or query here.
    if (outer) return CoCreateInstance(clsid, outer, context, riid, out);

    IUnknown* unk = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, context, IID_IUnknown, reinterpret_cast<void**>(&unk));
    if (FAILED(hr)) return hr;
    if (!unk) return E_UNEXPECTED;
    hr = OleRun(unk);
    if (SUCCEEDED(hr)) hr = unk->QueryInterface(riid, out);
    unk->Release();
    if (FAILED(hr)) *out = nullptr;
    return hr;
}

CategoryMgr::CategoryMgr(REFGUID category) {
    ICatInformation* info = nullptr;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatInformation,
                                reinterpret_cast<void**>(&info))) ||
        !info)
        return;
    IEnumGUID* classes = nullptr;
    CATID catid = category;
    // (ULONG)-1 required categories: the classes' required categories do not matter.
    if (SUCCEEDED(info->EnumClassesOfCategories(1, &catid, ULONG(-1), nullptr, &classes)) && classes) {
        CLSID batch[16];
        ULONG got = 0;
        while (SUCCEEDED(classes->Next(16, batch, &got)) && got > 0) {
            classes_.insert(classes_.end(), batch, batch + (got < 16 ? got : 16));
            if (got < 16) break;
            got = 0;
        }
        classes->Release();
    }
    info->Release();
}

CategoryMgr::~CategoryMgr() = default;

bool CategoryMgr::CreateNext(REFIID riid, void** out) {
    if (!out) return false;
    *out = nullptr;
    while (next_ < classes_.size()) {
        if (SUCCEEDED(TsCreateInstance(classes_[next_++], nullptr, CLSCTX_ALL, riid, out)) && *out) return true;
        *out = nullptr;
    }
    return false;
}
