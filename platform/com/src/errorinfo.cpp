// Error information objects and the per-thread error slot.
#include <mutex>
#include <new>
#include <optional>

#include "internal.h"

namespace kcom {
namespace {

// Carries error details from the code that fails to the code that asks, through one slot per
// thread. CreateErrorInfo hands out an object to fill through ICreateErrorInfo; its IErrorInfo
// side is what SetErrorInfo puts in the calling thread's slot and GetErrorInfo takes out. The slot
// is thread_local and needs no lock, while each object guards its fields with a mutex because
// several threads may hold it.
class ErrorInfo final : public ComObject<IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
        if (!guid) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mutex_);
        *guid = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return Get(source_, source); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override { return Get(description_, description); }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override { return Get(helpFile_, helpFile); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override {
        if (!helpContext) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mutex_);
        *helpContext = helpContext_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override {
        std::lock_guard<std::mutex> lock(mutex_);
        guid_ = guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return Set(source_, source); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override { return Set(description_, description); }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override { return Set(helpFile_, helpFile); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override {
        std::lock_guard<std::mutex> lock(mutex_);
        helpContext_ = helpContext;
        return S_OK;
    }

private:
    typedef std::optional<std::u16string> Text;  // unset: a null BSTR

    // The casts matter: each interface is a separate base with its own address, which a void
    // pointer can't adjust later.
    void* Find(REFIID riid) override {
        if (riid == IID_IErrorInfo) return static_cast<IErrorInfo*>(this);
        if (riid == IID_ICreateErrorInfo) return static_cast<ICreateErrorInfo*>(this);
        return nullptr;
    }
    HRESULT Get(const Text& field, BSTR* out) {
        if (!out) return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(mutex_);
        *out = nullptr;
        // An unset field succeeds with null, while a set but empty text still goes through
        // AllocBstr, so null from there means memory ran out.
        if (field && !(*out = AllocBstr(*field))) return E_OUTOFMEMORY;
        return S_OK;
    }
    HRESULT Set(Text& field, LPOLESTR value) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The text is copied, so the caller keeps its buffer; null unsets the field.
        field = value ? Text(value) : std::nullopt;
        return S_OK;
    }

    std::mutex mutex_;
    GUID guid_ = GUID_NULL;
    Text source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The thread's error information; released when the thread ends.
struct ErrorSlot {
    IErrorInfo* info = nullptr;
    ~ErrorSlot() {
        if (info) info->Release();
    }
};
thread_local ErrorSlot t_error;

}  // namespace
}  // namespace kcom

using namespace kcom;

KCOM_API HRESULT CreateErrorInfo(ICreateErrorInfo** out) {
    if (!out) return E_INVALIDARG;
    *out = new (std::nothrow) ErrorInfo;
    // A new object starts with one reference, which passes to the caller.
    return *out ? S_OK : E_OUTOFMEMORY;
}

KCOM_API HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved) return E_INVALIDARG;
    // Taken before the old reference is dropped: setting the object already in the slot goes from
    // 1 to 2 and back to 1, not through 0.
    if (info) info->AddRef();
    IErrorInfo* old = t_error.info;
    t_error.info = info;
    // Released last, so the slot already holds the new pointer if this destroys the old object.
    if (old) old->Release();
    return S_OK;
}

KCOM_API HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (reserved || !info) return E_INVALIDARG;
    // The caller takes the slot's reference; the slot is empty afterwards.
    *info = t_error.info;
    t_error.info = nullptr;
    // A second call in a row finds the slot empty and gives S_FALSE with null.
    return *info ? S_OK : S_FALSE;
}
