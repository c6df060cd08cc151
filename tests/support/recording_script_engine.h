// A script engine that records what it is told and passes it on to the
// real one (the stand-in's), registered over the real class for the length
// of a test; or, told so, one that cannot be made at all.
#pragma once

#include <string>
#include <vector>

#include "fake_object.h"
#include "platform/script.h"
#include "platform/tessum.h"

// The log belongs to the test. The factory and its engines hold plain pointers to it, so it must
// outlive them all.
struct ScriptLog {
    int created = 0;
    std::vector<std::u16string> languages;
    std::vector<std::u16string> codes;
    struct Call {
        std::u16string name;
        std::vector<std::u16string> arguments;  // each as a text ("<empty>" for VT_EMPTY)
    };
    std::vector<Call> runs;
};

class RecordingScriptEngine final : public FakeObject<IScriptEngine> {
public:
    // Takes over the caller's reference to the real engine without adding one; the destructor
    // releases it.
    RecordingScriptEngine(ScriptLog* log, IScriptEngine* real) : log_(log), real_(real) { ++log_->created; }
    ~RecordingScriptEngine() override {
        if (real_) real_->Release();
    }
    STDMETHOD(put_Language)(BSTR language) override {
        // The explicit length keeps embedded null characters. For a null BSTR it is 0, and u""
        // stands in because a string cannot be built from a null pointer.
        log_->languages.emplace_back(language ? language : u"", SysStringLen(language));
        return real_->put_Language(language);
    }
    STDMETHOD(AddCode)(BSTR code) override {
        log_->codes.emplace_back(code ? code : u"", SysStringLen(code));
        return real_->AddCode(code);
    }
    STDMETHOD(Run)(BSTR name, SAFEARRAY** arguments, VARIANT* result) override {
        ScriptLog::Call call{std::u16string(name ? name : u"", SysStringLen(name)), {}};
        // These bounds make the loop run zero times when there is no array. Bounds are inclusive,
        // so 0 and 2 mean three arguments.
        LONG lower = 0, upper = -1;
        if (arguments && *arguments && SUCCEEDED(SafeArrayGetLBound(*arguments, 1, &lower)) &&
            SUCCEEDED(SafeArrayGetUBound(*arguments, 1, &upper))) {
            for (LONG i = lower; i <= upper; ++i) {
                Variant v;
                SafeArrayGetElement(*arguments, &i, static_cast<VARIANT*>(&v));
                Variant text;
                // VT_EMPTY is tested first because conversion would turn it into an empty text,
                // indistinguishable from a real one. The conversion writes to a separate variant,
                // and "<?>" marks a value with no text form.
                call.arguments.push_back(v.vt == VT_EMPTY ? u"<empty>"
                                         : SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR))
                                             ? std::u16string(text.bstrVal, SysStringLen(text.bstrVal))
                                             : u"<?>");
            }
        }
        // Recorded before the real engine runs, so a failing call is logged too.
        log_->runs.push_back(std::move(call));
        return real_->Run(name, arguments, result);
    }

private:
    ScriptLog* log_;
    IScriptEngine* real_;
};

// Registered over the script engine's class while it lives.
class ScopedRecordingEngines final : public FakeObject<IClassFactory> {
public:
    // failing: CreateInstance answers E_OUTOFMEMORY (no engine can be made).
    static ScopedRecordingEngines* Register(ScriptLog* log, bool failing = false) {
        auto* factory = new ScopedRecordingEngines(log, failing);
        // The real factory must be fetched before this one is registered; afterwards the lookup
        // could return this factory, and CreateInstance would call itself.
        CoGetClassObject(CLSID_ScriptEngine, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                         reinterpret_cast<void**>(&factory->real_));
        CoRegisterClassObject(CLSID_ScriptEngine, static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                              REGCLS_MULTIPLEUSE, &factory->cookie_);
        return factory;
    }
    // Ends the use of the pointer Register returned, as the last line gives up its reference.
    // Engines already made go on working, since they hold their own real engine and not this
    // factory.
    void Revoke() {
        CoRevokeClassObject(cookie_);
        if (real_) real_->Release();
        real_ = nullptr;
        Release();
    }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (failing_) return E_OUTOFMEMORY;
        IScriptEngine* real = nullptr;
        HRESULT hr = real_->CreateInstance(nullptr, IID_IScriptEngine, reinterpret_cast<void**>(&real));
        if (FAILED(hr)) return hr;
        auto* engine = new RecordingScriptEngine(log_, real);
        hr = engine->QueryInterface(riid, ppv);
        // Drops the creation reference, leaving the caller's. If the interface was refused, this
        // destroys the engine and releases the real one with it, though it stays counted in
        // created.
        engine->Release();
        return hr;
    }
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    ScopedRecordingEngines(ScriptLog* log, bool failing) : log_(log), failing_(failing) {}
    ScriptLog* log_;
    bool failing_;
    IClassFactory* real_ = nullptr;
    DWORD cookie_ = 0;
};
